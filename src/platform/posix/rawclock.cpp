// The PC timer's tick count on POSIX systems. The BIOS kept a 32-bit count in
// memory that the timer interrupt advanced behind the program's back; here a
// SIGALRM handler plays the interrupt, every millisecond. It derives the count
// from CLOCK_MONOTONIC rather than adding one, so a late or merged signal
// loses no tick, the count never drifts, and neither changes of the wall clock
// nor midnight restart it. Reading it stays one plain load.
#include <sys/time.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <ctime>

#include "platform.h"
#include "platform/ticks.h"

namespace tolvane {

namespace {

constexpr suseconds_t REFRESH_MICROSECONDS = 1000;

std::atomic<std::uint32_t> tick_count{0};
static_assert(std::atomic<std::uint32_t>::is_always_lock_free);
timespec start_time{};

std::uint32_t ticks_since_start() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const auto elapsed_ns =
      static_cast<std::uint64_t>(now.tv_sec - start_time.tv_sec) *
          NS_PER_SECOND +
      static_cast<std::uint64_t>(now.tv_nsec) -
      static_cast<std::uint64_t>(start_time.tv_nsec);
  return static_cast<std::uint32_t>(ticks_in(elapsed_ns, NS_PER_SECOND));
}

void on_timer(int /*signal*/) {
  const int saved_errno = errno;
  tick_count.store(ticks_since_start(), std::memory_order_relaxed);
  errno = saved_errno;
}

// Starts the count at 0 before main runs. SA_RESTART keeps console writes
// from being cut short by the signal.
struct TickSource {
  TickSource() {
    clock_gettime(CLOCK_MONOTONIC, &start_time);
    struct sigaction action {};
    action.sa_handler = on_timer;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGALRM, &action, nullptr);
    itimerval period{};
    period.it_interval.tv_usec = REFRESH_MICROSECONDS;
    period.it_value.tv_usec = REFRESH_MICROSECONDS;
    setitimer(ITIMER_REAL, &period, nullptr);
  }
};

const TickSource tick_source;

}  // namespace

std::uint32_t rawclock() { return tick_count.load(std::memory_order_relaxed); }

}  // namespace tolvane
