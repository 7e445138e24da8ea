// SPDX-License-Identifier: MIT
#include <cmath>
#include <cstdarg>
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

// A single-threaded process can have no more than one processor: more, by
// this margin, says that its processor-time clock runs faster than the
// monotonic one (a library that fakes and scales the time, faketime's x2).
constexpr double MOST_SHARE = 1.1;

// The lines go to standard error, each its own, written whole or waited for
// as the report is. The report before them ends without a line feed: where
// it may have left the cursor on standard error's terminal, the first line
// begins on a line of its own instead of after the index.
class Warnings {
 public:
  __attribute__((format(printf, 2, 3))) void say(const char *format, ...) {
    if (!begun_) {
      begun_ = true;
      if (report_may_end_on_the_error_terminal() && !write_error("\n")) {
        lost_ = true;
      }
    }
    char line[512];
    va_list values;
    va_start(values, format);
    std::vsnprintf(line, sizeof line, format, values);
    va_end(values);
    if (!write_error(line)) {
      lost_ = true;
    }
  }
  bool lost() const { return lost_; }

 private:
  bool begun_ = false;
  bool lost_ = false;
};

// A count that froze, jumped or ran at another rate than the monotonic
// clock that it is derived from. Each boundary reads the monotonic time
// right beside the tick count, on its outer side, and the processor time
// beyond that, where a slow read or the machine taking the processor away
// delays nothing that the check compares: a sound count lies within a tick
// of that time at each end, ahead by the tick that had begun or behind by
// one whose signal was still on its way.
void warn_if_the_ticks_disagree(Warnings &warnings, const Phase &phase,
                                const char *name) {
  if (!elapsed_known(phase)) {
    return;
  }
  const double measured = elapsed_seconds(phase) * PIT_TICKS_PER_SECOND;
  const auto ticks = static_cast<double>(phase.ticks);
  if (std::fabs(ticks - measured) > MOST_TICKS_APART) {
    warnings.say("tolvane: warning: the tick clock misbehaved during %s: it "
                 "counted %u tick%s where the monotonic clock measured %.1f; "
                 "the index is not to be trusted\n",
                 name, static_cast<unsigned>(phase.ticks),
                 phase.ticks == 1 ? "" : "s", measured);
  }
}

// The share of a processor is the check of disturbance: one that no process
// can have must not pass for a whole processor.
void warn_if_the_processor_time_runs_fast(Warnings &warnings,
                                          const Phase &phase,
                                          const char *name) {
  const double had = share(phase);
  if (had > MOST_SHARE) {
    warnings.say("tolvane: warning: the benchmark had %d%% of a processor "
                 "during %s, more than its one thread can use; the processor "
                 "time runs faster than the monotonic clock (is the time "
                 "faked?), and the run could not be checked for "
                 "disturbance\n",
                 percent(had), name);
  }
}

}  // namespace

// Standard output stays as it is: the report was written and is the
// program's result. Each line says what happened and what it does to the
// index. Of the three ways the machine can short the program, the worst is
// told; the timed phase matters more than the calibration, which only sizes
// it.
bool warn_if_disturbed(const Phase &calibration, const Phase &timed,
                       std::uint32_t foreign_alarms) {
  Warnings warnings;
  warn_if_the_ticks_disagree(warnings, timed, "the timed phase");
  warn_if_the_ticks_disagree(warnings, calibration, "the calibration");
  warn_if_the_processor_time_runs_fast(warnings, timed, "the timed phase");
  warn_if_the_processor_time_runs_fast(warnings, calibration,
                                       "the calibration");
  if (foreign_alarms > 0) {
    warnings.say("tolvane: warning: %u SIGALRM signal%s that the tick clock "
                 "did not send came during the run; the index understates "
                 "this machine\n",
                 static_cast<unsigned>(foreign_alarms),
                 foreign_alarms == 1 ? "" : "s");
  }
  if (keeps_processor_time() &&
      (!processor_known(calibration) || !processor_known(timed))) {
    warnings.say("tolvane: warning: the processor time could not be read; "
                 "the run could not be checked for disturbance\n");
  }
  if (!elapsed_known(calibration) || !elapsed_known(timed)) {
    warnings.say("tolvane: warning: the monotonic clock could not be read; "
                 "the ticks could not be checked against it\n");
  }

  const double timed_share = share(timed);
  const double calibration_share = share(calibration);
  if (timed.ticks < LEAST_TIMED_TICKS) {
    warnings.say("tolvane: warning: the timed phase lasted %u tick%s, fewer "
                 "than %u; the index cannot resolve this machine\n",
                 static_cast<unsigned>(timed.ticks),
                 timed.ticks == 1 ? "" : "s",
                 static_cast<unsigned>(LEAST_TIMED_TICKS));
  } else if (timed_share < LEAST_SHARE) {
    warnings.say("tolvane: warning: the benchmark had %d%% of a processor "
                 "during the timed phase; the index understates this "
                 "machine\n",
                 percent(timed_share));
  } else if (calibration_share < LEAST_SHARE) {
    warnings.say("tolvane: warning: the benchmark had %d%% of a processor "
                 "during the calibration; the timed phase was sized too "
                 "short, and the index resolves this machine coarsely\n",
                 percent(calibration_share));
  }
  return !warnings.lost();
}

}  // namespace tolvane
