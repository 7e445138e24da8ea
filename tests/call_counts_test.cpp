// SPDX-License-Identifier: MIT
// Records the calls that the compiled workload makes, through wrappers that
// the linker puts between the kernel library and the routines it calls
// (-Wl,--wrap, see call_wrappers.h): every routine must run as a call of its
// own on every pass, on the arguments the workload gives it; none may be
// dropped, fused (sincos), swapped for a float variant or fed another value.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "call_wrappers.h"
#include "kernels.h"
#include "sim_clock.h"
#include "tolvane.h"

namespace {

std::vector<Call> calls;

}  // namespace

void record_call(Call call) { calls.push_back(std::move(call)); }

namespace {

std::map<std::string, long> counted(const std::vector<Call> &log) {
  std::map<std::string, long> counts;
  for (const auto &call : log) {
    ++counts[call.name];
  }
  return counts;
}

std::string described(const Call &call) {
  std::ostringstream text;
  text.precision(17);
  text << call.name << "(";
  for (std::size_t i = 0; i < call.arguments.size(); ++i) {
    text << (i == 0 ? "" : ", ") << call.arguments[i];
  }
  text << ")";
  return text.str();
}

// The calls in order, reporting the first one that differs.
void expect_calls(const std::vector<Call> &actual,
                  const std::vector<Call> &expected) {
  for (std::size_t i = 0; i < actual.size() && i < expected.size(); ++i) {
    if (!(actual[i] == expected[i])) {
      ADD_FAILURE() << "call " << i << " is " << described(actual[i])
                    << ", expected " << described(expected[i]);
      return;
    }
  }
  EXPECT_EQ(actual.size(), expected.size());
}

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
  auto seen = counted(calls);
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
  return counted(calls)["swap"];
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

TEST(CallArguments, CoreCallsEachRoutineOnTheInputs) {
  const float x = 0.3F;
  const float y = 0.7F;
  const double dx = x;
  const double dy = y;
  const std::string pow10 = TOLVANE_POW10_ROUTINE;
  std::vector<Call> expected{
      {"sin", {dx}},         {"asin", {dx}},
      {"cos", {dx}},         {"acos", {dx}},
      {"tan", {dx}},         {"atan", {dx}},
      {"exp", {dx}},         {"log", {dx}},
      pow10 == "pow" ? Call{"pow", {10.0, dx}} : Call{pow10, {dx}},
      {"log10", {dx}},       {"pow", {dx, dy}},
      {"pow", {dx, 1.0 / dy}}, {"powi", {dx, 2}},
      {"sqrt", {dx}},        {"powi", {dx, 3}},
      {"cbrt", {dx}},        {"atan2", {dy, dx}},
      {"hypot", {dx, dy}},   {"log2", {dx}},
      {"expm1", {dx}}};
  std::array<float, 25> out{};
  calls.clear();
  tolvane::core(x, y, out.data());
  // sqrt may be an instruction (see above).
  if (counted(calls)["sqrt"] == 0) {
    std::erase_if(expected,
                  [](const Call &call) { return call.name == "sqrt"; });
  }
  expect_calls(calls, expected);
}

// The calls of the matrix sweep, derived block by block: the four steps in
// single precision on the element e, then pow(e, p), pow(e, 1/p),
// atan2(p, e), hypot(e, p) and fmod(e, p) with the stepped e and its
// partner p. Counts in `changed` the blocks whose steps moved e.
std::vector<Call> sweep_calls(std::array<float, 49> m, int &changed) {
  std::vector<Call> expected;
  changed = 0;
  const auto block = [&](int e, int p) {
    const float before = m[e];
    m[e] = m[e] + m[p];
    m[e] = m[e] - m[p];
    m[e] = m[e] * m[p];
    m[e] = m[e] / m[p];
    changed += m[e] != before ? 1 : 0;
    const double a = m[e];
    const double q = m[p];
    expected.insert(expected.end(), {{"pow", {a, q}},
                                     {"pow", {a, 1.0 / q}},
                                     {"atan2", {q, a}},
                                     {"hypot", {a, q}},
                                     {"fmod", {a, q}}});
  };
  for (int i = 0; i < 7; ++i) {
    for (int j = 0; j < 7; ++j) {
      for (int k = 0; k < 7; ++k) {
        if (k != j) {
          block(7 * i + j, 7 * i + k);
        }
        if (k != i) {
          block(7 * i + j, 7 * k + j);
        }
      }
    }
  }
  return expected;
}

TEST(CallArguments, EachBlockCallsOnTheSteppedElementAndItsPartner) {
  // Tenths: e + p - p and e * p / p round, so the steps move e, and no two
  // elements are equal, so a partner in place of e shows.
  std::array<float, 49> m{};
  for (int k = 0; k < 49; ++k) {
    m[k] = static_cast<float>(k + 1) / 10.0F;
  }
  int changed = 0;
  const std::vector<Call> expected = sweep_calls(m, changed);
  EXPECT_GT(changed, 100);
  calls.clear();
  tolvane::compute(m.data());
  expect_calls(calls, expected);
}

}  // namespace
