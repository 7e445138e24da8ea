// SPDX-License-Identifier: MIT
#include <cmath>

#include "kernels.h"

namespace tolvane {

// 10^v through exp10 of emscripten's C library (musl's, compiled into the
// module, so every host runs the same routine).
double pow10(double v) { return ::exp10(v); }

}  // namespace tolvane
