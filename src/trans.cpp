// SPDX-License-Identifier: MIT
#include "kernels.h"

namespace tolvane {

// Lays 49 values out as a 7x7 row-major matrix, row by row: element (r, c)
// is src[7r + c]. Nothing is transposed.
void trans(const float *src, float *dst) {
  for (int r = 0; r < MATRIX_ORDER; ++r) {
    const float *row = src + MATRIX_ORDER * r;
    for (int c = 0; c < MATRIX_ORDER; ++c) {
      dst[MATRIX_ORDER * r + c] = row[c];
    }
  }
}

}  // namespace tolvane
