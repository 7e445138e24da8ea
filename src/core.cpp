// SPDX-License-Identifier: MIT
#include <cmath>

#include "kernels.h"
#include "sink.h"

namespace tolvane {

// The 25 function values of one input pair, each rounded to single precision
// where it is stored. The library routines are the double-precision ones, fed
// the floats widened exactly; x = 0 or y = 0 give infinities and NaN, which
// travel on.
void core(float x, float y, float *out) {
  const double dx = x;
  const double dy = y;
  out[0] = static_cast<float>(std::sin(dx));
  out[1] = static_cast<float>(std::asin(dx));
  out[2] = static_cast<float>(std::cos(opaque(dx)));
  out[3] = static_cast<float>(std::acos(dx));
  out[4] = static_cast<float>(std::tan(dx));
  out[5] = static_cast<float>(std::atan(dx));
  out[6] = static_cast<float>(std::exp(dx));
  out[7] = static_cast<float>(std::log(dx));
  out[8] = static_cast<float>(pow10(dx));
  out[9] = static_cast<float>(std::log10(dx));
  out[10] = static_cast<float>(std::pow(dx, dy));
  out[11] = static_cast<float>(std::pow(dx, 1.0 / dy));
  out[12] = static_cast<float>(powi(dx, 2));
  out[13] = static_cast<float>(std::sqrt(dx));
  out[14] = static_cast<float>(powi(dx, 3));
  out[15] = static_cast<float>(std::cbrt(dx));
  out[16] = 1.0F / x;
  out[17] = static_cast<float>(std::atan2(dy, dx));
  out[18] = static_cast<float>(std::hypot(dx, dy));
  out[19] = static_cast<float>(std::log2(dx));
  out[20] = static_cast<float>(std::expm1(dx));
  out[21] = x + y;
  out[22] = x - y;
  out[23] = x * y;
  out[24] = x / y;
}

}  // namespace tolvane
