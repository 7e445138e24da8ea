// SPDX-License-Identifier: MIT
#include <ctime>
#include <limits>

#include "platform.h"

namespace tolvane {

namespace {

double seconds(const timespec &time) {
  return static_cast<double>(time.tv_sec) +
         static_cast<double>(time.tv_nsec) * 1e-9;
}

}  // namespace

// The process's processor time counts every thread, user and system time.
// A system may refuse the processor-time clock (a seccomp filter does).
TimeStamps time_stamps(Boundary boundary) {
  constexpr double unknown = std::numeric_limits<double>::quiet_NaN();
  timespec processor{};
  timespec now{};
  bool now_known = false;
  if (boundary == Boundary::closing) {
    now_known = clock_gettime(CLOCK_MONOTONIC, &now) == 0;
  }
  const bool processor_known =
      clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &processor) == 0;
  if (boundary == Boundary::opening) {
    now_known = clock_gettime(CLOCK_MONOTONIC, &now) == 0;
  }
  return {processor_known ? seconds(processor) : unknown,
          now_known ? seconds(now) : unknown};
}

// emscripten has no clock of a process's processor time.
bool keeps_processor_time() {
#ifdef __EMSCRIPTEN__
  return false;
#else
  return true;
#endif
}

}  // namespace tolvane
