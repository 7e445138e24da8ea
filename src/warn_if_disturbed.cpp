// SPDX-License-Identifier: MIT
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "platform.h"
#include "platform/ticks.h"
#include "tolvane.h"

namespace tolvane {

namespace {

// Below this share of a processor a phase lost more time to other work, or
// to being stopped, than the run's own spread.
constexpr double LEAST_SHARE = 0.9;
// Below this the tick quantisation alone is 10 % of the index or more.
constexpr std::uint32_t LEAST_TIMED_TICKS = 10;
// A sound count, read at a phase's two boundaries, differs from the time
// between its two readings by less than a tick at each end: the tick that
// had begun, and one whose signal was still on its way.
constexpr double MOST_TICKS_APART = 2;

double elapsed_seconds(const Phase &phase) {
  return phase.end.elapsed_seconds - phase.start.elapsed_seconds;
}

// Processor seconds per elapsed second. A phase of no measurable time had
// the processor; an unknown processor time gives NaN, which warns of
// nothing.
double share(const Phase &phase) {
  const double elapsed = elapsed_seconds(phase);
  if (!(elapsed > 0)) {
    return 1;
  }
  return (phase.end.processor_seconds - phase.start.processor_seconds) /
         elapsed;
}

int percent(double share) { return static_cast<int>(std::floor(share * 100)); }

bool known(double seconds) { return !std::isnan(seconds); }

bool processor_known(const Phase &phase) {
  return known(phase.start.processor_seconds) &&
         known(phase.end.processor_seconds);
}

bool elapsed_known(const Phase &phase) {
  return known(phase.start.elapsed_seconds) &&
         known(phase.end.elapsed_seconds);
}

// The lines go to standard error, each its own. The report before them ends
// without a line feed: where standard error writes to the same terminal,
// the first line begins on a line of its own instead of after the index.
class Warnings {
 public:
  // The stream for the next line.
  std::FILE *next() {
    if (!begun_) {
      begun_ = true;
      if (output_shares_a_terminal()) {
        std::fputc('\n', stderr);
      }
    }
    return stderr;
  }

 private:
  bool begun_ = false;
};

// A count that froze, jumped or ran at another rate than the monotonic
// clock that it is derived from. Each boundary reads the tick count and,
// on its outer side, the monotonic time: the count can be ahead of that
// time by no more than the margin. It falls short of that time, also by
// more, when the process was off the processor between the two readings of
// a boundary (a busy machine takes it away there), but never by more than
// the margin below the processor time that the process had in the phase:
// all of it but moments lies between the count's two readings.
void warn_if_the_ticks_disagree(Warnings &warnings, const Phase &phase,
                                const char *name) {
  if (!elapsed_known(phase)) {
    return;
  }
  const double measured = elapsed_seconds(phase) * PIT_TICKS_PER_SECOND;
  const double had = processor_known(phase)
                         ? std::fmin(share(phase), 1.0) * measured
                         : measured;
  const auto ticks = static_cast<double>(phase.ticks);
  if (ticks > measured + MOST_TICKS_APART || ticks < had - MOST_TICKS_APART) {
    std::fprintf(warnings.next(),
                 "tolvane: warning: the tick clock misbehaved during %s: it "
                 "counted %u ticks where the monotonic clock measured %.1f; "
                 "the index is not to be trusted\n",
                 name, static_cast<unsigned>(phase.ticks), measured);
  }
}

}  // namespace

// Standard output stays as it is: the report was written and is the
// program's result. Each line says what happened and what it does to the
// index. Of the three ways the machine can short the program, the worst is
// told; the timed phase matters more than the calibration, which only sizes
// it.
void warn_if_disturbed(const Phase &calibration, const Phase &timed,
                       std::uint32_t foreign_alarms) {
  Warnings warnings;
  warn_if_the_ticks_disagree(warnings, timed, "the timed phase");
  warn_if_the_ticks_disagree(warnings, calibration, "the calibration");
  if (foreign_alarms > 0) {
    std::fprintf(warnings.next(),
                 "tolvane: warning: %u SIGALRM signal%s that the tick clock "
                 "did not send came during the run; the index understates "
                 "this machine\n",
                 static_cast<unsigned>(foreign_alarms),
                 foreign_alarms == 1 ? "" : "s");
  }
  if (keeps_processor_time() &&
      (!processor_known(calibration) || !processor_known(timed))) {
    std::fprintf(warnings.next(),
                 "tolvane: warning: the processor time could not be read; "
                 "the run could not be checked for disturbance\n");
  }
  if (!elapsed_known(calibration) || !elapsed_known(timed)) {
    std::fprintf(warnings.next(),
                 "tolvane: warning: the monotonic clock could not be read; "
                 "the ticks could not be checked against it\n");
  }

  const double timed_share = share(timed);
  const double calibration_share = share(calibration);
  if (timed.ticks < LEAST_TIMED_TICKS) {
    std::fprintf(warnings.next(),
                 "tolvane: warning: the timed phase lasted %u ticks, fewer "
                 "than %u; the index cannot resolve this machine\n",
                 static_cast<unsigned>(timed.ticks),
                 static_cast<unsigned>(LEAST_TIMED_TICKS));
  } else if (timed_share < LEAST_SHARE) {
    std::fprintf(warnings.next(),
                 "tolvane: warning: the benchmark had %d%% of a processor "
                 "during the timed phase; the index understates this "
                 "machine\n",
                 percent(timed_share));
  } else if (calibration_share < LEAST_SHARE) {
    std::fprintf(warnings.next(),
                 "tolvane: warning: the benchmark had %d%% of a processor "
                 "during the calibration; the timed phase was sized too "
                 "short, and the index resolves this machine coarsely\n",
                 percent(calibration_share));
  }
}

}  // namespace tolvane
