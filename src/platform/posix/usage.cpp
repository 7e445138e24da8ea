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
Usage usage() {
  timespec processor{};
  timespec now{};
  const bool known = clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &processor) == 0 &&
                     clock_gettime(CLOCK_MONOTONIC, &now) == 0;
  return {known ? seconds(processor) : std::numeric_limits<double>::quiet_NaN(),
          seconds(now)};
}

}  // namespace tolvane
