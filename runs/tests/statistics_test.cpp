// SPDX-License-Identifier: MIT
#include "statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace runs {
namespace {

// Student's t at 97.5%, from published tables.
struct Quantile {
  double df;
  double t;
};

TEST(Statistics, StudentTQuantilesAreTheTables) {
  const Quantile cases[] = {{1, 12.7062047}, {2, 4.30265273},
                            {4, 2.77644511}, {9, 2.26215716},
                            {10, 2.22813885}, {30, 2.04227246},
                            {1000, 1.96233908}};
  for (const Quantile &c : cases) {
    // The tolerance is relative, as the quantiles differ in size: about 2.5e-4 at 12.7 and 4e-5 at
    // 1.96.
    EXPECT_NEAR(student_t_quantile(0.975, c.df), c.t, 2e-5 * c.t)
        << "df " << c.df;
    // Feeding the table's own value back tests the distribution function apart from the search
    // that inverts it.
    EXPECT_NEAR(student_t_cdf(c.t, c.df), 0.975, 1e-7) << "df " << c.df;
    // The mirrored point covers negative t, where the tail itself is the result.
    EXPECT_NEAR(student_t_cdf(-c.t, c.df), 0.025, 1e-7) << "df " << c.df;
  }
}

struct SummaryCase {
  std::vector<double> values;
  double median, mean, half_width, cv_percent;
};

TEST(Statistics, SummariesOfKnownSeries) {
  // The half width is t * s / sqrt(n): in the first case 2.77645 * 1.58114 / sqrt(5) = 1.96324.
  // The variation is 1.58114 / 3, or 52.7046%.
  const SummaryCase cases[] = {
      // s = 1.58114, t(4) = 2.77645
      {{5, 1, 4, 2, 3}, 3, 3, 1.963243, 52.7046},
      // even count: the middle two's mean; s = 64.5497, t(3) = 3.18245
      {{4650, 4600, 4700, 4750}, 4675, 4675, 102.7130, 1.380743},
      // no spread at all
      {{4000, 4000, 4000}, 4000, 4000, 0, 0},
  };
  for (const SummaryCase &c : cases) {
    const Summary s = summarize(c.values);
    // Stops the test before an unset optional is dereferenced below.
    ASSERT_TRUE(s.median && s.mean && s.ci95_low && s.cv_percent);
    EXPECT_DOUBLE_EQ(*s.median, c.median);
    EXPECT_DOUBLE_EQ(*s.mean, c.mean);
    EXPECT_NEAR(*s.ci95_high - *s.mean, c.half_width, 1e-4);
    EXPECT_NEAR(*s.mean - *s.ci95_low, c.half_width, 1e-4);
    EXPECT_NEAR(*s.cv_percent, c.cv_percent, 1e-4);
  }
}

TEST(Statistics, OneOrNoValueHasNoInterval) {
  const Summary one = summarize({4650});
  EXPECT_EQ(one.count, 1);
  EXPECT_EQ(one.median, 4650);
  // An optional is false only when unset, so a stored 0 would fail here too.
  EXPECT_FALSE(one.ci95_low || one.ci95_high || one.cv_percent);
  const Summary none = summarize({});
  EXPECT_EQ(none.count, 0);
  EXPECT_FALSE(none.median || none.mean || none.min || none.max);
}

// The worked example of Welch's test for unequal variances: t = 2.46,
// 25.0 degrees of freedom, p = 0.021 (two-sided).
TEST(Statistics, WelchOnTheWorkedExample) {
  const std::vector<double> a = {27.5, 21.0, 19.0, 23.6, 17.0,
                                 17.9, 16.9, 20.1, 21.9, 22.6,
                                 23.1, 19.6, 19.0, 21.7, 21.4};
  const std::vector<double> b = {27.1, 22.0, 20.8, 23.4, 23.4,
                                 23.5, 25.8, 22.0, 24.8, 20.2,
                                 21.9, 22.1, 22.9, 20.5, 24.4};
  const Difference d = welch(a, b);
  // The two sums over 15 values each; the difference is 32.5 / 15, about 2.167.
  EXPECT_NEAR(d.difference, 344.8 / 15 - 312.3 / 15, 1e-9);
  // Below the 28 that pooling would give, because the two variances differ.
  EXPECT_NEAR(d.df, 24.9885, 0.0001);
  EXPECT_NEAR(d.p_value, 0.021, 0.0015);
  EXPECT_GT(d.half_width, 0);
  // The interval then leaves out zero, which agrees with a p-value below 0.05.
  EXPECT_LT(d.half_width, d.difference);
  // The test is the same whichever way round.
  const Difference back = welch(b, a);
  EXPECT_DOUBLE_EQ(back.difference, -d.difference);
  EXPECT_DOUBLE_EQ(back.p_value, d.p_value);
}

TEST(Statistics, WelchWithoutSpread) {
  // Both series have zero variance, so the p-value depends only on whether the means are equal: 1
  // if they are, 0 if not.
  EXPECT_EQ(welch({4000, 4000}, {4000, 4000}).p_value, 1);
  const Difference d = welch({4000, 4000}, {4100, 4100});
  EXPECT_EQ(d.p_value, 0);
  EXPECT_EQ(d.difference, 100);
  EXPECT_EQ(d.half_width, 0);
}

}  // namespace
}  // namespace runs
