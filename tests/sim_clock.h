// SPDX-License-Identifier: MIT
// A simulated tick clock that replaces the real one in the tests: rawclock()
// returns the scripted readings in order and repeats the last one; the
// clock's start and the readings of the processor time are scripted too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform.h"

namespace sim {

void script(std::vector<std::uint32_t> readings);
std::size_t reads();

// A reading returned `times` times in a row: a calibration of millions of
// rounds takes two of them, not millions of readings.
struct Repeated {
  std::uint32_t ticks;
  std::size_t times;
};
void script_repeated(std::vector<Repeated> readings);

// The readings of a calibration that counts `rounds` from `start`: the first
// reading and rounds - 1 more at `start`, then one 92 ticks later.
std::vector<std::uint32_t> calibration(std::uint32_t start,
                                       std::size_t rounds);

// What the next start_clock() returns; no fault by default.
void script_start(tolvane::ClockFault fault);

// What time_stamps() returns, in order, repeating the last. By default a
// processor fully used and a monotonic clock that agrees with the scripted
// ticks: time_stamps() is read in pairs, a phase's start before its first clock
// reading and its end after its last, so the first of a pair reads the
// time of the reading to come and the second that of the last one.
void script_time_stamps(std::vector<tolvane::TimeStamps> readings);

// For each time_stamps() since the script began, how many clock readings had
// been made before it.
std::vector<std::size_t> time_stamps_read_after();

// What foreign_alarms() returns, in order, repeating the last; 0 by default.
void script_foreign_alarms(std::vector<std::uint32_t> counts);

}  // namespace sim
