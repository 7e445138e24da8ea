// SPDX-License-Identifier: MIT
#include <cerrno>
#include <cstdint>
#include <ctime>

#include "platform/tick_count.h"
#include "platform/ticks.h"

namespace tolvane {

// A clock that cannot be read stands still: the caller's count of pauses
// still ends its wait.
std::uint64_t monotonic_ns() {
  timespec now{};
  if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) {
    return 0;
  }
  return static_cast<std::uint64_t>(now.tv_sec) * NS_PER_SECOND +
         static_cast<std::uint64_t>(now.tv_nsec);
}

// A signal cuts the sleep short, and a flood of them would cut every
// pause to nothing: the rest is slept again.
void pause_a_millisecond() {
  timespec pause{0, 1000000};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

}  // namespace tolvane
