// SPDX-License-Identifier: MIT
// The wrapper runs in the clock's signal handler, so it only stores into a
// fixed array and publishes the count.
#include "timer_arms.h"

#include <atomic>

#include "time_symbols.h"

namespace {

constexpr std::size_t MOST = 4096;
timer_arms::Arm arms[MOST];
std::atomic<std::size_t> recorded_arms{0};

}  // namespace

extern "C" {

int TOLVANE_REAL(TOLVANE_TIMER_SETTIME)(timer_t timer, int flags,
                                        const itimerspec *value,
                                        itimerspec *old);

int TOLVANE_WRAPPER(TOLVANE_TIMER_SETTIME)(timer_t timer, int flags,
                                           const itimerspec *value,
                                           itimerspec *old) {
  const std::size_t at = recorded_arms.load(std::memory_order_relaxed);
  if (at < MOST) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    arms[at] = {flags, *value, now};
    recorded_arms.store(at + 1, std::memory_order_release);
  }
  return TOLVANE_REAL(TOLVANE_TIMER_SETTIME)(timer, flags, value, old);
}

}  // extern "C"

namespace timer_arms {

std::vector<Arm> recorded() {
  const std::size_t n = recorded_arms.load(std::memory_order_acquire);
  return {arms, arms + n};
}

std::size_t count() { return recorded_arms.load(std::memory_order_acquire); }

}  // namespace timer_arms
