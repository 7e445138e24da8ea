// SPDX-License-Identifier: MIT
// The PC timer's tick count on POSIX systems. The BIOS kept a 32-bit count in
// memory that the timer interrupt advanced behind the program's back; here a
// SIGALRM handler plays the interrupt, woken once a tick by a POSIX timer on
// CLOCK_MONOTONIC that is armed, each time, for the first instant of the next
// tick. The handler derives the count from the monotonic clock rather than
// adding one, so a late or merged signal loses no tick, the count never
// drifts, and neither changes of the wall clock nor midnight restart it; an
// expiry that finds the old tick still current just arms the same boundary
// again. Reading the count stays one plain load.
//
// Every arm also sets an interval of one tick, which the handler's next arm
// replaces: should a signal be lost (a tracer that swallows it, an arm the
// system accepted but never made), the kernel fires again a tick later, so
// the count cannot freeze. Only the timer's own signals are ticks: a SIGALRM
// that another process sends carries no timer's mark, and is counted, for
// the run to tell, and otherwise ignored.
//
// The start checks every call, unblocks SIGALRM (a parent may have blocked
// it, and exec keeps the mask) and waits for the first expiry, so that a
// clock that cannot run is reported instead of leaving the calibration
// polling a count that never moves.
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <ctime>

#include "platform.h"
#include "platform/ticks.h"

namespace tolvane {

namespace {

// How long the start waits for the timer's first signal, which is due at
// once, by the monotonic clock; and, should that clock stand still (a faked
// one can), by the number of 1 ms pauses, which take at least that long.
constexpr long PROOF_WAIT_NS = 500000000;
constexpr long POLL_NS = 1000000;
constexpr int MOST_POLLS = 2 * PROOF_WAIT_NS / POLL_NS;

std::atomic<std::uint32_t> tick_count{0};
#if defined(__arm__) && __ARM_ARCH < 6
// ARM before v6 has no exclusive loads and stores, so the compiler can only
// say "sometimes" of a word: its read-modify-write calls the kernel's helper,
// which Linux keeps lock-free. The clock's atomics only load and store, each
// one word access; and any call that needed libatomic's locks would fail to
// link, as the program does not link libatomic.
static_assert(ATOMIC_INT_LOCK_FREE == 1);
#else
static_assert(std::atomic<std::uint32_t>::is_always_lock_free);
#endif
// A word, not a bool: a byte-wide atomic is not lock-free everywhere (64-bit
// RISC-V with GCC 12), and the handler may touch only lock-free atomics.
std::atomic<std::uint32_t> signal_seen{0};
// Written only by the handler, which SIGALRM does not interrupt: a load and a
// store, no read-modify-write, which not every processor has lock-free.
std::atomic<std::uint32_t> foreign_signals{0};
timespec start_time{};
timer_t timer{};

std::uint64_t nanoseconds_since(const timespec &from) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec - from.tv_sec) * NS_PER_SECOND +
         static_cast<std::uint64_t>(now.tv_nsec) -
         static_cast<std::uint64_t>(from.tv_nsec);
}

// The backstop interval: a tick, rounded up to whole nanoseconds, so that a
// backstop expiry never falls before its tick's first instant.
constexpr long ONE_TICK_NS = static_cast<long>(tick_start(1, NS_PER_SECOND));
static_assert(ONE_TICK_NS < static_cast<long>(NS_PER_SECOND));

// Arms the timer for the first instant at which `tick` ticks have passed,
// and every tick after it unless armed again. Returns 0 or the errno value
// of the failure.
int arm(std::uint64_t tick) {
  const std::uint64_t offset = tick_start(tick, NS_PER_SECOND);
  itimerspec due{};
  due.it_interval.tv_nsec = ONE_TICK_NS;
  due.it_value.tv_sec =
      start_time.tv_sec + static_cast<time_t>(offset / NS_PER_SECOND);
  due.it_value.tv_nsec =
      start_time.tv_nsec + static_cast<long>(offset % NS_PER_SECOND);
  if (due.it_value.tv_nsec >= static_cast<long>(NS_PER_SECOND)) {
    due.it_value.tv_nsec -= static_cast<long>(NS_PER_SECOND);
    ++due.it_value.tv_sec;
  }
  return timer_settime(timer, TIMER_ABSTIME, &due, nullptr) == 0 ? 0 : errno;
}

// A timer that refuses to be armed again would stop the count, and the
// calibration would poll it for ever: end the run instead, with what a
// signal handler may call.
[[noreturn]] void clock_stopped() {
  constexpr char message[] =
      "tolvane: the tick clock stopped: timer_settime failed\n";
  [[maybe_unused]] const ssize_t written =
      write(STDERR_FILENO, message, sizeof message - 1);
  _exit(1);
}

// On 32-bit x86 the compiler assumes a stack aligned to 16 bytes for its SSE
// spills, but a signal frame is not always so (qemu's user-mode emulation
// builds them aligned to 4): the handler realigns it.
#if defined(__i386__)
#define TOLVANE_REALIGNS_STACK __attribute__((force_align_arg_pointer))
#else
#define TOLVANE_REALIGNS_STACK
#endif

// The timer's signals carry its own address, which no other sender knows,
// and a code that says no process sent them. The code is not compared with
// SI_TIMER itself: MIPS numbers it apart (-3, not -2), and qemu's user-mode
// emulation passes on the host's number.
bool from_the_timer(const siginfo_t *info) {
  const bool sent_by_a_process = info->si_code == SI_USER ||
                                 info->si_code == SI_QUEUE ||
                                 info->si_code == SI_TKILL;
  return !sent_by_a_process && info->si_value.sival_ptr == &timer;
}

TOLVANE_REALIGNS_STACK void on_alarm(int /*signal*/, siginfo_t *info,
                                     void * /*context*/) {
  if (!from_the_timer(info)) {
    foreign_signals.store(foreign_signals.load(std::memory_order_relaxed) + 1,
                          std::memory_order_relaxed);
    return;
  }
  const int saved_errno = errno;
  const std::uint64_t ticks =
      ticks_in(nanoseconds_since(start_time), NS_PER_SECOND);
  tick_count.store(static_cast<std::uint32_t>(ticks),
                   std::memory_order_relaxed);
  signal_seen.store(1, std::memory_order_relaxed);
  if (arm(ticks + 1) != 0) {
    clock_stopped();
  }
  errno = saved_errno;
}

// The first expiry was due at once by the monotonic clock that this program
// reads. A timer that still has long to run measures another monotonic
// clock: a library that fakes this program's clocks (faketime) moves the
// one but not the other.
ClockFault first_signal_missing() {
  itimerspec left{};
  if (timer_gettime(timer, &left) == 0 && left.it_value.tv_sec > 0) {
    return {"the timer's first signal did not arrive within 0.5 s: the "
            "timer's clock and the monotonic clock that this program reads "
            "disagree (is the time faked?)",
            0};
  }
  return {"the timer's first signal did not arrive within 0.5 s", 0};
}

// SA_RESTART keeps console writes from being cut short by the signal. The
// timer exists before the handler that arms it, and the handler before
// SIGALRM is unblocked, so that a signal the parent left pending cannot kill
// the program; what it did is forgotten before the first expiry is awaited.
ClockFault start() {
  if (clock_gettime(CLOCK_MONOTONIC, &start_time) != 0) {
    return {"clock_gettime", errno};
  }
  sigevent event{};
  event.sigev_notify = SIGEV_SIGNAL;
  event.sigev_signo = SIGALRM;
  event.sigev_value.sival_ptr = &timer;
  if (timer_create(CLOCK_MONOTONIC, &event, &timer) != 0) {
    return {"timer_create", errno};
  }
  struct sigaction action {};
  action.sa_sigaction = on_alarm;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  if (sigaction(SIGALRM, &action, nullptr) != 0) {
    return {"sigaction", errno};
  }
  sigset_t alarm{};
  sigemptyset(&alarm);
  sigaddset(&alarm, SIGALRM);
  if (const int error = pthread_sigmask(SIG_UNBLOCK, &alarm, nullptr);
      error != 0) {
    return {"pthread_sigmask", error};
  }
  signal_seen.store(0, std::memory_order_relaxed);
  // Tick 0 began at the start, so this expiry is due at once.
  if (const int error = arm(0); error != 0) {
    return {"timer_settime", error};
  }
  timespec waited{};
  if (clock_gettime(CLOCK_MONOTONIC, &waited) != 0) {
    return {"clock_gettime", errno};
  }
  for (int polls = 0; signal_seen.load(std::memory_order_relaxed) == 0;
       ++polls) {
    if (nanoseconds_since(waited) > PROOF_WAIT_NS || polls == MOST_POLLS) {
      return first_signal_missing();
    }
    const timespec pause{0, POLL_NS};
    nanosleep(&pause, nullptr);
  }
  return {nullptr, 0};
}

}  // namespace

ClockFault start_clock() {
  static const ClockFault fault = start();
  return fault;
}

std::uint32_t rawclock() { return tick_count.load(std::memory_order_relaxed); }

std::uint32_t foreign_alarms() {
  return foreign_signals.load(std::memory_order_relaxed);
}

}  // namespace tolvane
