// Counts the calls that the compiled workload makes, through wrappers that the
// linker puts between the kernel library and the routines it calls
// (-Wl,--wrap): every routine must run as a call of its own on every pass,
// none may be dropped, fused (sincos) or swapped for a float variant.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "kernels.h"
#include "sim_clock.h"
#include "tolvane.h"

namespace {

std::map<std::string, long> calls;

void count(const char *name) { ++calls[name]; }

}  // namespace

// NOLINTBEGIN: the linker's names for wrapped and real symbols.
#define WRAP_1(type, name)                     \
  extern "C" type __real_##name(type);         \
  extern "C" type __wrap_##name(type a) {      \
    count(#name);                              \
    return __real_##name(a);                   \
  }
#define WRAP_2(type, name)                          \
  extern "C" type __real_##name(type, type);        \
  extern "C" type __wrap_##name(type a, type b) {   \
    count(#name);                                   \
    return __real_##name(a, b);                     \
  }
#define WRAP_FAMILY_1(name) \
  WRAP_1(double, name) WRAP_1(float, name##f) WRAP_1(long double, name##l)
#define WRAP_FAMILY_2(name) \
  WRAP_2(double, name) WRAP_2(float, name##f) WRAP_2(long double, name##l)

WRAP_FAMILY_1(sin)
WRAP_FAMILY_1(cos)
WRAP_FAMILY_1(tan)
WRAP_FAMILY_1(asin)
WRAP_FAMILY_1(acos)
WRAP_FAMILY_1(atan)
WRAP_FAMILY_1(exp)
WRAP_FAMILY_1(log)
WRAP_FAMILY_1(exp10)
WRAP_FAMILY_1(log10)
WRAP_FAMILY_1(sqrt)
WRAP_FAMILY_1(cbrt)
WRAP_FAMILY_1(log2)
WRAP_FAMILY_1(expm1)
WRAP_FAMILY_2(pow)
WRAP_FAMILY_2(atan2)
WRAP_FAMILY_2(hypot)
WRAP_FAMILY_2(fmod)

extern "C" void __real_sincos(double, double *, double *);
extern "C" void __wrap_sincos(double a, double *s, double *c) {
  count("sincos");
  __real_sincos(a, s, c);
}
extern "C" void __real__ZN7tolvane4swapEPfS0_(float *, float *);
extern "C" void __wrap__ZN7tolvane4swapEPfS0_(float *a, float *b) {
  count("swap");
  __real__ZN7tolvane4swapEPfS0_(a, b);
}
extern "C" tolvane::wide __real__ZN7tolvane4powiEdi(double, int);
extern "C" tolvane::wide __wrap__ZN7tolvane4powiEdi(double v, int n) {
  count("powi");
  return __real__ZN7tolvane4powiEdi(v, n);
}
// NOLINTEND

namespace {

TEST(CallCounts, EveryPassMakesEveryCallOfTheWorkload) {
  // The library calls of one pass: 20 in core (pow10 is exp10), 5 in each of
  // the 588 blocks of the matrix sweep.
  const std::map<std::string, long> per_pass{
      {"sin", 1},      {"cos", 1},     {"tan", 1},    {"asin", 1},
      {"acos", 1},     {"atan", 1},    {"exp", 1},    {"log", 1},
      {"exp10", 1},    {"log10", 1},   {"cbrt", 1},   {"log2", 1},
      {"expm1", 1},    {"pow", 2 + 1176}, {"atan2", 1 + 588},
      {"hypot", 1 + 588}, {"fmod", 588}, {"powi", 2 + 25 + 49}};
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
