// SPDX-License-Identifier: MIT
// Linked in front of the real clock's system calls (with -Wl,--wrap=) to make
// the program that it is linked into meet a clock that cannot run. The
// environment variable TOLVANE_REFUSE names the call that fails, with EPERM
// (EINVAL for timer_settime), as a seccomp filter or a shim would make it;
// "name@N" fails it from its Nth call on. "cputime" refuses only the clock of
// the process's processor time. "signal" keeps every call working but
// leaves the timer as it was, unarmed at first, so that no signal ever
// arrives ("signal@N": an arm that the system accepted but never made).
// "late:MS" moves the first arm MS milliseconds later; "slow-cputime:MS"
// makes each read of the processor-time clock take MS milliseconds longer,
// asleep, and "slow-sigaction:MS" the handler's set-up, as a stop there
// would. "ahead:MS" puts the monotonic clock that the program reads MS
// milliseconds ahead of the kernel's, which its timer follows, as a library
// that fakes the time does. "interrupted-sleep" cuts every sleep short after
// 20 microseconds, as a flood of signals does.
#include <pthread.h>
#include <sys/time.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <string>

#include "time_symbols.h"

namespace {

// The rule, read once, at the first wrapped call, which comes before the
// signal handler exists: the wrappers that the handler calls only compare.
struct Rule {
  std::string name;  // the call refused, "signal", "cputime", "late", ...
  int from = 1;      // the first call refused
  long delay_ns = 0;
};

const Rule &rule() {
  static const Rule parsed = [] {
    Rule r;
    const char *refuse = std::getenv("TOLVANE_REFUSE");
    const std::string text = refuse == nullptr ? "" : refuse;
    const std::size_t at = text.find('@');
    const std::size_t colon = text.find(':');
    r.name = text.substr(0, std::min(at, colon));
    if (at != std::string::npos) {
      r.from = std::stoi(text.substr(at + 1));
    }
    if (colon != std::string::npos) {
      r.delay_ns = std::stol(text.substr(colon + 1)) * 1000000;
    }
    return r;
  }();
  return parsed;
}

// Only the named call is counted: one rule a run.
bool refused(const char *call) {
  static int calls = 0;
  if (rule().name != call) {
    return false;
  }
  ++calls;
  return calls >= rule().from;
}

}  // namespace

extern "C" {

int __real_timer_create(clockid_t clock, sigevent *event, timer_t *timer);
int TOLVANE_REAL(TOLVANE_TIMER_SETTIME)(timer_t timer, int flags,
                                        const itimerspec *value,
                                        itimerspec *old);
int __real_sigaction(int signal, const struct sigaction *action,
                     struct sigaction *old);
int __real_pthread_sigmask(int how, const sigset_t *set, sigset_t *old);
int TOLVANE_REAL(TOLVANE_CLOCK_GETTIME)(clockid_t clock, timespec *time);
int TOLVANE_REAL(TOLVANE_SETITIMER)(int which, const itimerval *value,
                                    itimerval *old);
int TOLVANE_REAL(TOLVANE_NANOSLEEP)(const timespec *pause, timespec *left);

int __wrap_timer_create(clockid_t clock, sigevent *event, timer_t *timer) {
  if (refused("timer_create")) {
    errno = EPERM;
    return -1;
  }
  return __real_timer_create(clock, event, timer);
}

int TOLVANE_WRAPPER(TOLVANE_TIMER_SETTIME)(timer_t timer, int flags,
                                           const itimerspec *value,
                                           itimerspec *old) {
  if (refused("timer_settime")) {
    errno = EINVAL;
    return -1;
  }
  if (refused("signal")) {
    return 0;
  }
  static bool first = true;
  if (first && rule().name == "late") {
    first = false;
    itimerspec later = *value;
    later.it_value.tv_nsec += rule().delay_ns;
    later.it_value.tv_sec += later.it_value.tv_nsec / 1000000000;
    later.it_value.tv_nsec %= 1000000000;
    return TOLVANE_REAL(TOLVANE_TIMER_SETTIME)(timer, flags, &later, old);
  }
  first = false;
  return TOLVANE_REAL(TOLVANE_TIMER_SETTIME)(timer, flags, value, old);
}

int TOLVANE_WRAPPER(TOLVANE_CLOCK_GETTIME)(clockid_t clock, timespec *time) {
  if (clock == CLOCK_PROCESS_CPUTIME_ID && rule().name == "cputime") {
    errno = EPERM;
    return -1;
  }
  if (clock == CLOCK_PROCESS_CPUTIME_ID && rule().name == "slow-cputime") {
    // The tick clock's signals cut a sleep short: the rest is slept too.
    timespec pause{rule().delay_ns / 1000000000, rule().delay_ns % 1000000000};
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
  }
  const int read = TOLVANE_REAL(TOLVANE_CLOCK_GETTIME)(clock, time);
  if (read == 0 && clock == CLOCK_MONOTONIC && rule().name == "ahead") {
    time->tv_nsec += rule().delay_ns;
    time->tv_sec += time->tv_nsec / 1000000000;
    time->tv_nsec %= 1000000000;
  }
  return read;
}

int TOLVANE_WRAPPER(TOLVANE_SETITIMER)(int which, const itimerval *value,
                                       itimerval *old) {
  if (refused("setitimer")) {
    errno = EPERM;
    return -1;
  }
  return TOLVANE_REAL(TOLVANE_SETITIMER)(which, value, old);
}

int TOLVANE_WRAPPER(TOLVANE_NANOSLEEP)(const timespec *pause,
                                       timespec *left) {
  constexpr long long CUT_AFTER_NS = 20000;
  const long long asked =
      static_cast<long long>(pause->tv_sec) * 1000000000 + pause->tv_nsec;
  if (rule().name != "interrupted-sleep" || asked <= CUT_AFTER_NS) {
    return TOLVANE_REAL(TOLVANE_NANOSLEEP)(pause, left);
  }
  const timespec cut{0, static_cast<long>(CUT_AFTER_NS)};
  TOLVANE_REAL(TOLVANE_NANOSLEEP)(&cut, nullptr);
  if (left != nullptr) {
    const long long rest = asked - CUT_AFTER_NS;
    left->tv_sec = static_cast<time_t>(rest / 1000000000);
    left->tv_nsec = static_cast<long>(rest % 1000000000);
  }
  errno = EINTR;
  return -1;
}

int __wrap_sigaction(int signal, const struct sigaction *action,
                     struct sigaction *old) {
  if (refused("sigaction")) {
    errno = EPERM;
    return -1;
  }
  if (rule().name == "slow-sigaction") {
    timespec pause{rule().delay_ns / 1000000000, rule().delay_ns % 1000000000};
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
  }
  return __real_sigaction(signal, action, old);
}

int __wrap_pthread_sigmask(int how, const sigset_t *set, sigset_t *old) {
  if (refused("pthread_sigmask")) {
    return EPERM;
  }
  return __real_pthread_sigmask(how, set, old);
}

}  // extern "C"
