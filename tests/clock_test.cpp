// SPDX-License-Identifier: MIT
// The real tick clock: it starts at 0 when the program starts, once, and
// follows the PC timer's 1193182 / 65536 ticks a second, each tick visible
// from its first instant and never before it. The bounds below hold however
// late the test itself is scheduled, so that a busy machine cannot fail them.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "platform.h"
#include "platform/ticks.h"
#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include "timer_arms.h"
#endif

namespace {

using std::chrono::steady_clock;

// The clock starts with the test program, as it does with the benchmark;
// when it cannot, every test fails on it.
steady_clock::time_point before_start;
steady_clock::time_point after_start;
tolvane::ClockFault first_start{"not started", 0};
#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
std::size_t arms_at_start = 0;
#endif

class ClockStart : public ::testing::Environment {
 public:
  void SetUp() override {
    before_start = steady_clock::now();
    first_start = tolvane::start_clock();
    after_start = steady_clock::now();
#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
    arms_at_start = timer_arms::count();
#endif
  }
};
const auto *const clock_start =
    ::testing::AddGlobalTestEnvironment(new ClockStart);

class Clock : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(first_start.what, nullptr)
        << first_start.what << " (" << first_start.error << ")";
  }
};

std::uint64_t ticks_since(steady_clock::time_point from,
                          steady_clock::time_point to) {
  const auto ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(to - from).count();
  return ns < 0 ? 0
               : tolvane::ticks_in(static_cast<std::uint64_t>(ns),
                                   tolvane::NS_PER_SECOND);
}

// One read, with the instants just before and just after it.
struct Sample {
  steady_clock::time_point before;
  std::uint32_t ticks;
  steady_clock::time_point after;
};

Sample sample() {
  const auto before = steady_clock::now();
  const std::uint32_t ticks = tolvane::rawclock();
  return {before, ticks, steady_clock::now()};
}

TEST_F(Clock, StartsAtZeroAndOnlyOnce) {
  // Started a moment ago, before the first test: the count is what the
  // steady clock makes of that moment.
  const Sample first = sample();
  EXPECT_LE(first.ticks, ticks_since(before_start, first.after));
  // A second start returns the first one's outcome and leaves the count
  // running, even ticks later.
  while (tolvane::rawclock() < first.ticks + 3) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(tolvane::start_clock().what, nullptr);
  EXPECT_GE(tolvane::rawclock(), first.ticks + 3);
}

// Read for two seconds, as the calibration reads it: no reading is ever
// ahead of the ticks that the steady clock counts since the instant before
// the start (latency cannot make a count early: a faster rate, a tick's
// boundary put before its first instant or a count that starts above 0 can),
// and most readings have every tick that has begun since the instant after
// the start (a slower rate, a stopped count or one a tick behind cannot).
TEST_F(Clock, FollowsThePcTimerFromItsStart) {
  const auto end = steady_clock::now() + std::chrono::seconds(2);
  std::size_t samples = 0;
  std::size_t current = 0;
  std::uint32_t least = 0xFFFFFFFFU;
  std::uint32_t most = 0;
  for (Sample s = sample(); s.after < end; s = sample()) {
    ++samples;
    const std::uint64_t at_most = ticks_since(before_start, s.after);
    const std::uint64_t at_least = ticks_since(after_start, s.before);
    ASSERT_LE(s.ticks, at_most) << "ahead of the steady clock";
    current += s.ticks >= at_least ? 1 : 0;
    least = std::min(least, s.ticks);
    most = std::max(most, s.ticks);
    std::this_thread::sleep_for(std::chrono::microseconds(300));
  }
  EXPECT_GE(most - least, 30U);
  EXPECT_GE(static_cast<double>(current), 0.5 * static_cast<double>(samples))
      << current << " of " << samples << " readings had every begun tick";
}

// Polled without pause across twelve tick edges, the count steps by one.
TEST_F(Clock, StepsOneTickAtATime) {
  std::uint32_t last = tolvane::rawclock();
  for (int edges = 0; edges < 12;) {
    const std::uint32_t now = tolvane::rawclock();
    if (now != last) {
      EXPECT_EQ(now - last, 1U) << edges;
      last = now;
      ++edges;
    }
  }
}

#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
// The timer is armed for each tick's first instant, as an absolute time on
// the monotonic clock (a relative wait would start late by the time it took
// to compute it), with an interval of one tick that fires again should the
// handler not arm it: its first arm is due at once, at the start, each later
// one for the next tick, a tick's exact length after the last.
TEST_F(Clock, ArmsEachTickAbsolutelyWithATickAsBackstop) {
  while (tolvane::rawclock() < 5) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const std::vector<timer_arms::Arm> arms = timer_arms::recorded();
  ASSERT_GE(arms.size(), 6U);
  const auto ns = [](const timespec &t) {
    return static_cast<std::uint64_t>(t.tv_sec) * tolvane::NS_PER_SECOND +
           static_cast<std::uint64_t>(t.tv_nsec);
  };
  const std::uint64_t start = ns(arms[0].value.it_value);
  std::uint64_t last_tick = 0;
  std::uint64_t skipped = 0;
  // By the time the start returned, the first expiry had reached the
  // handler, which armed the next tick.
  EXPECT_GE(arms_at_start, 2U);
  for (std::size_t i = 0; i < arms.size(); ++i) {
    EXPECT_EQ(arms[i].flags, TIMER_ABSTIME) << i;
    EXPECT_EQ(arms[i].value.it_interval.tv_sec, 0) << i;
    EXPECT_EQ(arms[i].value.it_interval.tv_nsec, 54925402) << i;
    const std::uint64_t due = ns(arms[i].value.it_value) - start;
    const std::uint64_t tick = tolvane::ticks_in(due, tolvane::NS_PER_SECOND);
    EXPECT_EQ(due, tolvane::tick_start(tick, tolvane::NS_PER_SECOND)) << i;
    // Each for the tick after the last; a handler that the machine held up
    // past a whole tick arms the one after.
    if (i > 0) {
      EXPECT_GT(tick, last_tick) << i;
      skipped += tick - last_tick - 1;
    }
    last_tick = tick;
  }
  EXPECT_LE(skipped, 1U);
}

// A SIGALRM that the timer did not send, a plain kill or one that forges a
// timer's code, is counted and changes nothing else: the count follows the
// timer alone, which goes on.
TEST_F(Clock, CountsForeignAlarmsAndIgnoresThem) {
  const std::uint32_t before = tolvane::foreign_alarms();
  const std::uint32_t ticks = tolvane::rawclock();
  constexpr std::uint32_t KILLS = 300;
  for (std::uint32_t i = 0; i < KILLS; ++i) {
    ASSERT_EQ(kill(getpid(), SIGALRM), 0);
  }
  siginfo_t forged{};
  forged.si_signo = SIGALRM;
  forged.si_code = SI_TIMER;
  forged.si_value.sival_ptr = &forged;
  ASSERT_EQ(syscall(SYS_rt_sigqueueinfo, getpid(), SIGALRM, &forged), 0)
      << std::strerror(errno);
  EXPECT_EQ(tolvane::foreign_alarms() - before, KILLS + 1);
  EXPECT_LE(tolvane::rawclock() - ticks, 1U);
  const Sample later = sample();
  EXPECT_GE(later.ticks + 1, ticks_since(after_start, later.before));
}
#endif

}  // namespace
