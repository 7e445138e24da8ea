// SPDX-License-Identifier: MIT
#include "kernels.h"

namespace tolvane {

// Doubles the resolution of 25 values to 49 by inserting the midpoint of
// each neighbouring pair. The midpoint is formed in double, so two of the
// largest floats do not overflow before the halving.
void insert(const float *src, float *dst) {
  for (int i = 0; i < COARSE_SIZE - 1; ++i) {
    dst[2 * i] = src[i];
    dst[2 * i + 1] = static_cast<float>(
        (static_cast<double>(src[i]) + static_cast<double>(src[i + 1])) / 2.0);
  }
  dst[FINE_SIZE - 1] = src[COARSE_SIZE - 1];
}

}  // namespace tolvane
