// SPDX-License-Identifier: MIT
#include "kernels.h"

namespace tolvane {

// dst[i] = src[i] for i below n; n <= 0 copies nothing.
void copy(const float *src, float *dst, int n) {
  for (int i = 0; i < n; ++i) {
    dst[i] = src[i];
  }
}

}  // namespace tolvane
