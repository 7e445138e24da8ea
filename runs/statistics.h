// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <vector>

namespace runs {

// What a series of indices says, as the summary of an export gives it.
struct Summary {
  int count = 0;
  std::optional<double> median, min, max, mean;
  std::optional<double> ci95_low, ci95_high;  // the mean's, Student's t
  std::optional<double> cv_percent;           // sample deviation over mean
};

Summary summarize(std::vector<double> values);

// The quantile of Student's t distribution with `df` degrees of freedom
// (not necessarily whole) at probability p, 0 < p < 1.
double student_t_quantile(double p, double df);
// Its distribution function.
double student_t_cdf(double t, double df);

// Welch's unequal-variance t-test of the difference of two means, B - A.
struct Difference {
  double mean_a = 0, mean_b = 0;
  double difference = 0;  // mean B - mean A
  double half_width = 0;  // of its 95% interval
  double df = 0;          // Welch-Satterthwaite
  double p_value = 1;     // two-sided
};

// Each series needs at least two values.
Difference welch(const std::vector<double> &a, const std::vector<double> &b);

}  // namespace runs
