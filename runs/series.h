// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "statistics.h"

namespace runs {

// One run of the program, as measured.
struct Run {
  std::optional<double> index;        // none when it printed none, NaN or Inf
  std::optional<std::string> report;  // as printed after the report's label
  double seconds = 0;                 // start to exit
  std::optional<int> exit_status;     // none when it was killed
  std::vector<std::string> warnings;  // each line as written
  bool comparable = false;
  std::optional<std::string> failure;
  // Written by the page only.
  std::optional<bool> first, hidden;
};

// What the system says of itself; none where it cannot be read.
struct Machine {
  std::optional<std::string> processor;
  std::optional<int> logical_cpus;
  std::optional<std::string> architecture;
  std::optional<std::string> os, os_version, kernel, c_library;
  std::optional<bool> virtual_machine;
  std::optional<std::string> governor;
  std::optional<double> frequency_mhz, max_frequency_mhz;
  std::optional<int> pinned_cpu;
  std::optional<std::string> browser;  // the page's
};

struct Program {
  std::optional<std::string> version;
  std::string build = "unknown";  // static, dynamic, webassembly, unknown
  std::optional<std::string> path;
};

struct Series {
  std::string source = "tolvane-runs";
  std::string date;  // UTC, ISO 8601
  bool complete = false;
  std::optional<std::string> ended_by;
  Program program;
  Machine machine;
  std::vector<Run> runs;
  Summary summary;
  std::vector<std::string> flags;
};

// The indices of the runs that gave one.
std::vector<double> indices(const std::vector<Run> &runs);
// Those of the runs fit for comparing.
std::vector<double> comparable_indices(const std::vector<Run> &runs);

// The summary and the flags, from the runs and how the series ended.
void conclude(Series &series);

}  // namespace runs
