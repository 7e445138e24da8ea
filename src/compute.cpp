// SPDX-License-Identifier: MIT
#include <cmath>

#include "kernels.h"
#include "sink.h"

namespace tolvane {

namespace {

// Four round trips through the partner, each rounded to single precision
// where it is stored (so e + p - p is not e when |p| dwarfs e), then five
// library calls whose results only the sink sees. A zero partner makes e
// NaN, and a NaN spreads to the elements it partners.
void block(float &e, const float &partner) {
  e = e + partner;
  e = e - partner;
  e = e * partner;
  e = e / partner;
  const double a = e;
  const double p = partner;
  keep(std::pow(a, p));
  keep(std::pow(a, 1.0 / p));
  keep(std::atan2(p, a));
  keep(std::hypot(a, p));
  keep(std::fmod(a, p));
}

}  // namespace

// Sweeps the 7x7 matrix in place: every element meets every other element of
// its row, then of its column, as the partner k advances. Elements already
// swept partner the later ones with their new values.
void compute(float *m) {
  constexpr int order = MATRIX_ORDER;
  for (int i = 0; i < order; ++i) {
    for (int j = 0; j < order; ++j) {
      float &e = m[order * i + j];
      for (int k = 0; k < order; ++k) {
        if (k != j) {
          block(e, m[order * i + k]);
        }
        if (k != i) {
          block(e, m[order * k + j]);
        }
      }
    }
  }
}

}  // namespace tolvane
