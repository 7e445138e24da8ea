// SPDX-License-Identifier: MIT
#include "statistics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace runs {

namespace {

// The median absolute deviation times this estimates the standard
// deviation of normally distributed values.
constexpr double MAD_SCALE = 1.4826;

}  // namespace

double median_of(const std::vector<double> &sorted) {
  const std::size_t n = sorted.size();
  // For even n this averages the two middle values: of 4 values, indices 1 and 2.
  return n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
}

double spread_of(const std::vector<double> &sorted, double median) {
  std::vector<double> deviations;
  deviations.reserve(sorted.size());
  for (const double value : sorted) {
    deviations.push_back(std::fabs(value - median));
  }
  // Distances from the median fall and then rise again along sorted values, so they need a sort of
  // their own: 100, 101, 103 give 1, 0, 2, whose median is 1, and 1.4826 / 101 * 100 is 1.47 %.
  std::sort(deviations.begin(), deviations.end());
  return MAD_SCALE * median_of(deviations) / median * 100;
}

// The number of the 2^n orders in which fewer than k of n values fall below
// the median is a binomial sum; the largest k whose sum is within the tail.
int median_rank(int n) {
  double count = 1;  // n choose i
  double below = 0;
  const double orders = std::ldexp(1.0, n);
  int k = 0;
  for (int i = 0; i < n; ++i) {
    below += count;
    // For n = 6, 1/64 is within the tail and 7/64 is not, so k is 1; for n = 5, 1/32 is already
    // too much and k stays 0.
    if (below / orders > TAIL) {
      break;
    }
    k = i + 1;
    // Multiplying before dividing keeps the binomial coefficient whole at each step, exact while
    // the product fits a double's 53 bits.
    count = count * (n - i) / (i + 1);
  }
  return k;
}

Summary summarize(std::vector<double> values) {
  Summary summary;
  std::sort(values.begin(), values.end());
  summary.values = std::move(values);
  const std::vector<double> &sorted = summary.values;
  const int n = summary.count();
  // Without values every figure stays unset; median_of needs at least one.
  if (n == 0) {
    return summary;
  }
  const double median = median_of(sorted);
  summary.median = median;
  // Ranks count from 1: n = 10 has k = 2, so the bounds are sorted[1] and sorted[8].
  if (const int k = median_rank(n); k > 0) {
    summary.low = sorted[static_cast<std::size_t>(k - 1)];
    summary.high = sorted[static_cast<std::size_t>(n - k)];
    summary.plus_minus = (*summary.high - *summary.low) / 2 / median * 100;
  }
  if (n >= 2) {
    summary.spread = spread_of(sorted, median);
  }
  return summary;
}

// Built up from the largest of all the values: when it is B's, it is larger
// than every value of A.
std::vector<double> rank_distribution(int n, int m) {
  // row[j] is the distribution for i values of A and j of B; with none of A, U is surely 0.
  std::vector<std::vector<double>> row(static_cast<std::size_t>(m) + 1,
                                       std::vector<double>{1});
  for (int i = 1; i <= n; ++i) {
    std::vector<std::vector<double>> next{{1}};
    for (int j = 1; j <= m; ++j) {
      const std::size_t size = static_cast<std::size_t>(i) * j + 1;
      std::vector<double> cell(size);
      const std::vector<double> &from_a = row[static_cast<std::size_t>(j)];
      const std::vector<double> &from_b = next[static_cast<std::size_t>(j - 1)];
      // The largest value is A's with chance i / (i + j) and adds no pair, leaving i - 1 and j; if
      // B's, it beats all i values of A, so the distribution for i and j - 1 moves up by i.
      const double by_a = static_cast<double>(i) / (i + j);
      const double by_b = static_cast<double>(j) / (i + j);
      const auto shift = static_cast<std::size_t>(i);
      for (std::size_t u = 0; u < size; ++u) {
        const double a = u < from_a.size() ? from_a[u] : 0;
        const double b =
            u >= shift && u - shift < from_b.size() ? from_b[u - shift] : 0;
        cell[u] = by_a * a + by_b * b;
      }
      next.push_back(std::move(cell));
    }
    row = std::move(next);
  }
  return row[static_cast<std::size_t>(m)];
}

Shift rank_shift(const std::vector<double> &a, const std::vector<double> &b) {
  const std::size_t n = a.size();
  const std::size_t m = b.size();
  std::vector<double> differences;
  differences.reserve(n * m);
  double u = 0;
  for (const double x : a) {
    for (const double y : b) {
      const double d = y - x;
      differences.push_back(d);
      if (d > RESOLUTION) {
        u += 1;
      } else if (!(d < -RESOLUTION)) {
        u += 0.5;
      }
    }
  }
  std::sort(differences.begin(), differences.end());
  std::vector<double> cumulative;
  double sum = 0;
  for (const double probability :
       rank_distribution(static_cast<int>(n), static_cast<int>(m))) {
    sum += probability;
    cumulative.push_back(sum);
  }
  std::size_t k = 0;
  // k ends as the count of U values whose cumulative probability is within the tail. For 6 against
  // 6, 19/924 is within it and 30/924 is not, so k is 6 and the bounds are the 6th lowest and 6th
  // highest of 36 differences.
  while (cumulative[k] <= TAIL) {
    ++k;
  }
  Shift result;
  result.shift = median_of(differences);
  result.low = differences[k - 1] - RESOLUTION;
  result.high = differences[n * m - k] + RESOLUTION;
  const double pairs = static_cast<double>(n * m);
  // Ties can leave u at a half, so both tails round down. Near the middle, twice the smaller tail
  // can exceed 1, hence the cap.
  const double tail =
      std::min(cumulative[static_cast<std::size_t>(std::floor(u))],
               cumulative[static_cast<std::size_t>(std::floor(pairs - u))]);
  result.p = std::min(1.0, 2 * tail);
  return result;
}

std::string fixed(double value, int digits) {
  char text[64];
  // Adding 0.0 turns -0.0 into 0.0, but a small negative value that rounds to zero keeps its sign.
  std::snprintf(text, sizeof text, "%.*f", digits, value + 0.0);
  return text;
}

}  // namespace runs
