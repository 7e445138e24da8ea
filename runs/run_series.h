// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace runs {

struct SeriesOptions {
  int runs = 5;
  std::optional<int> cpu;
  std::string program;
  std::optional<std::string> export_path;
  double limit_seconds = 0;
};

// Runs the series and prints it; returns the exit status: 0 when every run
// was measured, 1 when one failed or the export could not be written, 128
// and the signal's number when it was interrupted.
int run_series(const SeriesOptions &options);

// compare A B and table FILE...: their exit statuses.
int compare_files(const std::string &a, const std::string &b);
int table_files(const std::vector<std::string> &files);

}  // namespace runs
