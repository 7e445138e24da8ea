// SPDX-License-Identifier: MIT
// The tick clock's timer on POSIX systems: a SIGALRM handler plays the
// timer interrupt, woken by a POSIX timer on CLOCK_MONOTONIC that is armed,
// each time, for the first instant of the next tick; an expiry that finds
// the old tick still current just arms the same boundary again.
//
// Every arm also sets an interval of one tick, which the handler's next arm
// replaces: should a signal be lost (a tracer that swallows it, an arm the
// system accepted but never made), the kernel fires again a tick later, so
// the count cannot freeze. Only the timer's own signals are ticks: a SIGALRM
// that another process sends carries no timer's mark, and is counted, for
// the run to tell, and otherwise ignored.
//
// An expiry comes at or after the boundary it was armed for, by the very
// clock that the handler reads, unless the two clocks disagree: a library
// that fakes this program's monotonic clock (faketime) cannot move the
// kernel's. Behind a clock faked into the past every expiry would come at
// once, and each arm again: the handler arms no boundary that has not yet
// begun by its own clock, and ends the run when expiries keep coming early.
//
// The start checks every call, stops the interval timer that the process
// may have inherited (setitimer and alarm survive exec, and nothing here
// uses them) and unblocks SIGALRM: a parent may have blocked it, and exec
// keeps the mask. A system that refuses setitimer (a sandbox may) leaves
// such a timer running: its signals are counted as another process's and
// told if they come during the run, so the run goes on.
#include <pthread.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <ctime>

#include "platform.h"
#include "platform/posix/due_time.h"
#include "platform/tick_count.h"
#include "platform/ticks.h"

namespace tolvane {

const std::uint64_t FIRST_TICK_WAIT_NS = 500000000;

namespace {

timespec start_time{};
timer_t timer{};
// The tick whose first instant the timer was last armed for: written before
// the arm, by the start and then by the handler alone.
std::uint64_t armed_tick = 0;
// Expiries in a row that came before their boundary, counted by the handler.
// A sound clock gives at most one: a signal that the previous arm's interval
// sent while the handler was held up for a tick before it armed again.
int early_in_a_row = 0;
constexpr int MOST_EARLY_IN_A_ROW = 3;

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
  armed_tick = tick;
  itimerspec due{};
  due.it_interval.tv_nsec = ONE_TICK_NS;
  due.it_value = due_time(start_time, tick_start(tick, NS_PER_SECOND));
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

// Expiries that keep coming before their time would leave the count frozen
// and the calibration polling it: end the run, with what a signal handler
// may call.
[[noreturn]] void clocks_disagree() {
  constexpr char says[] = "tolvane: the tick clock cannot run: ";
  [[maybe_unused]] const ssize_t written =
      write(STDERR_FILENO, says, sizeof says - 1) +
      write(STDERR_FILENO, CLOCKS_DISAGREE, sizeof CLOCKS_DISAGREE - 1) +
      write(STDERR_FILENO, "\n", 1);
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
    count_foreign_alarm();
    return;
  }
  const int saved_errno = errno;
  const std::uint64_t ticks =
      ticks_in(nanoseconds_since(start_time), NS_PER_SECOND);
  // Early: the arm stands, and a sound clock's expiry is still to come.
  if (ticks < armed_tick) {
    if (++early_in_a_row == MOST_EARLY_IN_A_ROW) {
      clocks_disagree();
    }
    errno = saved_errno;
    return;
  }
  early_in_a_row = 0;
  set_tick_count(ticks);
  timer_fired();
  if (arm(ticks + 1) != 0) {
    clock_stopped();
  }
  errno = saved_errno;
}

}  // namespace

// SA_RESTART keeps console writes from being cut short by the signal. The
// timer exists before the handler that arms it, and the handler before
// SIGALRM is unblocked, so that a signal the parent left pending cannot kill
// the program.
ClockFault start_timer() {
  const itimerval stopped{};
  setitimer(ITIMER_REAL, &stopped, nullptr);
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
  // Tick 0 began at the start, so this expiry is due at once.
  if (const int error = arm(0); error != 0) {
    return {"timer_settime", error};
  }
  return {nullptr, 0};
}

// The first expiry was due at once by the monotonic clock that this program
// reads, and each later one within a tick of the last. A timer that still
// has longer than a tick to run measures another monotonic clock: a library
// that fakes this program's clocks (faketime) moves the one but not the
// other. The line says which of the start's two signals did not come.
ClockFault first_tick_missing(std::uint32_t fired) {
  itimerspec left{};
  const bool disagree =
      timer_gettime(timer, &left) == 0 &&
      (left.it_value.tv_sec > 0 || left.it_value.tv_nsec > ONE_TICK_NS);
  if (fired == 0 && disagree) {
    return {"the timer's first signal did not arrive within 0.5 s: the "
            "timer's clock and the monotonic clock that this program reads "
            "disagree (is the time faked?)",
            0};
  }
  if (fired == 0) {
    return {"the timer's first signal did not arrive within 0.5 s", 0};
  }
  if (disagree) {
    return {"the timer's first signal came, but not its second within 0.5 s: "
            "the timer's clock and the monotonic clock that this program "
            "reads disagree (is the time faked?)",
            0};
  }
  return {"the timer's first signal came, but not its second within 0.5 s",
          0};
}

}  // namespace tolvane
