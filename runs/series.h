// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "statistics.h"

namespace runs {

// The most runs a series holds: more than a series needs, and few enough
// that the rank test's exact distribution of two such series is quick.
constexpr int MOST_RUNS = 100;
// The fewest runs whose median has a 95 % interval: of 5, even the range
// holds the median in only 30 of the 32 orders.
constexpr int FEWEST_RUNS = 6;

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
  // The 1-minute load average as the run began and as it ended.
  std::optional<double> load_start, load_end;
  // How much of the pinned processor other work took during the run, in
  // per cent of the run's length; none when not pinned.
  std::optional<double> others_percent;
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
  std::optional<std::string> model;    // the device tree's, of the board
  std::optional<bool> boost, smt;
  // Lists as the kernel writes them ("2-3,7"), empty when none.
  std::optional<std::string> isolated_cpus, nohz_full_cpus;
  std::optional<double> memory_mib;
};

struct Program {
  std::optional<std::string> version;
  std::string build = "unknown";  // static, dynamic, webassembly, unknown
  std::optional<std::string> path;
  // What built it, from the file's .comment; the file's SHA-256.
  std::optional<std::string> compiler, sha256;
};

// What makes a series unfit for comparing: a code that stays as the words
// change, and the words, with what to do.
struct Flag {
  std::string code;
  std::string text;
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
  std::vector<Flag> flags;
  [[nodiscard]] bool fit() const { return flags.empty(); }
};

// The summary and the flags, from the runs and how the series ended alone:
// what a file says of them is never taken.
void conclude(Series &series);

// Whether B differs from A, of two concluded series, in the words that
// tolvane-runs compare prints and the page shows.
struct Comparison {
  std::string verdict;  // faster, slower, same, cannot-tell, unfit
  std::string text;
  std::optional<Shift> shift;
  // The shift and its interval in % of A's median.
  double percent = 0, low_percent = 0, high_percent = 0;
};
Comparison compare_series(const Series &a, const Series &b);

}  // namespace runs
