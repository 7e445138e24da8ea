// SPDX-License-Identifier: MIT
#include "kernels.h"

namespace tolvane {

// Square-and-multiply in the widest hardware precision. A negative power
// inverts v first; n is halved as an unsigned value so that INT_MIN ends.
// powi(v, 2) is v*v, powi(v, 3) is v*(v*v).
wide powi(double v, int n) {
  wide base = v;
  auto bits = static_cast<unsigned int>(n);
  if (n < 0) {
    base = 1 / base;
    bits = 0U - bits;
  }
  wide result = 1;
  while (bits != 0) {
    if ((bits & 1U) != 0) {
      result = result * base;
    }
    bits >>= 1U;
    base = base * base;
  }
  return result;
}

}  // namespace tolvane
