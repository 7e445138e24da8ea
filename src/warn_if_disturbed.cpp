// SPDX-License-Identifier: MIT
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "tolvane.h"

namespace tolvane {

namespace {

// Below this share of a processor a phase lost more time to other work, or
// to being stopped, than the run's own spread.
constexpr double LEAST_SHARE = 0.9;
// Below this the tick quantisation alone is 10 % of the index or more.
constexpr std::uint32_t LEAST_TIMED_TICKS = 10;

// Processor seconds per elapsed second. A phase of no measurable time had
// the processor; an unknown processor time gives NaN, which warns of
// nothing.
double share(const Phase &phase) {
  const double elapsed =
      phase.end.elapsed_seconds - phase.start.elapsed_seconds;
  if (!(elapsed > 0)) {
    return 1;
  }
  return (phase.end.processor_seconds - phase.start.processor_seconds) /
         elapsed;
}

int percent(double share) { return static_cast<int>(std::floor(share * 100)); }

}  // namespace

// Standard output stays as it is: the report was written and is the
// program's result. The line says what happened and what it does to the
// index; the worst of the three faults is told. The timed phase matters
// more than the calibration, which only sizes it.
void warn_if_disturbed(const Phase &calibration, const Phase &timed,
                       std::uint32_t timed_ticks) {
  const double timed_share = share(timed);
  const double calibration_share = share(calibration);
  if (timed_ticks < LEAST_TIMED_TICKS) {
    std::fprintf(stderr,
                 "tolvane: warning: the timed phase lasted %u ticks, fewer "
                 "than %u; the index cannot resolve this machine\n",
                 static_cast<unsigned>(timed_ticks),
                 static_cast<unsigned>(LEAST_TIMED_TICKS));
  } else if (timed_share < LEAST_SHARE) {
    std::fprintf(stderr,
                 "tolvane: warning: the benchmark had %d%% of a processor "
                 "during the timed phase; the index understates this "
                 "machine\n",
                 percent(timed_share));
  } else if (calibration_share < LEAST_SHARE) {
    std::fprintf(stderr,
                 "tolvane: warning: the benchmark had %d%% of a processor "
                 "during the calibration; the timed phase was sized too "
                 "short, and the index resolves this machine coarsely\n",
                 percent(calibration_share));
  }
}

}  // namespace tolvane
