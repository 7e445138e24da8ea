// SPDX-License-Identifier: MIT
// Between the tick count, written once in tick_count.cpp, and each
// platform's timer, in the platform's own folder: what the timer supplies,
// and what it calls when it fires.
#pragma once

#include <cstdint>

#include "platform.h"

namespace tolvane {

// Supplied by the platform's timer.

// Creates the timer, with whatever thread or handler it needs, and sets its
// first expiry, due at once. Returns the first failed call, or no fault.
ClockFault start_timer();
// The fault to report when the start's first expiries have not come within
// FIRST_TICK_WAIT_NS, `fired` of them having come. A wait that timed out
// says ETIMEDOUT where it carries an errno value.
ClockFault first_tick_missing(std::uint32_t fired);
// What the start and a timer say of expiries that came before their time by
// the monotonic clock that the count follows.
inline constexpr char CLOCKS_DISAGREE[] =
    "the timer's signals came before their time: the timer's clock and the "
    "monotonic clock that this program reads disagree (is the time faked?)";
// How long the start waits for its first expiries.
extern const std::uint64_t FIRST_TICK_WAIT_NS;

// Supplied by the platform's monotonic clock.

// Nanoseconds on a clock that only moves forward, from any origin but the
// instant itself; 0 when the clock cannot be read, with errno set.
std::uint64_t monotonic_ns();
// Gives up the processor for a millisecond at least, however many signals
// cut its sleep short.
void pause_a_millisecond();

// Called by the timer.

// Sets the count to `ticks`, derived from the timer's own clock; the count
// keeps its low 32 bits.
void set_tick_count(std::uint64_t ticks);
// Says that the timer itself fired and set the count: the start's proof.
void timer_fired();
// Counts a SIGALRM that another process sent.
void count_foreign_alarm();

}  // namespace tolvane
