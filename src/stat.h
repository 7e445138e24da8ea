// SPDX-License-Identifier: MIT
// What stat computes, in a form the tests can read: stat keeps the three
// values in the sink, and since this is inlined into it, the program does
// exactly the work it did before.
#pragma once

#include <cmath>

#include "kernels.h"

namespace tolvane {

struct Statistics {
  float mean;
  float sd;
  float cv;
};

// Mean, population standard deviation (divisor n) and coefficient of
// variation of v[0..n-1], in single precision with a rounding at every
// partial sum. A mean of 0 makes the coefficient infinite or NaN.
inline Statistics statistics(const float *v, int n) {
  float sum = 0.0F;
  for (int i = 0; i < n; ++i) {
    sum = sum + v[i];
  }
  const float mean = sum / static_cast<float>(n);
  float sq = 0.0F;
  for (int j = 0; j < n; ++j) {
    const float d = v[j] - mean;
    sq = static_cast<float>(sq + powi(d, 2));
  }
  const auto sd = static_cast<float>(std::sqrt(static_cast<double>(sq) / n));
  const float cv = sd / mean;
  return {mean, sd, cv};
}

}  // namespace tolvane
