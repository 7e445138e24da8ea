// SPDX-License-Identifier: MIT
#include <cstdio>
#include <string>

#include "series.h"

namespace runs {

namespace {

// Above this coefficient of variation the runs disagree by more than a
// quiet machine's spread: the threshold at which serious test suites add
// runs.
constexpr double MOST_SPREAD_PERCENT = 3.5;

// Gives "run 2" for one number and "runs 1, 3 and 4" for three. The list must not be empty, or the
// text ends after "runs".
std::string run_list(const std::vector<int> &numbers) {
  std::string list = numbers.size() == 1 ? "run " : "runs ";
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    if (i > 0) {
      list += i + 1 == numbers.size() ? " and " : ", ";
    }
    list += std::to_string(numbers[i]);
  }
  return list;
}

}  // namespace

// Takes in runs that warned, as long as they gave an index; conclude builds the series' summary
// from these.
std::vector<double> indices(const std::vector<Run> &runs) {
  std::vector<double> values;
  for (const Run &run : runs) {
    if (run.index) {
      values.push_back(*run.index);
    }
  }
  return values;
}

// Stricter than indices: the run must also be marked comparable. The median that compare and table
// show can therefore differ from the one in the series' own summary.
std::vector<double> comparable_indices(const std::vector<Run> &runs) {
  std::vector<double> values;
  for (const Run &run : runs) {
    if (run.index && run.comparable) {
      values.push_back(*run.index);
    }
  }
  return values;
}

// Rebuilds the summary and flags from the runs, dropping earlier flags, so calling it again does
// not double them. Each run enters at most one list, with failure ahead of warnings and warnings
// ahead of a missing index: a failed run that also warned and has no index is named once, as
// failed.
void conclude(Series &series) {
  series.summary = summarize(indices(series.runs));
  series.flags.clear();
  std::vector<int> warned;
  std::vector<int> failed;
  std::vector<int> no_index;
  for (std::size_t i = 0; i < series.runs.size(); ++i) {
    const Run &run = series.runs[i];
    const int number = static_cast<int>(i + 1);
    if (run.failure) {
      failed.push_back(number);
    } else if (!run.warnings.empty()) {
      warned.push_back(number);
    } else if (!run.index) {
      no_index.push_back(number);
    }
  }
  if (!failed.empty()) {
    series.flags.push_back(
        run_list(failed) +
        " failed, so the series is incomplete: see why above, mend it and "
        "run the series again");
  }
  // The flag for failed runs already calls the series incomplete, so this one is kept for an early
  // end without a failure.
  if (!series.complete && series.ended_by && failed.empty()) {
    series.flags.push_back("the series ended early (" + *series.ended_by +
                           "): run it again, whole, to compare");
  }
  if (!warned.empty()) {
    series.flags.push_back(
        run_list(warned) +
        " warned, and a run that warns is not for comparing: run the series "
        "again on a quiet machine");
  }
  if (!no_index.empty()) {
    series.flags.push_back(run_list(no_index) +
                           " gave no index: run the series again");
  }
  if (series.summary.count == 1) {
    series.flags.emplace_back(
        "only one run gave an index, which says nothing of the spread: run "
        "the series with --runs 3 or more");
  }
  // The coefficient may be absent, hence the first test. A spread of exactly 3.5% raises no flag.
  if (series.summary.cv_percent &&
      *series.summary.cv_percent > MOST_SPREAD_PERCENT) {
    char line[240];
    // The advice to pin is left out when the runs were already pinned to a CPU.
    std::snprintf(line, sizeof line,
                  "the runs spread by %.1f%% (coefficient of variation), "
                  "more than %.1f%%: the machine was not quiet; stop other "
                  "work%s, or add runs",
                  *series.summary.cv_percent, MOST_SPREAD_PERCENT,
                  series.machine.pinned_cpu ? "" : ", pin the runs with --cpu");
    series.flags.emplace_back(line);
  }
}

}  // namespace runs
