// SPDX-License-Identifier: MIT
#include <windows.h>

#include <cstdint>
#include <limits>

#include "platform.h"

namespace tolvane {

namespace {

double seconds(const FILETIME &time) {
  // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined;
  // high 1, low 0 gives 4294967296 units, about 429.5 s.
  const std::uint64_t hundred_ns =
      (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) |
      time.dwLowDateTime;
  return static_cast<double>(hundred_ns) * 1e-7;
}

}  // namespace

// The process's processor time counts every thread, user and kernel time;
// the elapsed time is the performance counter's.
TimeStamps time_stamps(Boundary boundary) {
  FILETIME created{};
  FILETIME exited{};
  FILETIME kernel{};
  FILETIME user{};
  LARGE_INTEGER rate{};
  LARGE_INTEGER now{};
  constexpr double unknown = std::numeric_limits<double>::quiet_NaN();
  bool now_known = false;
  // Closing reads the counter before the processor time, opening after it, so the elapsed span
  // lies inside the processor span and leaves out both GetProcessTimes calls.
  if (boundary == Boundary::closing) {
    now_known = QueryPerformanceFrequency(&rate) != 0 &&
                QueryPerformanceCounter(&now) != 0;
  }
  const bool processor_known =
      GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel,
                      &user) != 0;
  if (boundary == Boundary::opening) {
    now_known = QueryPerformanceFrequency(&rate) != 0 &&
                QueryPerformanceCounter(&now) != 0;
  }
  // Each clock fails on its own: NaN in one field leaves the other usable.
  return {processor_known ? seconds(kernel) + seconds(user) : unknown,
          now_known ? static_cast<double>(now.QuadPart) /
                          static_cast<double>(rate.QuadPart)
                    : unknown};
}

// Constant, whatever a single call does: a failed GetProcessTimes shows only as NaN in its stamp.
bool keeps_processor_time() { return true; }

}  // namespace tolvane
