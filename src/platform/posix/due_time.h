// SPDX-License-Identifier: MIT
// The absolute expiry of the POSIX timer: an offset from the clock's start,
// in nanoseconds, added to the start's timespec, the nanoseconds carried
// into the seconds from exactly 10^9 on.
#pragma once

#include <cstdint>
#include <ctime>

#include "platform/ticks.h"

namespace tolvane {

inline timespec due_time(const timespec &start, std::uint64_t offset_ns) {
  timespec due{};
  due.tv_sec = start.tv_sec + static_cast<time_t>(offset_ns / NS_PER_SECOND);
  due.tv_nsec = start.tv_nsec + static_cast<long>(offset_ns % NS_PER_SECOND);
  if (due.tv_nsec >= static_cast<long>(NS_PER_SECOND)) {
    due.tv_nsec -= static_cast<long>(NS_PER_SECOND);
    ++due.tv_sec;
  }
  return due;
}

}  // namespace tolvane
