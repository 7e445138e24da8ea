// SPDX-License-Identifier: MIT
// Behaviour of each kernel on the cases that matter: special inputs, the
// sizes the pass uses, NaN and infinity travelling through.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <cstring>
#include <vector>

#include "kernels.h"

namespace {

using tolvane::wide;

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
// A whole number that float holds exactly, so it can be tested with ==. NaN would not serve, as it
// differs from itself.
constexpr float guard = -12345.0F;

// A buffer with guard values on both sides, to see that a kernel writes only
// its own elements.
template <std::size_t N>
struct Guarded {
  // Element i lives at raw[i + 1]. With N = 25 the kernel gets a pointer to raw[1], and raw[0] and
  // raw[26] are the guards.
  std::array<float, N + 2> raw;
  Guarded() { raw.fill(guard); }
  float *data() { return raw.data() + 1; }
  float operator[](std::size_t i) const { return raw[i + 1]; }
  // Sees a write one element before or after the buffer; one that lands further out is not
  // noticed.
  bool guards_intact() const { return raw.front() == guard && raw.back() == guard; }
};

// Runs the kernel into a guarded buffer and returns the 25 results by value. The guards are
// checked on every call, so each Core test that uses this helper also tests the bounds.
std::array<float, 25> run_core(float x, float y) {
  Guarded<25> out;
  tolvane::core(x, y, out.data());
  EXPECT_TRUE(out.guards_intact());
  std::array<float, 25> values{};
  for (std::size_t i = 0; i < values.size(); ++i) {
    values[i] = out[i];
  }
  return values;
}

TEST(Core, ZeroInputGivesInfinitiesAndCompletes) {
  const auto v = run_core(0.0F, 0.5F);
  // Elements 7, 9 and 19 are the natural, decimal and binary logarithms, which all go to -inf at
  // zero; element 16 is the reciprocal.
  EXPECT_EQ(v[7], -inf);
  EXPECT_EQ(v[9], -inf);
  EXPECT_EQ(v[19], -inf);
  EXPECT_EQ(v[16], inf);
  // atan2 takes y first: atan2(0.5, 0) points straight up, hence pi / 2.
  EXPECT_EQ(v[17], static_cast<float>(std::numbers::pi / 2));
  EXPECT_EQ(v[0], 0.0F);
  EXPECT_EQ(v[6], 1.0F);
  EXPECT_EQ(v[8], 1.0F);
}

TEST(Core, ZeroSecondInput) {
  const auto v = run_core(0.5F, 0.0F);
  EXPECT_EQ(v[11], 0.0F);  // 0.5 to the power +inf
  // 0.5 / 0 is an infinity, while 0 / 0 below has no value and gives NaN.
  EXPECT_EQ(v[24], inf);
  EXPECT_TRUE(std::isnan(run_core(0.0F, 0.0F)[24]));
}

TEST(Core, UnitInput) {
  const auto v = run_core(1.0F, 0.25F);
  // asin(1) is pi / 2, and acos and the three logarithms of 1 are exactly zero.
  EXPECT_EQ(v[1], static_cast<float>(std::numbers::pi / 2));
  EXPECT_EQ(v[3], 0.0F);
  EXPECT_EQ(v[7], 0.0F);
  EXPECT_EQ(v[9], 0.0F);
  EXPECT_EQ(v[19], 0.0F);
  EXPECT_EQ(v[8], 10.0F);
  EXPECT_EQ(v[10], 1.0F);
  EXPECT_EQ(v[12], 1.0F);
  EXPECT_EQ(v[14], 1.0F);
}

// 0.375 is 3/8, so the sum 0.75 and the product 9/64 = 0.140625 are exact in float and can be
// compared without tolerance.
TEST(Core, EqualInputs) {
  const auto v = run_core(0.375F, 0.375F);
  EXPECT_EQ(v[22], 0.0F);
  EXPECT_EQ(v[24], 1.0F);
  EXPECT_EQ(v[21], 0.75F);
  EXPECT_EQ(v[23], 0.140625F);
  EXPECT_EQ(v[12], 0.140625F);
  EXPECT_EQ(v[17], static_cast<float>(std::numbers::pi / 4));
}

TEST(Core, EveryElementIsTheNamedFunctionRoundedToFloat) {
  const float x = 0.3F;
  const float y = 0.7F;
  // Widened from the float, so dx is the float nearest to 0.3 and not the double 0.3. The kernel
  // gets that same float, and starting from the double literal would shift the expected results.
  const double dx = x;
  const double dy = y;
  // The order is the kernel's output layout. The library functions are evaluated in double and
  // rounded once by the cast in the loop; the reciprocal and the last four entries are float
  // operations, whose widening to double and back changes nothing.
  const std::array<double, 25> expected{
      std::sin(dx),      std::asin(dx),          std::cos(dx),
      std::acos(dx),     std::tan(dx),           std::atan(dx),
      std::exp(dx),      std::log(dx),           tolvane::pow10(dx),
      std::log10(dx),    std::pow(dx, dy),       std::pow(dx, 1.0 / dy),
      dx * dx,           std::sqrt(dx),          dx * dx * dx,
      std::cbrt(dx),     1.0F / x,               std::atan2(dy, dx),
      std::hypot(dx, dy), std::log2(dx),         std::expm1(dx),
      x + y,             x - y,                  x * y,
      x / y};
  const auto v = run_core(x, y);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(v[i], static_cast<float>(expected[i])) << "element " << i;
  }
}

TEST(Pow10, TenToThePower) {
  // Within 4 ulps: the C libraries' exp10 is not always correctly rounded.
  EXPECT_EQ(tolvane::pow10(0.0), 1.0);
  EXPECT_DOUBLE_EQ(tolvane::pow10(1.0), 10.0);
  EXPECT_DOUBLE_EQ(tolvane::pow10(3.0), 1000.0);
  EXPECT_DOUBLE_EQ(tolvane::pow10(-1.0), 0.1);
  EXPECT_DOUBLE_EQ(tolvane::pow10(0.5), std::sqrt(10.0));
  // The limits are exact: -inf gives zero, and 10 to the 400 is beyond the largest double, about
  // 1.8e308, so it overflows to infinity.
  EXPECT_EQ(tolvane::pow10(-std::numeric_limits<double>::infinity()), 0.0);
  EXPECT_EQ(tolvane::pow10(400.0), std::numeric_limits<double>::infinity());
}

TEST(Powi, SquareAndMultiply) {
  EXPECT_EQ(tolvane::powi(3.0, 0), 1);
  EXPECT_EQ(tolvane::powi(3.0, 1), 3);
  EXPECT_EQ(tolvane::powi(3.0, 5), 243);
  // A negative power is the reciprocal: 1 / 8 is exact in binary. For base zero the same rule
  // gives 1 / 0, an infinity.
  EXPECT_EQ(tolvane::powi(2.0, -3), static_cast<wide>(0.125));
  EXPECT_EQ(tolvane::powi(-2.0, 3), -8);
  EXPECT_EQ(tolvane::powi(0.0, -1), std::numeric_limits<wide>::infinity());
  // The square of a float is exact in the wide type.
  const double x = 0.1F;
  EXPECT_EQ(tolvane::powi(x, 2), static_cast<wide>(x) * static_cast<wide>(x));
  // The most negative power must end, not loop.
  EXPECT_EQ(tolvane::powi(1.0, std::numeric_limits<int>::min()), 1);
}

// Checks that the call returns and leaves its input alone; the computed values are not looked at
// here.
TEST(Stat, ReadsExactlyTheVectorAndCompletesOnSpecialValues) {
  // Exact-size heap vectors: a read past the end is caught by the address
  // sanitizer build.
  const std::vector<std::vector<float>> cases{
      std::vector<float>(25, 1.0F), std::vector<float>(25, 0.0F),
      std::vector<float>(49, 2.5F), {1.0F, inf, 3.0F},
      {nan, 1.0F},                  {-inf, inf}};
  for (const auto &v : cases) {
    auto copy = v;
    tolvane::stat(copy.data(), static_cast<int>(copy.size()));
    // Compared as bytes because one case holds a NaN, which == would report as changed.
    EXPECT_EQ(std::memcmp(copy.data(), v.data(), v.size() * sizeof(float)), 0);
  }
}

TEST(Copy, CopiesExactlyN) {
  const std::array<float, 4> src{1.0F, -0.0F, nan, inf};
  Guarded<4> dst;
  tolvane::copy(src.data(), dst.data(), 4);
  EXPECT_TRUE(dst.guards_intact());
  EXPECT_EQ(dst[0], 1.0F);
  // -0.0F == 0.0F holds, so only the sign bit shows that the negative zero was kept.
  EXPECT_TRUE(std::signbit(dst[1]));
  EXPECT_TRUE(std::isnan(dst[2]));
  EXPECT_EQ(dst[3], inf);
  // A count of zero or below must write nothing, so the element still holds the guard value.
  Guarded<1> none;
  tolvane::copy(src.data(), none.data(), 0);
  tolvane::copy(src.data(), none.data(), -3);
  EXPECT_EQ(none[0], guard);
}

TEST(Insert, MidpointsOfARamp) {
  std::array<float, 25> src{};
  for (int i = 0; i < 25; ++i) {
    src[i] = static_cast<float>(i);
  }
  Guarded<49> dst;
  tolvane::insert(src.data(), dst.data());
  EXPECT_TRUE(dst.guards_intact());
  for (int k = 0; k < 49; ++k) {
    // Even outputs are the inputs and odd ones the midpoints: dst[4] is src[2] = 2, and dst[5] is
    // (2 + 3) / 2 = 2.5.
    EXPECT_EQ(dst[k], static_cast<float>(k) / 2.0F) << k;
  }
}

// Adding the largest float to itself in float would give infinity, and halving that would not
// bring it back. The sum has to be formed in a wider type.
TEST(Insert, ConstantStaysConstantEvenAtTheLargestFloat) {
  for (const float c : {0.0F, -3.5F, std::numeric_limits<float>::max(),
                        std::numeric_limits<float>::lowest()}) {
    std::array<float, 25> src{};
    src.fill(c);
    std::array<float, 49> dst{};
    tolvane::insert(src.data(), dst.data());
    for (const float value : dst) {
      EXPECT_EQ(value, c);
    }
  }
}

TEST(Insert, MidpointIsRoundedOnceFromDouble) {
  // 1 + 2^-23 and 1 + 2^-22: their float sum would round before the halving.
  std::array<float, 25> src{};
  src.fill(1.0F);
  src[0] = 1.0F + 0x1p-23F;
  src[1] = 1.0F + 0x1p-22F;
  std::array<float, 49> dst{};
  tolvane::insert(src.data(), dst.data());
  // One double operand makes the whole sum double, which holds it exactly; the only rounding is
  // the cast on the next line.
  const double exact = (static_cast<double>(src[0]) + src[1]) / 2.0;
  EXPECT_EQ(dst[1], static_cast<float>(exact));
}

// Takes its vector by value, so the caller's stays unsorted for comparison. The bound is the size
// less two, which is 0 for a pair, and the tests here pass no shorter vector.
std::vector<float> sorted(std::vector<float> v) {
  tolvane::sort(v.data(), static_cast<int>(v.size()) - 2);
  return v;
}

// Tells -0 from +0 and accepts a NaN with the same bits, neither of which vector equality does.
// The sizes are compared first so that memcmp does not read past the end of b.
bool same_bits(const std::vector<float> &a, const std::vector<float> &b) {
  return a.size() == b.size() &&
         std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

TEST(Sort, OrdersTheSizesThePassUses) {
  for (const int size : {2, 3, 25, 49}) {
    std::vector<float> v(size);
    for (int i = 0; i < size; ++i) {
      // 17 shares no factor with any of these sizes, so the values are a permutation without
      // repeats. Size 3 gives -3, -1, -2. With no ties there is one right order, and std::sort can
      // be the reference bit for bit.
      v[i] = static_cast<float>((i * 17) % size) - 3.0F;
    }
    auto expected = v;
    std::sort(expected.begin(), expected.end());
    EXPECT_TRUE(same_bits(sorted(v), expected)) << size;
  }
}

TEST(Sort, LastZeroOrdersOnlyTheFirstPair) {
  // The third value is the smallest, so it would move to the front if the sort reached it.
  std::vector<float> v{3.0F, 1.0F, 0.0F};
  tolvane::sort(v.data(), 0);
  EXPECT_TRUE(same_bits(v, {1.0F, 3.0F, 0.0F}));
}

TEST(Sort, NaNStaysAtItsIndexAndSplitsTheRuns) {
  // The NaN at index 2 acts as a wall: 5, 2 and 9, -1, 4 are sorted apart, and -1 does not pass it
  // although it is smaller than 2.
  EXPECT_TRUE(same_bits(sorted({5.0F, 2.0F, nan, 9.0F, -1.0F, 4.0F}),
                        {2.0F, 5.0F, nan, -1.0F, 4.0F, 9.0F}));
  EXPECT_TRUE(same_bits(sorted({nan, 3.0F, 1.0F}), {nan, 1.0F, 3.0F}));
  EXPECT_TRUE(same_bits(sorted({3.0F, 1.0F, nan}), {1.0F, 3.0F, nan}));
}

TEST(Sort, InfinitiesAndEqualValues) {
  // Infinities take part as ordinary values and end up at the two ends, unlike NaN.
  EXPECT_TRUE(same_bits(sorted({inf, 0.0F, -inf, 1.0F}),
                        {-inf, 0.0F, 1.0F, inf}));
  // +0 and -0 compare equal and keep their order.
  EXPECT_TRUE(same_bits(sorted({0.0F, -0.0F, -1.0F}), {-1.0F, 0.0F, -0.0F}));
  EXPECT_TRUE(same_bits(sorted({-0.0F, 0.0F}), {-0.0F, 0.0F}));
  // A value that walks left stops at an equal one.
  EXPECT_TRUE(same_bits(sorted({0.0F, 1.0F, -0.0F}), {0.0F, -0.0F, 1.0F}));
  // The last zero passes 1 and 2 and stops behind the -0 at the front, which it equals.
  EXPECT_TRUE(same_bits(sorted({-0.0F, 2.0F, 1.0F, 0.0F}),
                        {-0.0F, 0.0F, 1.0F, 2.0F}));
}

TEST(Swap, ExchangesBits) {
  float a = -0.0F;
  float b = nan;
  tolvane::swap(&a, &b);
  EXPECT_TRUE(std::isnan(a));
  EXPECT_EQ(b, 0.0F);
  EXPECT_TRUE(std::signbit(b));
}

TEST(Trans, KeepsTheOrderRowByRow) {
  std::array<float, 49> src{};
  for (int k = 0; k < 49; ++k) {
    // All 49 values differ, so an exchange of any two would show. A true transposition would put
    // src[7] = 10.5 into dst[1], where 1.5 is expected.
    src[k] = static_cast<float>(k) * 1.5F;
  }
  Guarded<49> dst;
  tolvane::trans(src.data(), dst.data());
  EXPECT_TRUE(dst.guards_intact());
  for (int k = 0; k < 49; ++k) {
    EXPECT_EQ(dst[k], src[k]) << k;
  }
}

// Hides that the kernel works in place: the argument is a copy, so a test can run one matrix twice
// or compare it with its result.
std::array<float, 49> swept(std::array<float, 49> m) {
  tolvane::compute(m.data());
  return m;
}

// With e and p both 1, a step gives (((1 + 1) - 1) * 1) / 1 = 1, so nothing changes in any order
// of sweep.
TEST(Compute, OnesStayOnes) {
  std::array<float, 49> ones{};
  ones.fill(1.0F);
  EXPECT_EQ(swept(ones), ones);
}

TEST(Compute, ZeroPartnerMakesNaNThatSpreads) {
  std::array<float, 49> m{};
  m.fill(2.0F);
  // Row 3, column 4 of the 7 by 7 matrix, index 25. As a partner it gives 0 * 0 / 0, which is NaN.
  m[7 * 3 + 4] = 0.0F;
  const auto result = swept(m);
  // Every element of row 3 and column 4 meets the zero (or the NaN it
  // became) as a partner.
  for (int c = 0; c < 7; ++c) {
    EXPECT_TRUE(std::isnan(result[7 * 3 + c])) << c;
  }
  for (int r = 0; r < 7; ++r) {
    EXPECT_TRUE(std::isnan(result[7 * r + 4])) << r;
  }
}

TEST(Compute, InfinitePartnerMakesNaN) {
  std::array<float, 49> m{};
  m.fill(1.0F);
  m[1] = inf;
  // m[1] is a row partner of m[0], and (1 + inf) - inf is NaN.
  EXPECT_TRUE(std::isnan(swept(m)[0]));
}

TEST(Compute, OneBlockIsFourRoundedSteps) {
  // With a single row partner that differs, the first block of m(0,0) is
  // (((e + p) - p) * p) / p in float: a small e is lost against a large p.
  std::array<float, 49> m{};
  m.fill(1.0F);
  m[0] = 1.0F;
  // Floats from 2^30 upwards are 128 apart, so 1 + 2^30 rounds back to 2^30. Subtracting p leaves
  // 0, and 0 * p / p stays 0.
  m[1] = 0x1p30F;
  const auto result = swept(m);
  // The zero survives partners of 1, since ((0 + 1) - 1) * 1 / 1 is 0 again. Arithmetic kept in a
  // wider type would retain the 1 and fail here.
  EXPECT_EQ(result[0], 0.0F);
}

TEST(Compute, IsDeterministic) {
  std::array<float, 49> m{};
  for (int k = 0; k < 49; ++k) {
    // Gives mixed signs and sizes, and m[0] = sin(0) is zero, which brings NaN into the result.
    m[k] = std::sin(static_cast<float>(k)) * 1e3F;
  }
  const auto first = swept(m);
  const auto second = swept(m);
  // Bytes are compared since the NaN elements would make array equality false even for identical
  // runs.
  EXPECT_EQ(std::memcmp(first.data(), second.data(), sizeof first), 0);
}

}  // namespace
