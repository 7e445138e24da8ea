// SPDX-License-Identifier: MIT
#include "platform.h"
#include "tolvane.h"

// Arguments are ignored: the benchmark has no options.
int main() {
  tolvane::warm_up_engine();
  return tolvane::run();
}
