// SPDX-License-Identifier: MIT
#include "kernels.h"

namespace tolvane {

void swap(float *a, float *b) {
  const float t = *a;
  *a = *b;
  *b = t;
}

}  // namespace tolvane
