// SPDX-License-Identifier: MIT
// A tick clock for the kernel benchmarks: every read is the next of 256
// consecutive tick counts, the same ones the benchmarks draw their inputs
// from, so that the pass and the kernels alone see the same inputs. It stands
// in for the whole clock library, whose start and processor time the pass
// never uses.
#include <cstdint>

#include "platform.h"
#include "stepping_clock.h"

namespace {

std::uint32_t reads = 0;

}  // namespace

std::uint32_t tolvane::rawclock() {
  return FIRST_TICK + (reads++ % TICKS_STEPPED);
}

tolvane::ClockFault tolvane::start_clock() { return {nullptr, 0}; }

tolvane::TimeStamps tolvane::time_stamps(Boundary /*boundary*/) {
  return {0, 0};
}

std::uint32_t tolvane::foreign_alarms() { return 0; }

bool tolvane::keeps_processor_time() { return true; }
