// SPDX-License-Identifier: MIT
// Linked in front of the real clock's system calls (with -Wl,--wrap=) to make
// the program that it is linked into meet a clock that cannot run. The
// environment variable TOLVANE_REFUSE names the call that fails, with EPERM
// (EINVAL for timer_settime), as a seccomp filter or a shim would make it;
// "name@N" fails it from its Nth call on. "signal" keeps every call working
// but leaves the timer unarmed, so that no signal ever arrives.
#include <pthread.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// Only the named call is counted: one rule a run.
bool refused(const char *call) {
  static int calls = 0;
  const char *refuse = std::getenv("TOLVANE_REFUSE");
  if (refuse == nullptr) {
    return false;
  }
  const std::string rule = refuse;
  const std::size_t at = rule.find('@');
  if (rule.substr(0, at) != call) {
    return false;
  }
  ++calls;
  return at == std::string::npos || calls >= std::stoi(rule.substr(at + 1));
}

}  // namespace

extern "C" {

int __real_timer_create(clockid_t clock, sigevent *event, timer_t *timer);
int __real_timer_settime(timer_t timer, int flags, const itimerspec *value,
                         itimerspec *old);
int __real_sigaction(int signal, const struct sigaction *action,
                     struct sigaction *old);
int __real_pthread_sigmask(int how, const sigset_t *set, sigset_t *old);

int __wrap_timer_create(clockid_t clock, sigevent *event, timer_t *timer) {
  if (refused("timer_create")) {
    errno = EPERM;
    return -1;
  }
  return __real_timer_create(clock, event, timer);
}

int __wrap_timer_settime(timer_t timer, int flags, const itimerspec *value,
                         itimerspec *old) {
  if (refused("timer_settime")) {
    errno = EINVAL;
    return -1;
  }
  if (refused("signal")) {
    return 0;
  }
  return __real_timer_settime(timer, flags, value, old);
}

int __wrap_sigaction(int signal, const struct sigaction *action,
                     struct sigaction *old) {
  if (refused("sigaction")) {
    errno = EPERM;
    return -1;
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
