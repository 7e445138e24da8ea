// SPDX-License-Identifier: MIT
#include <cmath>

#include "kernels.h"

namespace tolvane {

// The Windows C runtime has no exp10: 10^v is pow(10, v).
double pow10(double v) { return std::pow(10.0, v); }

}  // namespace tolvane
