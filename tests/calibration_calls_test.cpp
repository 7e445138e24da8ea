// SPDX-License-Identifier: MIT
// Counts the calls of rawclock that the compiled calibration makes, through a
// wrapper that the linker puts in front of it (-Wl,--wrap): every round must
// be a call of its own. A clock read inlined into the loop (link-time
// optimisation) still reads the simulated clock, but no longer reaches the
// wrapper.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

#include "kernels.h"
#include "sim_clock.h"

namespace {

std::size_t clock_calls = 0;

}  // namespace

// NOLINTBEGIN: the linker's names for the wrapped and the real rawclock.
extern "C" std::uint32_t __real__ZN7tolvane8rawclockEv();
extern "C" std::uint32_t __wrap__ZN7tolvane8rawclockEv() {
  ++clock_calls;
  return __real__ZN7tolvane8rawclockEv();
}
// NOLINTEND

namespace {

TEST(CalibrationCalls, EveryRoundCallsTheClock) {
  constexpr std::size_t rounds = 100000;
  sim::script(sim::calibration(7, rounds));
  clock_calls = 0;
  EXPECT_EQ(tolvane::test(), static_cast<std::int64_t>(rounds));
  EXPECT_EQ(sim::reads(), rounds + 1);
  EXPECT_EQ(clock_calls, rounds + 1);
}

}  // namespace
