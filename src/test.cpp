// SPDX-License-Identifier: MIT
#include "kernels.h"
#include "platform.h"

namespace tolvane {

// Counts increment-and-read rounds from the first clock reading to the first
// reading at least 92 ticks after it: the speed of polling the clock. The
// difference is taken modulo 2^32, so a count that wraps past 2^32 - 1 still
// measures right. The count is 64 bits wide: today's machines do billions of
// rounds in the span.
std::int64_t test() {
  std::int64_t count = 0;
  const std::uint32_t start = rawclock();
  std::uint32_t now = 0;
  do {
    ++count;
    now = rawclock();
  } while (static_cast<std::uint32_t>(now - start) < CALIBRATION_TICKS);
  return count;
}

}  // namespace tolvane
