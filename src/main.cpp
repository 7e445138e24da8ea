// SPDX-License-Identifier: MIT
#include "tolvane.h"
#ifdef __EMSCRIPTEN__
#include "platform/wasm/warm_up.h"
#endif

// Arguments are ignored: the benchmark has no options.
int main() {
#ifdef __EMSCRIPTEN__
  tolvane::warm_up_engine();
#endif
  return tolvane::run();
}
