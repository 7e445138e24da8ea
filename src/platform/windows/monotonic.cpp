// SPDX-License-Identifier: MIT
#include <windows.h>

#include <cstdint>

#include "platform/tick_count.h"

namespace tolvane {

// Milliseconds since boot scaled up, advancing in 10 to 16 ms steps.
std::uint64_t monotonic_ns() { return GetTickCount64() * 1000000; }

// Can last a whole system timer period.
void pause_a_millisecond() { Sleep(1); }

}  // namespace tolvane
