// SPDX-License-Identifier: MIT
// What the benchmark needs from the machine it runs on: the tick clock and
// the processor time the process gets, the console, the floating-point
// reset and the runtime's pseudo-random generator.
#pragma once

#include <cstdint>

namespace tolvane {

// Why the tick clock cannot run: the operation that failed and its errno
// value, or a whole sentence and 0. `what` is null when the clock runs.
struct ClockFault {
  const char *what;
  int error;
};

// Starts the tick count at 0 and proves that it advances: when it returns
// without a fault, the timer has fired once and reached the code that
// updates the count. Later calls return the first call's outcome.
ClockFault start_clock();

// PC timer ticks since the clock started: 1193182/65536 (about 18.2) a
// second, 32 bits wide, wrapping past 2^32 - 1. One plain read; callers take
// differences modulo 2^32.
std::uint32_t rawclock();

// The SIGALRM signals that did not come from the tick clock's own timer:
// another process's, counted and otherwise ignored. Always 0 where the clock
// takes no signals.
std::uint32_t foreign_alarms();

// The processor time the process has had and the time on the monotonic
// clock that the tick count follows, in seconds, read together at the
// boundaries of a phase. Either is NaN where the system cannot tell.
struct TimeStamps {
  double processor_seconds;
  double elapsed_seconds;
};
// Which boundary of a phase the time stamps are read at: the monotonic time
// is read on the side of the tick count's reading, the processor time beyond
// it, so that neither a slow read of the processor time nor a wait for the
// processor there lies between the two readings that the tick check
// compares.
enum class Boundary { opening, closing };
TimeStamps time_stamps(Boundary boundary);

// Whether the system keeps a process's processor time at all. A WebAssembly
// host keeps none: there no run can be checked for disturbance, and a run
// need not say so each time, as it does where the system refused the clock.
bool keeps_processor_time();

// Writes a text on standard output, or standard error, at once and whole,
// waiting while a pipe that another process made non-blocking is full, as a
// blocking write would. False when the write failed, with errno set.
bool write_output(const char *text);
bool write_error(const char *text);

// Whether standard error is a terminal on which the report, which ends
// without a line feed, may have left the cursor mid-line: standard output is
// that terminal, or may lead to it (a pipe to `cat` or `tee`).
bool report_may_end_on_the_error_terminal();

// Brings an engine that compiles the program in tiers (WebAssembly) to its
// optimized code before the run, with untimed passes through the timed
// loop's own code; nothing of the run changes. Native code needs none.
void warm_up_engine();

// Returns the floating-point exception flags as they were and clears them.
unsigned int _clear87();
// Restores the default floating-point environment: round to nearest, every
// exception masked, flags clear.
void _fpreset();

// The runtime's 64-bit linear congruential generator.
void srand(std::uint32_t seed);
int rand();

}  // namespace tolvane
