// SPDX-License-Identifier: MIT
// The real tick clock: it starts at 0 and rises at the PC timer's rate,
// 1193182 / 65536 ticks a second, each tick visible from its first instant.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "platform.h"
#include "platform/ticks.h"

namespace {

using std::chrono::steady_clock;

// The clock starts with the test program, as it does with the benchmark.
class ClockStart : public ::testing::Environment {
 public:
  void SetUp() override {
    const tolvane::ClockFault fault = tolvane::start_clock();
    ASSERT_EQ(fault.what, nullptr) << fault.what;
  }
};
const auto *const clock_start =
    ::testing::AddGlobalTestEnvironment(new ClockStart);

// Waits for the next tick and returns it with the moment it was seen.
std::pair<std::uint32_t, steady_clock::time_point> next_tick() {
  const std::uint32_t from = tolvane::rawclock();
  std::uint32_t now = from;
  while (now == from) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    now = tolvane::rawclock();
  }
  return {now, steady_clock::now()};
}

TEST(Clock, StartsAtZero) {
  // The clock started a moment ago, before the first test.
  EXPECT_LT(tolvane::rawclock(), 18U);
  EXPECT_EQ(tolvane::start_clock().what, nullptr);
}

TEST(Clock, RisesAtThePcTimerRate) {
  const auto [first, first_seen] = next_tick();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  const auto [last, last_seen] = next_tick();
  const double seconds =
      std::chrono::duration<double>(last_seen - first_seen).count();
  const double rate = static_cast<double>(last - first) / seconds;
  EXPECT_NEAR(rate, tolvane::PIT_TICKS_PER_SECOND, 0.05);
}

TEST(Clock, EveryReadIsFresh) {
  const std::uint32_t before = tolvane::rawclock();
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
  const std::uint32_t after = tolvane::rawclock();
  EXPECT_GE(after - before, 2U);
  EXPECT_LE(after - before, 4U);
}

// Polled as the calibration polls it, the count steps by one at each tick
// edge, one tick period after the last, give or take the timer's latency: a
// timer that fired late, early or for every other tick would show here.
TEST(Clock, EveryTickIsSeenAtItsEdge) {
  constexpr int TICKS = 12;
  const double period = 1 / tolvane::PIT_TICKS_PER_SECOND;
  std::vector<double> seen;
  std::vector<std::uint32_t> counts;
  std::uint32_t last = tolvane::rawclock();
  while (counts.size() <= TICKS) {
    const std::uint32_t now = tolvane::rawclock();
    if (now != last) {
      seen.push_back(std::chrono::duration<double>(
                         steady_clock::now().time_since_epoch())
                         .count());
      counts.push_back(now);
      last = now;
    }
  }
  for (std::size_t i = 1; i < counts.size(); ++i) {
    EXPECT_EQ(counts[i] - counts[i - 1], 1U) << i;
    EXPECT_NEAR(seen[i] - seen[i - 1], period, 0.004) << i;
  }
}

}  // namespace
