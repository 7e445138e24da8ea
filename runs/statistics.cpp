// SPDX-License-Identifier: MIT
#include "statistics.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace runs {

namespace {

// Summarizes one series of numbers and compares the means of two, with Student's t probabilities
// computed from the incomplete beta function. Both the summary and the Welch test turn mean and
// variance into a standard error, then scale it by the 97.5% quantile to get half of a 95%
// interval. That quantile is found by searching the distribution function, which in turn rests on
// the beta fraction. The mean divides by the size, so an empty series has to be kept away from it.
double mean_of(const std::vector<double> &values) {
  return std::accumulate(values.begin(), values.end(), 0.0) /
         static_cast<double>(values.size());
}

// Divides by n - 1, the sample variance, so it needs at least two values: 1 to 5 around mean 3
// give 10 / 4 = 2.5.
double variance_of(const std::vector<double> &values, double mean) {
  double sum = 0;
  for (const double value : values) {
    sum += (value - mean) * (value - mean);
  }
  return sum / static_cast<double>(values.size() - 1);
}

// The regularized incomplete beta function I_x(a, b), by its continued
// fraction (modified Lentz), which converges fast for x < (a + 1) / (a + b
// + 2); the other side comes from the symmetry I_x(a, b) = 1 - I_1-x(b, a).
double beta_fraction(double a, double b, double x) {
  // Stands in for a denominator near zero, so that its reciprocal stays finite.
  constexpr double tiny = 1e-300;
  constexpr double epsilon = 1e-15;
  double c = 1;
  double d = 1 - (a + b) * x / (a + 1);
  d = 1 / (std::fabs(d) < tiny ? tiny : d);
  double h = d;
  for (int m = 1; m <= 1000; ++m) {
    const double m2 = 2.0 * m;
    // Each pass applies two coefficients of the fraction, the even one here and the odd one below.
    double step = m * (b - m) * x / ((a + m2 - 1) * (a + m2));
    d = 1 + step * d;
    d = 1 / (std::fabs(d) < tiny ? tiny : d);
    c = 1 + step / c;
    c = std::fabs(c) < tiny ? tiny : c;
    h *= d * c;
    step = -(a + m) * (a + b + m) * x / ((a + m2) * (a + m2 + 1));
    d = 1 + step * d;
    d = 1 / (std::fabs(d) < tiny ? tiny : d);
    c = 1 + step / c;
    c = std::fabs(c) < tiny ? tiny : c;
    const double change = d * c;
    h *= change;
    if (std::fabs(change - 1) < epsilon) {
      break;
    }
  }
  return h;
}

double incomplete_beta(double a, double b, double x) {
  if (x <= 0) {
    return 0;
  }
  if (x >= 1) {
    return 1;
  }
  // Summed as logarithms, since the gamma functions themselves overflow for large arguments.
  const double front = std::exp(std::lgamma(a + b) - std::lgamma(a) -
                                std::lgamma(b) + a * std::log(x) +
                                b * std::log1p(-x));
  if (x < (a + 1) / (a + b + 2)) {
    return front * beta_fraction(a, b, x) / a;
  }
  return 1 - front * beta_fraction(b, a, 1 - x) / b;
}

}  // namespace

double student_t_cdf(double t, double df) {
  if (std::isinf(t)) {
    return t > 0 ? 1 : 0;
  }
  // Squaring drops the sign, so this is the area beyond |t| on one side. For t = 1, df = 1 it is
  // 0.25, and the result 0.75.
  const double tail = 0.5 * incomplete_beta(df / 2, 0.5, df / (df + t * t));
  return t > 0 ? 1 - tail : tail;
}

// Bisection on the distribution function, which is monotonic: 200 halvings
// take any bracket to the precision of a double.
double student_t_quantile(double p, double df) {
  if (p == 0.5) {
    return 0;
  }
  double low = -1;
  double high = 1;
  // Widens the bracket until it holds the quantile: for p = 0.975, df = 1, high doubles from 1 to
  // 16, past 12.7.
  while (student_t_cdf(low, df) > p) {
    low *= 2;
  }
  while (student_t_cdf(high, df) < p) {
    high *= 2;
  }
  for (int i = 0; i < 200 && high - low > 1e-12 * std::fabs(high); ++i) {
    const double middle = (low + high) / 2;
    (student_t_cdf(middle, df) < p ? low : high) = middle;
  }
  return (low + high) / 2;
}

Summary summarize(std::vector<double> values) {
  Summary summary;
  summary.count = static_cast<int>(values.size());
  if (values.empty()) {
    return summary;
  }
  // The order gives min, max and median; the vector is a copy, so the caller's stays as it was.
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  summary.min = values.front();
  summary.max = values.back();
  summary.median =
      n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  const double mean = mean_of(values);
  summary.mean = mean;
  // A single value has no sample variance, so the interval and the variation stay unset.
  if (n < 2) {
    return summary;
  }
  const double deviation = std::sqrt(variance_of(values, mean));
  const double half = student_t_quantile(0.975, static_cast<double>(n - 1)) *
                      deviation / std::sqrt(static_cast<double>(n));
  summary.ci95_low = mean - half;
  summary.ci95_high = mean + half;
  if (mean > 0) {
    summary.cv_percent = deviation / mean * 100;
  }
  return summary;
}

Difference welch(const std::vector<double> &a, const std::vector<double> &b) {
  Difference result;
  result.mean_a = mean_of(a);
  result.mean_b = mean_of(b);
  result.difference = result.mean_b - result.mean_a;
  const double na = static_cast<double>(a.size());
  const double nb = static_cast<double>(b.size());
  // The variance of the mean, not of the series, hence the division by the count.
  const double va = variance_of(a, result.mean_a) / na;
  const double vb = variance_of(b, result.mean_b) / nb;
  const double se2 = va + vb;
  // Two series without any spread: their difference is exact.
  if (!(se2 > 0)) {
    result.df = na + nb - 2;
    result.p_value = result.difference == 0 ? 1 : 0;
    return result;
  }
  // With equal sizes and equal variances this comes to na + nb - 2; otherwise it is smaller.
  result.df = se2 * se2 / (va * va / (na - 1) + vb * vb / (nb - 1));
  const double se = std::sqrt(se2);
  result.half_width = student_t_quantile(0.975, result.df) * se;
  result.p_value =
      2 * (1 - student_t_cdf(std::fabs(result.difference) / se, result.df));
  return result;
}

}  // namespace runs
