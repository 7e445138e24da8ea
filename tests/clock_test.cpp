// The real tick clock: it starts at 0 with the program and rises at the PC
// timer's rate, 1193182 / 65536 ticks a second.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>

#include "platform.h"

namespace {

using std::chrono::steady_clock;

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

TEST(Clock, StartsAtZeroWithTheProgram) {
  // The test runner has been up for well under a second.
  EXPECT_LT(tolvane::rawclock(), 18U);
}

TEST(Clock, RisesAtThePcTimerRate) {
  const auto [first, first_seen] = next_tick();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  const auto [last, last_seen] = next_tick();
  const double seconds =
      std::chrono::duration<double>(last_seen - first_seen).count();
  const double rate = static_cast<double>(last - first) / seconds;
  EXPECT_NEAR(rate, 1193182.0 / 65536.0, 0.05);
}

TEST(Clock, EveryReadIsFresh) {
  const std::uint32_t before = tolvane::rawclock();
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
  const std::uint32_t after = tolvane::rawclock();
  EXPECT_GE(after - before, 2U);
  EXPECT_LE(after - before, 4U);
}

}  // namespace
