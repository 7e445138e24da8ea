// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "series.h"

namespace runs {

struct SeriesOptions {
  // The fewest whose median has an interval.
  int runs = FEWEST_RUNS;
  std::optional<int> cpu;
  std::string program;
  std::optional<std::string> export_path;
  double limit_seconds = 0;
  // Stop once the median's interval is within this many per cent of it,
  // after FEWEST_RUNS at least; `runs` is then the most.
  std::optional<double> precision;
};

// Runs the series and prints it; returns the exit status: 0 when every run
// was measured, 1 when one failed or the export could not be written, 128
// and the signal's number when it was interrupted.
int run_series(const SeriesOptions &options);

enum class OutputFormat { text, markdown, csv, json };

// compare A B: 0 with a verdict, 1 when B is slower than A by more than
// fail_if_slower per cent, 2 when a file cannot be read, 3 when the series
// cannot say (a series not fit, or too few runs).
int compare_files(const std::string &a, const std::string &b,
                  OutputFormat format,
                  const std::optional<double> &fail_if_slower);
// table FILE...: 0, or 2 when a file cannot be read.
int table_files(const std::vector<std::string> &files, OutputFormat format);

}  // namespace runs
