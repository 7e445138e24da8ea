// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <vector>

// The statistics of a series, chosen together so that they are about one
// thing, the median, and do not move when one run is slow: the median as
// the headline, its distribution-free interval from the order statistics,
// and two series compared by the exact Mann-Whitney U test with the
// Hodges-Lehmann estimate of the shift and its distribution-free interval.
// The page computes the same in web/verdict.js, in the same order of
// operations, so that both give the same figures to the last bit.
namespace runs {

// Two-sided 95 %: each tail holds at most this.
constexpr double TAIL = 0.025;
// Indices are whole numbers: two that differ by 1 may be the same speed,
// and a difference of two is known to within 1.
constexpr double RESOLUTION = 1;

// What the runs fit for comparing say.
struct Summary {
  std::vector<double> values;  // their indices, ascending
  std::optional<double> median;
  // The median's 95 % interval; none with fewer runs than give one.
  std::optional<double> low, high;
  std::optional<double> plus_minus;  // its half-width, % of the median
  // The median absolute deviation, scaled to estimate the standard
  // deviation of normally distributed runs, in % of the median; none with
  // fewer than 2 runs.
  std::optional<double> spread;
  [[nodiscard]] int count() const { return static_cast<int>(values.size()); }
};

// Of indices above 0.
Summary summarize(std::vector<double> values);

// The median of values in ascending order, at least one.
double median_of(const std::vector<double> &sorted);
// The scaled median absolute deviation of values in ascending order, in %
// of their median.
double spread_of(const std::vector<double> &sorted, double median);

// The largest k for which the k-th lowest and the k-th highest of n values
// hold their distribution's median with 95 % confidence; 0 when none does.
int median_rank(int n);

// P(U = u) for u = 0..n*m: U the pairs in which B's value is the larger, of
// n values of A and m of B drawn from one continuous distribution.
std::vector<double> rank_distribution(int n, int m);

// B - A by the ranks: the Hodges-Lehmann shift (the median of every
// difference of a value of B and one of A), its 95 % interval widened by
// the indices' resolution, and the Mann-Whitney test's two-sided p, with
// values within the resolution counted as ties. Each series needs enough
// values for a 95 % interval: 6 each always have one.
struct Shift {
  double shift = 0, low = 0, high = 0, p = 1;
};
Shift rank_shift(const std::vector<double> &a, const std::vector<double> &b);

// As printf("%.*f") writes it, negative zero as zero.
std::string fixed(double value, int digits);

}  // namespace runs
