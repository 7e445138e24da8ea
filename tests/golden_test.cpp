// SPDX-License-Identifier: MIT
// Exact results of the kernels for fixed inputs. Any change of precision,
// order of operations, contraction or library routine changes a bit here.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "golden_values.h"
#include "kernels.h"
#include "platform.h"
#include "stat.h"

namespace {

// Converts each word by its bits, not its numeric value, so 0x3F800000 becomes 1.0F and signed
// zeros and NaN patterns can be written in the tables.
std::vector<float> floats(const std::vector<std::uint32_t> &words) {
  std::vector<float> values;
  for (const std::uint32_t word : words) {
    values.push_back(std::bit_cast<float>(word));
  }
  return values;
}

// Compares bit patterns as integers, because float equality would accept -0 for +0 and would
// reject a NaN that matches. The caller must see that both arrays hold at least n elements, as no
// length is checked here.
void expect_bits(const float *actual, const std::uint32_t *expected,
                 std::size_t n, const char *what) {
  for (std::size_t i = 0; i < n; ++i) {
    // Only this one pattern is a wildcard. A NaN word with other bits falls to the exact
    // comparison below.
    if (expected[i] == ANY_NAN) {
      EXPECT_TRUE(std::isnan(actual[i])) << what << ", element " << i;
    } else {
      EXPECT_EQ(std::bit_cast<std::uint32_t>(actual[i]), expected[i])
          << what << ", element " << i << " = " << actual[i];
    }
  }
}

TEST(Golden, Core) {
  for (const auto &c : core_cases) {
    std::array<float, 25> out{};
    tolvane::core(std::bit_cast<float>(c.x), std::bit_cast<float>(c.y),
                  out.data());
    expect_bits(out.data(), c.expected.data(), out.size(), c.what);
  }
}

TEST(Golden, Insert) {
  for (const auto &c : insert_cases) {
    const auto src = floats(c.input);
    // 25 inputs and the 24 midpoints between them make 49 outputs.
    std::vector<float> dst(49);
    tolvane::insert(src.data(), dst.data());
    expect_bits(dst.data(), c.expected.data(), dst.size(), c.what);
  }
}

TEST(Golden, Sort) {
  for (const auto &c : sort_cases) {
    auto v = floats(c.input);
    // The kernel takes the element count less two: a pair is sorted with 0, and 25 values with 23.
    tolvane::sort(v.data(), static_cast<int>(v.size()) - 2);
    expect_bits(v.data(), c.expected.data(), v.size(), c.what);
  }
}

// The input serves as its own expected table, so each case must hold 49 words.
TEST(Golden, TransKeepsEveryBit) {
  for (const auto &c : compute_cases) {
    const auto src = floats(c.input);
    std::vector<float> dst(49);
    tolvane::trans(src.data(), dst.data());
    expect_bits(dst.data(), c.input.data(), dst.size(), c.what);
  }
}

TEST(Golden, Stat) {
  for (const auto &c : stat_cases) {
    const auto v = floats(c.input);
    const tolvane::Statistics s =
        tolvane::statistics(v.data(), static_cast<int>(v.size()));
    // The order must follow the expected array of StatCase, since the comparison goes by position.
    const std::array<float, 3> values{s.mean, s.sd, s.cv};
    expect_bits(values.data(), c.expected.data(), values.size(), c.what);
  }
}

// A seed restarts the sequence whatever was drawn before it: the cases run
// twice, the second time after every draw of the first.
TEST(Golden, Draws) {
  for (int round = 0; round < 2; ++round) {
    for (const auto &c : draw_cases) {
      tolvane::srand(c.seed);
      // The draws depend on state left by srand and by earlier calls, so they must be made in
      // table order.
      for (const int draw : c.draws) {
        EXPECT_EQ(tolvane::rand(), draw) << "seed " << c.seed;
      }
    }
  }
}

TEST(Golden, Compute) {
  for (const auto &c : compute_cases) {
    // The kernel works in place, so each case gets a fresh vector and the table stays as it was.
    auto m = floats(c.input);
    tolvane::compute(m.data());
    expect_bits(m.data(), c.expected.data(), m.size(), c.what);
  }
}

}  // namespace
