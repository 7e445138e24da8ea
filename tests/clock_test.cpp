// SPDX-License-Identifier: MIT
// The real tick clock: it starts at 0 when the program starts, once, and
// follows the PC timer's 1193182 / 65536 ticks a second, each tick visible
// from its first instant and never before it. The bounds below hold however
// late the test itself is scheduled, so that a busy machine cannot fail them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform.h"
#include "platform/tick_count.h"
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
std::uint32_t count_at_start = 0;
tolvane::ClockFault first_start{"not started", 0};
#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
std::size_t arms_at_start = 0;
#endif

class ClockStart : public ::testing::Environment {
 public:
  void SetUp() override {
    before_start = steady_clock::now();
    first_start = tolvane::start_clock();
    count_at_start = tolvane::rawclock();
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

// Polled without pause, the count steps by one at each tick edge. A step
// is judged only between two readings that the steady clock puts less than
// a millisecond apart, at most one edge between them: a test taken off the
// processor across an edge sees several, rightly, and that pair is not
// judged. It polls until twelve edges were judged.
TEST_F(Clock, StepsOneTickAtATime) {
  constexpr auto CLOSE = std::chrono::milliseconds(1);
  const auto give_up = steady_clock::now() + std::chrono::seconds(60);
  Sample last = sample();
  int judged = 0;
  while (judged < 12 && last.after < give_up) {
    const Sample now = sample();
    if (now.ticks != last.ticks && now.after - last.before < CLOSE) {
      EXPECT_EQ(now.ticks - last.ticks, 1U) << judged;
      ++judged;
    }
    last = now;
  }
  EXPECT_EQ(judged, 12);
}

// The start's proof: the timer's first expiry, due at once, and the next,
// due a tick later, have set the count. A wait that times out says so by
// its errno value alike everywhere, where it carries one; a sound timer,
// never more than a tick from its next expiry, is not blamed on faked time.
TEST_F(Clock, ProvesItselfByTwoExpiries) {
  EXPECT_GE(count_at_start, 1U);
  for (const std::uint32_t fired : {0U, 1U}) {
    const tolvane::ClockFault timed_out = tolvane::first_tick_missing(fired);
    EXPECT_TRUE(timed_out.error == 0 || timed_out.error == ETIMEDOUT)
        << timed_out.what << ": " << timed_out.error;
    EXPECT_EQ(std::string(timed_out.what).find("faked"), std::string::npos)
        << timed_out.what;
  }
}

#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
// The timer is armed for each tick's first instant, as an absolute time on
// the monotonic clock (a relative wait would start late by the time it took
// to compute it), with an interval of one tick that fires again should the
// handler not arm it: its first arm is due at once, at the start, each later
// one for a later tick than the last, and never for one past the next
// boundary after the arm itself (however late the handler ran, it arms the
// tick after the one that it found).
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
  const std::uint64_t one_tick = tolvane::tick_start(1, tolvane::NS_PER_SECOND);
  std::uint64_t last_tick = 0;
  // By the time the start returned, its two expiries had reached the
  // handler, which armed the tick after each.
  EXPECT_GE(arms_at_start, 3U);
  for (std::size_t i = 0; i < arms.size(); ++i) {
    EXPECT_EQ(arms[i].flags, TIMER_ABSTIME) << i;
    EXPECT_EQ(arms[i].value.it_interval.tv_sec, 0) << i;
    EXPECT_EQ(arms[i].value.it_interval.tv_nsec, 54925402) << i;
    const std::uint64_t due = ns(arms[i].value.it_value) - start;
    const std::uint64_t tick = tolvane::ticks_in(due, tolvane::NS_PER_SECOND);
    EXPECT_EQ(due, tolvane::tick_start(tick, tolvane::NS_PER_SECOND)) << i;
    EXPECT_LE(ns(arms[i].value.it_value), ns(arms[i].at) + one_tick) << i;
    if (i > 0) {
      EXPECT_GT(tick, last_tick) << i;
    }
    last_tick = tick;
  }
}

// A SIGALRM that the timer did not send, a plain kill or one that forges a
// timer's code, is counted and changes nothing else: the count follows the
// timer alone, which goes on. A kill sent while the timer's own signal is
// pending merges into it, so a kill is judged, exactly, only when no tick
// came across it; the count is bounded by the steady clock around it all.
TEST_F(Clock, CountsForeignAlarmsAndIgnoresThem) {
  const Sample first = sample();
  constexpr std::uint32_t KILLS = 300;
  std::uint32_t judged = 0;
  for (std::uint32_t i = 0; i < KILLS; ++i) {
    const std::uint32_t counted = tolvane::foreign_alarms();
    const std::uint32_t ticks = tolvane::rawclock();
    ASSERT_EQ(kill(getpid(), SIGALRM), 0);
    if (tolvane::rawclock() == ticks) {
      EXPECT_EQ(tolvane::foreign_alarms() - counted, 1U) << i;
      ++judged;
    }
  }
  EXPECT_GE(judged, KILLS / 2);
  const std::uint32_t counted = tolvane::foreign_alarms();
  const std::uint32_t ticks_before_forged = tolvane::rawclock();
  siginfo_t forged{};
  forged.si_signo = SIGALRM;
  forged.si_code = SI_TIMER;
  forged.si_value.sival_ptr = &forged;
  ASSERT_EQ(syscall(SYS_rt_sigqueueinfo, getpid(), SIGALRM, &forged), 0)
      << std::strerror(errno);
  if (tolvane::rawclock() == ticks_before_forged) {
    EXPECT_EQ(tolvane::foreign_alarms() - counted, 1U);
  }
  // At most a tick behind at the first reading, never ahead at the last.
  const Sample later = sample();
  EXPECT_LE(later.ticks - first.ticks,
            ticks_since(first.before, later.after) + 2);
  EXPECT_GE(later.ticks + 1, ticks_since(after_start, later.before));
}
#endif

}  // namespace
