// SPDX-License-Identifier: MIT
#include "kernels.h"

namespace tolvane {

// Ascending insertion sort driven by adjacent pairs over v[0..last+1]: an
// element smaller than its left neighbour walks left by exchanges until it
// meets one that is not larger. Comparisons are false for NaN, so a NaN
// never moves and the runs on either side of it are sorted apart. Equal
// values are never exchanged.
void sort(float *v, int last) {
  for (int i = 0; i <= last; ++i) {
    if (v[i] > v[i + 1]) {
      swap(&v[i], &v[i + 1]);
      for (int j = i; j >= 1 && v[j] < v[j - 1]; --j) {
        swap(&v[j], &v[j - 1]);
      }
    }
  }
}

}  // namespace tolvane
