// SPDX-License-Identifier: MIT
#include <cmath>

#include "kernels.h"

namespace tolvane {

// 10^v through the C library's exp10 (glibc, musl).
double pow10(double v) { return ::exp10(v); }

}  // namespace tolvane
