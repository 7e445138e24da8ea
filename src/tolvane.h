// SPDX-License-Identifier: MIT
// The benchmark driver: the whole run, the pass that it times, and the steps
// of the run that the index's own measurement repeats around a steady clock.
#pragma once

#include <cstdint>

#include "platform.h"

namespace tolvane {

// Starts the clock, announces, calibrates, times the passes and prints the
// index. Returns the exit status: 0 once the report is written, 1 when the
// clock cannot run or standard output fails, 2 when the report was written
// but a warning of what disturbed it could not be.
int run();

// A draw of the generator as an input in [0, 1], rounded to single
// precision: the 64 largest draws give exactly 1.
float input(int draw);

// One benchmark pass over the workspace: 25, 25, 49, 49 and 7x7 floats.
void pass(float *coarse, float *coarse_sorted, float *fine, float *fine_sorted,
          float *mat);

// The passes that a calibration count buys: one per 7000 rounds.
std::int32_t passes_for(std::int64_t calib_count);

// The timed phase: `passes` passes between two clock readings. Returns the
// elapsed ticks, modulo 2^32.
std::uint32_t time_passes(std::int32_t passes, float *coarse,
                          float *coarse_sorted, float *fine,
                          float *fine_sorted, float *mat);

// passes / (elapsed ticks / 18.2) / 6.933, rounded to single precision.
float index_of(std::int32_t passes, std::uint32_t elapsed_ticks);

// A phase of the run: the processor and monotonic times at its two
// boundaries, and how far the tick count rose between them, modulo 2^32.
struct Phase {
  TimeStamps start;
  TimeStamps end;
  std::uint32_t ticks;
};

// After the report, on standard error, a line for each thing that makes the
// index untrustworthy: a phase whose ticks disagree with the monotonic
// clock, a processor time that runs faster than it, SIGALRM signals from
// another process during the two phases, a processor time that could not be
// read; and, the worst of them told, less than 90 % of a processor in the
// calibration or the timed phase, or a timed phase of fewer than 10 ticks.
// False when a line could not be written.
bool warn_if_disturbed(const Phase &calibration, const Phase &timed,
                       std::uint32_t foreign_alarms);

}  // namespace tolvane
