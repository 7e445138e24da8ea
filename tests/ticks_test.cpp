// SPDX-License-Identifier: MIT
// The tick arithmetic on its edges: the boundary instants, the wrap of the
// 32-bit count, the largest elapsed times and the rates of real clocks.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "platform/posix/due_time.h"
#include "platform/ticks.h"

namespace {

using tolvane::NS_PER_SECOND;
using tolvane::tick_start;
using tolvane::ticks_in;

constexpr std::uint64_t MOST = std::numeric_limits<std::uint64_t>::max();
// A performance counter at 10 MHz, as Windows usually has.
constexpr std::uint64_t QPC_HZ = 10000000;

TEST(Ticks, ElapsedTimeToTicks) {
  struct Case {
    const char *what;
    std::uint64_t elapsed;
    std::uint64_t hz;
    std::uint64_t ticks;
  };
  // Expected values from exact integer arithmetic in Python:
  //   ticks_in = elapsed * 1193182 // hz // 65536
  //   tick_start = -(-tick * 65536 * hz // 1193182)
  const std::vector<Case> cases{
      {"the start", 0, NS_PER_SECOND, 0},
      {"the last instant of tick 0", 54925401, NS_PER_SECOND, 0},
      {"the first instant of tick 1", 54925402, NS_PER_SECOND, 1},
      {"one second", NS_PER_SECOND, NS_PER_SECOND, 18},
      {"the 92 ticks of a calibration", 5053136907, NS_PER_SECOND, 92},
      {"a day", 86400 * NS_PER_SECOND, NS_PER_SECOND, 1573042},
      {"2^32 ticks: the count wraps to 0", 235902801677075250, NS_PER_SECOND,
       std::uint64_t{1} << 32},
      {"the last instant before the wrap", 235902801677075249, NS_PER_SECOND,
       (std::uint64_t{1} << 32) - 1},
      {"the largest nanosecond count, 584 years", MOST, NS_PER_SECOND,
       335850875661},
      {"one unit at a rate of 1", 1, 1, 18},
      {"the largest count at 10 MHz", MOST, QPC_HZ, 33585087566157},
      {"the largest count at the largest rate, 10^13 a second", MOST,
       10000000000000, 33585087},
      {"tick 1 at 10 MHz, first instant", 549255, QPC_HZ, 1},
      {"tick 1 at 10 MHz, last instant before", 549254, QPC_HZ, 0},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(ticks_in(c.elapsed, c.hz), c.ticks) << c.what;
  }
}

// tick_start is the least elapsed time that ticks_in counts as `tick` or
// more: the instant itself has the tick, the one before it does not. (A
// clock slower than the ticks, 1 unit a second, steps over several at once.)
TEST(Ticks, TickStartIsTheFirstInstantOfItsTick) {
  const std::vector<std::uint64_t> hzs{1, 1000, 1193182, QPC_HZ,
                                       NS_PER_SECOND};
  const std::vector<std::uint64_t> ticks{
      1, 2, 17, 18, 92, 1573042, (std::uint64_t{1} << 32) - 1,
      std::uint64_t{1} << 32, (std::uint64_t{1} << 32) + 1, 335850875661};
  for (const std::uint64_t hz : hzs) {
    EXPECT_EQ(tick_start(0, hz), 0U) << hz;
    for (const std::uint64_t tick : ticks) {
      const std::uint64_t at = tick_start(tick, hz);
      EXPECT_GE(ticks_in(at, hz), tick) << hz << " " << tick;
      EXPECT_LT(ticks_in(at - 1, hz), tick) << hz << " " << tick;
      if (hz >= tolvane::PIT_HZ) {
        EXPECT_EQ(ticks_in(at, hz), tick) << hz << " " << tick;
      }
    }
  }
}

// The rate that measurements and the run's own checks use: the
// oscillator's, exactly, not the index formula's nominal 18.2.
TEST(Ticks, TheTrueRateIsTheOscillatorsOver65536) {
  EXPECT_EQ(tolvane::PIT_TICKS_PER_SECOND, 18.206512451171875);
}

TEST(Ticks, TheCountIsTheLow32Bits) {
  // What a clock stores: the tick number modulo 2^32, so differences across
  // the wrap still measure right.
  const auto before = static_cast<std::uint32_t>(
      ticks_in(235902801677075249, NS_PER_SECOND));
  const auto after = static_cast<std::uint32_t>(
      ticks_in(235902801677075250 + 5053136907, NS_PER_SECOND));
  EXPECT_EQ(before, 0xFFFFFFFFU);
  EXPECT_EQ(after, 92U);
  EXPECT_EQ(static_cast<std::uint32_t>(after - before), 93U);
}

// The POSIX timer's absolute expiry: the start plus a tick's first instant,
// the nanoseconds carried into the seconds from exactly 10^9 on.
TEST(Ticks, ExpiryCarriesIntoTheNextSecondAtExactlyABillion) {
  struct Case {
    const char *what;
    timespec start;
    std::uint64_t offset;
    timespec due;
  };
  const std::vector<Case> cases{
      {"at once", {7, 123}, 0, {7, 123}},
      {"the last nanosecond of a second", {7, 999999998}, 1, {7, 999999999}},
      {"exactly 10^9 nanoseconds carry", {7, 999999999}, 1, {8, 0}},
      {"past 10^9", {7, 999999999}, 999999999, {8, 999999998}},
      {"whole seconds and a carry", {7, 500000000}, 2500000000, {10, 0}},
      {"tick 19 from a second's start", {100, 0}, tick_start(19, NS_PER_SECOND),
       {101, 43582622}},
  };
  for (const auto &c : cases) {
    const timespec due = tolvane::due_time(c.start, c.offset);
    EXPECT_EQ(due.tv_sec, c.due.tv_sec) << c.what;
    EXPECT_EQ(due.tv_nsec, c.due.tv_nsec) << c.what;
  }
}

}  // namespace
