// SPDX-License-Identifier: MIT
// compare and table: series that others made, read with suspicion.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "platform.h"
#include "run_series.h"
#include "series_json.h"

namespace runs {

namespace {

struct Loaded {
  std::string name;
  Series series;
  std::vector<double> values;  // the comparable runs' indices
  Summary summary;
};

std::optional<Loaded> load(const std::string &path) {
  std::string error;
  const auto text = read_file(path, MOST_SERIES_BYTES, error);
  if (!text) {
    std::fprintf(stderr, "tolvane-runs: %s: %s\n", printable(path).c_str(),
                 error.c_str());
    return std::nullopt;
  }
  try {
    Loaded loaded{path, parse_series(*text, path), {}, {}};
    loaded.values = comparable_indices(loaded.series.runs);
    loaded.summary = summarize(loaded.values);
    return loaded;
  } catch (const NotASeries &fault) {
    std::fprintf(stderr, "tolvane-runs: %s\n", fault.what());
    return std::nullopt;
  }
}

// Text from a file that someone else wrote, made safe for a terminal and
// cut short (within a character, at worst, which then shows as an escape).
std::string shown(const std::optional<std::string> &text, std::size_t most) {
  std::string out = text.value_or("unknown");
  if (out.size() > most) {
    out = out.substr(0, most - 3) + "...";
  }
  return printable(out);
}

std::string machine_of(const Series &series) {
  const Machine &m = series.machine;
  std::string label = shown(m.processor, 48);
  if (m.os) {
    label += ", " + shown(m.os, 32);
    if (m.os_version) {
      label += " " + shown(m.os_version, 24);
    }
  }
  label += ", " + series.program.build;
  if (series.source == "page") {
    label += " (page)";
  }
  return label;
}

// What makes a series less than fit: its own flags, and runs left out.
void caveats(const char *which, const Loaded &loaded) {
  const std::size_t left_out = loaded.series.runs.size() - loaded.values.size();
  if (left_out > 0) {
    std::printf("  %s: %zu of its %zu runs left out (they warned, failed or "
                "gave no index)\n",
                which, left_out, loaded.series.runs.size());
  }
  for (const std::string &flag : loaded.series.flags) {
    std::printf("  %s: %s\n", which, shown(flag, 300).c_str());
  }
}

void describe(const char *which, const Loaded &loaded) {
  std::printf("%s: %s\n   %s, %zu comparable run%s, median %.0f, mean %.1f\n",
              which, printable(loaded.name).c_str(),
              machine_of(loaded.series).c_str(),
              loaded.values.size(), loaded.values.size() == 1 ? "" : "s",
              *loaded.summary.median, *loaded.summary.mean);
}

std::string p_text(double p) {
  char text[32];
  if (p < 0.0001) {
    std::snprintf(text, sizeof text, "p < 0.0001");
  } else {
    std::snprintf(text, sizeof text, "p = %.4f", p);
  }
  return text;
}

}  // namespace

int compare_files(const std::string &a_path, const std::string &b_path) {
  const auto a = load(a_path);
  if (!a) {
    return 2;
  }
  const auto b = load(b_path);
  if (!b) {
    return 2;
  }
  for (const Loaded *loaded : {&*a, &*b}) {
    if (loaded->values.size() < 2) {
      std::fprintf(stderr,
                   "tolvane-runs: %s: %zu comparable run%s; a comparison "
                   "needs at least 2 in each series\n",
                   loaded->name.c_str(), loaded->values.size(),
                   loaded->values.size() == 1 ? "" : "s");
      return 1;
    }
  }
  if (!(*a->summary.mean > 0)) {
    std::fprintf(stderr, "tolvane-runs: %s: every comparable run scored 0, "
                 "which nothing can be measured against\n", a->name.c_str());
    return 1;
  }
  describe("A", *a);
  describe("B", *b);
  const Difference d = welch(a->values, b->values);
  const double percent = d.difference / d.mean_a * 100;
  const double plus_minus = d.half_width / d.mean_a * 100;
  std::printf("\n");
  if (d.p_value < 0.05 && std::fabs(d.difference) > d.half_width) {
    std::printf("B is %.1f%% +- %.1f%% %s than A (95%% confidence, Welch's "
                "t-test, %s).\n",
                std::fabs(percent), plus_minus,
                percent > 0 ? "faster" : "slower", p_text(d.p_value).c_str());
  } else {
    std::printf("B does not differ from A beyond the noise: %+.1f%% +- "
                "%.1f%% (95%% confidence, Welch's t-test, %s).\n",
                percent, plus_minus, p_text(d.p_value).c_str());
  }
  if (a->series.program.build != b->series.program.build) {
    std::printf("  A is a %s build and B a %s one: the difference measures "
                "the builds as well as the machines.\n",
                a->series.program.build.c_str(),
                b->series.program.build.c_str());
  }
  caveats("A", *a);
  caveats("B", *b);
  return 0;
}

// As ls does with a file that is not there: each bad file named on
// stderr, every good one shown.
int table_files(const std::vector<std::string> &files) {
  std::vector<Loaded> all;
  for (const std::string &file : files) {
    if (auto loaded = load(file)) {
      all.push_back(std::move(*loaded));
    }
  }
  if (all.empty()) {
    return 2;
  }
  // The fastest first; a series without a comparable run last.
  std::stable_sort(all.begin(), all.end(),
                   [](const Loaded &x, const Loaded &y) {
                     return x.summary.median.value_or(-1) >
                            y.summary.median.value_or(-1);
                   });
  std::printf("%8s  %-19s  %4s  %-5s  %s\n", "median", "95% interval", "runs",
              "fit", "machine, file");
  for (const Loaded &loaded : all) {
    const Summary &s = loaded.summary;
    char median[32] = "-";
    char interval[48] = "-";
    if (s.median) {
      std::snprintf(median, sizeof median, "%.0f", *s.median);
    }
    if (s.ci95_low && *s.mean > 0) {
      std::snprintf(interval, sizeof interval, "%.0f-%.0f (+-%.1f%%)",
                    *s.ci95_low, *s.ci95_high,
                    (*s.ci95_high - *s.mean) / *s.mean * 100);
    }
    const bool fit = loaded.series.complete && loaded.series.flags.empty() &&
                     loaded.values.size() == loaded.series.runs.size() &&
                     loaded.values.size() >= 2;
    std::printf("%8s  %-19s  %4zu  %-5s  %s, %s\n", median, interval,
                loaded.values.size(), fit ? "yes" : "no",
                machine_of(loaded.series).c_str(),
                printable(loaded.name).c_str());
  }
  return all.size() == files.size() ? 0 : 1;
}

}  // namespace runs
