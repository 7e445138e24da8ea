// Counts the calls that the compiled workload makes, through wrappers that the
// linker puts between the kernel library and the routines it calls
// (-Wl,--wrap, see call_wrappers.h): every routine must run as a call of its
// own on every pass, none may be dropped, fused (sincos) or swapped for a
// float variant.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "call_wrappers.h"
#include "kernels.h"
#include "sim_clock.h"
#include "tolvane.h"

namespace {

std::map<std::string, long> calls;

}  // namespace

void count_call(const char *name) { ++calls[name]; }


namespace {

TEST(CallCounts, EveryPassMakesEveryCallOfTheWorkload) {
  // The library calls of one pass: 20 in core, 5 in each of the 588 blocks
  // of the matrix sweep. pow10 is the C library's exp10 where it has one,
  // else pow.
  std::map<std::string, long> per_pass{
      {"sin", 1},      {"cos", 1},     {"tan", 1},    {"asin", 1},
      {"acos", 1},     {"atan", 1},    {"exp", 1},    {"log", 1},
      {"log10", 1},    {"cbrt", 1},    {"log2", 1},   {"expm1", 1},
      {"pow", 2 + 1176}, {"atan2", 1 + 588}, {"hypot", 1 + 588},
      {"fmod", 588},   {"powi", 2 + 25 + 49}};
  ++per_pass[TOLVANE_POW10_ROUTINE];
  constexpr long passes = 5;
  sim::script({1, 2, 3, 4000, 123456789});
  std::array<float, 25> coarse{};
  std::array<float, 25> coarse_sorted{};
  std::array<float, 49> fine{};
  std::array<float, 49> fine_sorted{};
  std::array<float, 49> mat{};
  calls.clear();
  for (long p = 0; p < passes; ++p) {
    tolvane::pass(coarse.data(), coarse_sorted.data(), fine.data(),
                  fine_sorted.data(), mat.data());
  }
  auto seen = calls;
  // sqrt may be an instruction that calls the library only for a negative
  // or NaN argument; if it is a call, it is one in core and one per stat.
  const long sqrt_calls = seen["sqrt"];
  EXPECT_TRUE(sqrt_calls == 0 || sqrt_calls == 3 * passes) << sqrt_calls;
  seen.erase("sqrt");
  // The sorts' exchanges depend on the values.
  EXPECT_GT(seen["swap"], 0);
  seen.erase("swap");
  std::map<std::string, long> expected;
  for (const auto &[name, count] : per_pass) {
    expected[name] = count * passes;
  }
  EXPECT_EQ(seen, expected);
}

long swaps_to_sort(std::vector<float> v) {
  calls.clear();
  tolvane::sort(v.data(), static_cast<int>(v.size()) - 2);
  return calls["swap"];
}

TEST(CallCounts, SortExchangesOnlyInversions) {
  std::vector<float> ascending(49);
  std::vector<float> descending(49);
  for (int i = 0; i < 49; ++i) {
    ascending[i] = static_cast<float>(i);
    descending[i] = static_cast<float>(49 - i);
  }
  EXPECT_EQ(swaps_to_sort(ascending), 0);
  EXPECT_EQ(swaps_to_sort(descending), 49 * 48 / 2);
  EXPECT_EQ(swaps_to_sort(std::vector<float>(25, 3.0F)), 0);
  EXPECT_EQ(swaps_to_sort({2.0F, 1.0F, 4.0F, 3.0F}), 2);
}

}  // namespace
