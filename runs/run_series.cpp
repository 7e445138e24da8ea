// SPDX-License-Identifier: MIT
#include "run_series.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <string>
#include <type_traits>

#include "platform.h"
#include "program_file.h"
#include "series.h"
#include "series_json.h"
#include "stream.h"

namespace runs {

namespace {

// The program writes a few hundred bytes: more is not its stream.
constexpr std::size_t MOST_OUTPUT = 4096;
// Bounds what a run can make this process hold from standard error; passing it ends the run.
constexpr std::size_t MOST_ERRORS = 65536;
// Larger than any build of the program, by far.
constexpr std::size_t MOST_PROGRAM_BYTES = 256 * 1024 * 1024;

// None prints as "unknown". The if constexpr drops the branch not taken, as std::to_string has no
// overload for a string.
template <typename T>
std::string known(const std::optional<T> &value) {
  if (!value) {
    return "unknown";
  }
  if constexpr (std::is_same_v<T, std::string>) {
    return *value;
  } else {
    return std::to_string(*value);
  }
}

std::string mhz(const std::optional<double> &value) {
  if (!value) {
    return "unknown";
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.0f MHz", *value);
  return text;
}

std::string on_off(const std::optional<bool> &value) {
  return !value ? "unknown" : *value ? "on" : "off";
}

// An empty list was read and names no CPU, so it prints as "none"; "unknown" is for a list that
// could not be read.
std::string cpu_list(const std::optional<std::string> &list) {
  return !list ? "unknown" : list->empty() ? "none" : *list;
}

// Printed before the first run, so that the conditions are on the screen while the runs go on.
// Many of the c_str() pointers belong to temporaries that live only until the end of their printf
// statement, so they must not be moved into variables.
void print_machine(const Series &series, const SeriesOptions &options) {
  const Machine &m = series.machine;
  if (options.precision) {
    std::printf("Series:     %d to %d runs of %s (%s build), until the "
                "median's interval is within +-%s%%\n",
                FEWEST_RUNS, options.runs, options.program.c_str(),
                series.program.build.c_str(),
                fixed(*options.precision, 1).c_str());
  } else {
    std::printf("Series:     %d run%s of %s (%s build)\n", options.runs,
                options.runs == 1 ? "" : "s", options.program.c_str(),
                series.program.build.c_str());
  }
  if (options.cpu) {
    std::printf("Pinned:     every run to logical CPU %d\n", *options.cpu);
  }
  std::printf("Processor:  %s, %s logical CPUs, %s, virtual machine: %s\n",
              known(m.processor).c_str(), known(m.logical_cpus).c_str(),
              known(m.architecture).c_str(),
              !m.virtual_machine ? "unknown"
              : *m.virtual_machine ? "yes"
                                   : "no");
  std::printf("System:     %s %s, kernel %s, C library %s\n",
              known(m.os).c_str(), known(m.os_version).c_str(),
              known(m.kernel).c_str(), known(m.c_library).c_str());
  std::printf("Frequency:  governor %s, now %s, highest %s, boost %s\n",
              known(m.governor).c_str(), mhz(m.frequency_mhz).c_str(),
              mhz(m.max_frequency_mhz).c_str(), on_off(m.boost).c_str());
  std::printf("Scheduling: SMT %s, isolated CPUs %s, nohz_full CPUs %s, "
              "memory %s\n\n",
              on_off(m.smt).c_str(), cpu_list(m.isolated_cpus).c_str(),
              cpu_list(m.nohz_full_cpus).c_str(),
              m.memory_mib ? (fixed(*m.memory_mib, 0) + " MiB").c_str()
                           : "unknown");
  std::fflush(stdout);
}

// The progress of one run on one line, each text overwriting the last, as
// the program's own status texts do.
class Progress {
 public:
  Progress(int number, int of) : label_("run " + std::to_string(number) +
                                        " of " + std::to_string(of)) {}

  // measure calls this for each piece of output it accepts, so a text that has not changed is not
  // written again.
  void show(Phase phase) {
    const std::string text = label_ + ": " + phase_text(phase);
    if (text != shown_) {
      shown_ = text;
      write(text, "\r");
    }
  }

  void finish(const std::string &text) { write(label_ + ": " + text, "\n"); }

  const std::string &label() const { return label_; }

 private:
  // Pads a shorter text with spaces up to the widest so far, so that nothing of an earlier one
  // stays visible: after 30 characters, a text of 22 gets 8 spaces. The carriage return from show
  // puts the cursor back at the start of the line for the next text; the newline from finish ends
  // the line.
  void write(const std::string &text, const char *end) {
    std::string line = text;
    if (line.size() < width_) {
      line.append(width_ - line.size(), ' ');
    }
    width_ = std::max(width_, text.size());
    std::printf("%s%s", line.c_str(), end);
    std::fflush(stdout);
  }

  std::string label_;
  std::string shown_;
  std::size_t width_ = 0;
};

std::string seconds_text(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", seconds);
  return text;
}

// One run, measured and judged.
Run measure(const SeriesOptions &options, Progress &progress,
            std::string &version) {
  // out and err collect what the program writes. garbage is set only when the callback stops the
  // run, and the switch below uses it to tell such a stop from a kill by something else.
  std::string out;
  std::string err;
  std::string garbage;
  progress.show(Phase::starting);
  const ChildEnd end = run_child(
      options.program, options.cpu, options.limit_seconds,
      [&](Output which, std::string_view bytes) {
        if (which == Output::error) {
          err.append(bytes);
          if (err.size() > MOST_ERRORS) {
            garbage = "more on standard error than the program writes";
            return false;
          }
          return true;
        }
        out.append(bytes);
        // The whole output so far is read again for each piece, so a line cut between two pieces
        // is seen whole once the rest is there. MOST_OUTPUT keeps the repeated work small.
        const Stream stream = read_stream(out, false);
        if (!stream.fault.empty()) {
          garbage = stream.fault;
          return false;
        }
        if (out.size() > MOST_OUTPUT) {
          garbage = "more on standard output than the program writes";
          return false;
        }
        progress.show(stream.phase);
        return true;
      });

  Run run;
  run.seconds = end.seconds;
  // Read once more, with the second argument true only if the program exited by itself, so that
  // output cut short by a kill or the time limit is not taken for a finished stream.
  const Stream stream = read_stream(out, end.kind == ChildEnd::Kind::exited);
  // The first version seen stays for the whole series, since run_series passes the same string to
  // each run.
  if (!stream.version.empty() && version.empty()) {
    version = stream.version;
  }
  const ErrorLines lines = read_error_lines(err);
  run.warnings = lines.warnings;
  const std::string said =
      lines.errors.empty() ? "" : ": " + lines.errors.front();
  switch (end.kind) {
    case ChildEnd::Kind::not_started:
      run.failure = "it could not be started: " + end.detail;
      break;
    case ChildEnd::Kind::timed_out:
      run.failure = "it was still running after " +
                    seconds_text(options.limit_seconds) +
                    ", so it was stopped (" + phase_text(stream.phase) + ")";
      break;
    case ChildEnd::Kind::interrupted:
      run.failure = "it was interrupted";
      break;
    case ChildEnd::Kind::killed:
      // A false from the callback ends up here as a kill, so garbage decides which of the two
      // messages is true.
      run.failure = garbage.empty()
                        ? "it was killed by " + end.detail + said
                        : "it wrote what is not the program's stream (" +
                              garbage + "), so it was stopped";
      break;
    case ChildEnd::Kind::exited:
      run.exit_status = end.exit_status;
      // The first cause found wins: a status other than 0, then a fault in the output, then
      // unexpected lines on standard error. Even with status 0 a run fails if it wrote an error
      // line, while warnings alone do not fail it. A foreign line is quoted before an error, cut
      // to 80 characters.
      if (end.exit_status != 0) {
        run.failure =
            "it exited with status " + std::to_string(end.exit_status) + said;
      } else if (!stream.fault.empty()) {
        run.failure = "it wrote what is not the program's stream (" +
                      stream.fault + ")";
      } else if (!lines.foreign.empty() || !lines.errors.empty()) {
        const std::string &line = lines.foreign.empty() ? lines.errors.front()
                                                        : lines.foreign.front();
        run.failure = "it wrote on standard error what is not the "
                      "program's: \"" + line.substr(0, 80) + "\"";
      }
      break;
  }
  // NaN and Inf stay in report as printed but give no index, so the run is kept as measured
  // without a number that the statistics could not use.
  if (!run.failure && stream.phase == Phase::reported) {
    run.report = stream.report;
    if (stream.report != "NaN" && stream.report != "Inf" &&
        stream.report != "-Inf") {
      run.index = std::stod(stream.report);
    }
  }
  return run;
}

// What else the machine did during the run: its load, and the share of the
// pinned processor that others took, its busy time less the run's own.
Run measure_beside_others(const SeriesOptions &options, Progress &progress,
                          std::string &version) {
  const auto load_start = load_average();
  Run run;
  // Only a pinned run has one processor whose busy time can be set against its own; otherwise
  // others_percent stays none.
  if (options.cpu) {
    const auto before = processor_time(*options.cpu);
    const double children_before = children_seconds();
    run = measure(options, progress, version);
    const auto after = processor_time(*options.cpu);
    if (before && after && after->total > before->total) {
      const double own = children_seconds() - children_before;
      // The run's own time is taken out of the busy time: with total up by 10, busy by 9.8 and the
      // run's own at 9.7, others took 0.1, which is 1 %. The clamp keeps small differences between
      // the two sources from giving a share below 0 or above 100.
      const double others = after->busy - before->busy - own;
      run.others_percent = std::clamp(
          others / (after->total - before->total) * 100, 0.0, 100.0);
    }
  } else {
    run = measure(options, progress, version);
  }
  run.load_start = load_start;
  run.load_end = load_average();
  return run;
}

// The progress line is closed first, so that the failure and the warnings start on lines of their
// own. The failure goes to standard error with the run's label, so that it can be understood
// without the rest of the output.
void print_run(const Run &run, Progress &progress) {
  if (run.failure) {
    progress.finish("failed after " + seconds_text(run.seconds));
    std::fprintf(stderr, "tolvane-runs: %s failed: %s\n",
                 progress.label().c_str(), run.failure->c_str());
  } else {
    progress.finish("index " + run.report.value_or("none") + ", " +
                    seconds_text(run.seconds) +
                    (run.warnings.empty() ? "" : ", warned:"));
  }
  for (const std::string &warning : run.warnings) {
    std::printf("  %s\n", warning.c_str());
  }
  std::fflush(stdout);
}

// Relies on conclude: the ends of s.values are printed as the range, so they must be in ascending
// order, and high and plus_minus are read wherever low is set.
void print_summary(const Series &series) {
  const Summary &s = series.summary;
  std::printf("\nProgram:    tolvane %s, %s build\n",
              series.program.version.value_or("of unknown version").c_str(),
              series.program.build.c_str());
  std::printf("Built by:   %s\nSHA-256:    %s\n",
              series.program.compiler.value_or("unknown").c_str(),
              series.program.sha256.value_or("unknown").c_str());
  std::printf("\n");
  if (!s.median) {
    std::printf("No run gave an index fit for comparing.\n");
  } else {
    std::printf("CPU performance index, median of %d run%s:  %s\n\n",
                s.count(), s.count() == 1 ? "" : "s", fixed(*s.median, 0).c_str());
    std::printf("  range     %s to %s\n", fixed(s.values.front(), 0).c_str(),
                fixed(s.values.back(), 0).c_str());
    if (s.low) {
      std::printf("  interval  %s to %s (95%%, +-%s%%, order statistics)\n",
                  fixed(*s.low, 0).c_str(), fixed(*s.high, 0).c_str(),
                  fixed(*s.plus_minus, 1).c_str());
    } else {
      std::printf("  interval  none from %d run%s\n", s.count(),
                  s.count() == 1 ? "" : "s");
    }
    if (s.spread) {
      std::printf("  spread    %s%% (scaled median absolute deviation)\n",
                  fixed(*s.spread, 2).c_str());
    }
  }
  if (series.fit()) {
    std::printf("\nFit for comparing: every run was measured, none warned, "
                "and the spread is within 3.5%%.\n");
  } else {
    std::printf("\nNot for comparing:\n");
    for (const Flag &flag : series.flags) {
      std::printf("  - %s.\n", flag.text.c_str());
    }
  }
  std::fflush(stdout);
}

// How far a series that ran until it was precise got.
void print_precision(const Series &series, const SeriesOptions &options) {
  // run_series calls this only for a complete series with a precision set, so a target not met
  // means that all the runs allowed were used.
  const Summary &s = series.summary;
  const int runs = static_cast<int>(series.runs.size());
  const std::string target = fixed(*options.precision, 1) + "%";
  if (s.plus_minus && *s.plus_minus <= *options.precision) {
    std::printf("\nPrecision:  +-%s%% after %d runs, within the +-%s asked "
                "for.\n",
                fixed(*s.plus_minus, 1).c_str(), runs, target.c_str());
  } else {
    std::printf("\nPrecision:  %s after %d runs, the most asked for: not "
                "within +-%s; quiet the machine, or allow more runs with "
                "--runs.\n",
                s.plus_minus ? ("+-" + fixed(*s.plus_minus, 1) + "%").c_str()
                             : "no interval",
                runs, target.c_str());
  }
  std::fflush(stdout);
}

// Returns true when no path was given, so that a series without an export does not count as a
// failed one.
bool export_series(const SeriesOptions &options, const Series &series) {
  if (!options.export_path) {
    return true;
  }
  if (const auto error =
          replace_file(*options.export_path, series_json(series))) {
    std::fprintf(stderr, "tolvane-runs: cannot write %s: %s\n",
                 options.export_path->c_str(), error->c_str());
    return false;
  }
  return true;
}

}  // namespace

// Describes the program and the machine, makes the runs, then prints the summary and exports.
// series.ended_by carries how it went: if it is none after the loop the series is complete, and an
// interruption or a failed run sets it before leaving the loop, while a precision reached does
// not.
int run_series(const SeriesOptions &options) {
  // Comes before the runs, so that a signal during one is seen through interrupted() and the runs
  // already made are still summed up and exported.
  catch_interrupts();
  Series series;
  series.date = utc_now();
  series.program.path = options.program;
  series.program.build = program_build(options.program);
  std::string unread;
  // If nothing can be read the series goes on: compiler and sha256 stay none and print as
  // "unknown".
  if (const auto file =
          read_file(options.program, MOST_PROGRAM_BYTES, unread)) {
    series.program.compiler = elf_comment(*file);
    series.program.sha256 = sha256(*file);
  }
  series.machine = read_machine(options.cpu);
  print_machine(series, options);

  std::string version;
  for (int number = 1; number <= options.runs; ++number) {
    Progress progress(number, options.runs);
    Run run = measure_beside_others(options, progress, version);
    if (!version.empty()) {
      series.program.version = version;
    }
    const std::string which = progress.label();
    // Asked before the run is judged, as the signal may have cut the run short, and that must not
    // be stored as a failure of the program. The run is left out of series.runs.
    if (interrupted() != 0) {
      progress.finish("interrupted");
      series.ended_by = std::string(interrupted() == SIGINT
                                        ? "interrupted (Ctrl-C)"
                                        : "terminated") +
                        " during " + which + "; the runs before it are kept";
      break;
    }
    const bool failed = run.failure.has_value();
    print_run(run, progress);
    series.runs.push_back(std::move(run));
    if (failed) {
      series.ended_by = which + " failed: " + *series.runs.back().failure;
      break;
    }
    // The summary is worked out anew after each run from FEWEST_RUNS on: with 1.0 asked for, +-1.3
    // % after 6 runs goes on and +-0.9 % after 7 stops.
    if (options.precision && number >= FEWEST_RUNS) {
      conclude(series);
      if (series.summary.plus_minus &&
          *series.summary.plus_minus <= *options.precision) {
        break;
      }
    }
    if (number < options.runs) {
      // Kept as it goes, so that a series that is itself killed keeps the
      // runs measured before.
      series.ended_by =
          "the series was still running after " + which;
      conclude(series);
      export_series(options, series);
      // Only the file on disk should say this. Left set, it would make the series incomplete after
      // the loop although nothing had ended it early.
      series.ended_by.reset();
    }
  }
  series.complete = !series.ended_by;
  conclude(series);
  print_summary(series);
  if (options.precision && series.complete) {
    print_precision(series, options);
  }
  const bool exported = export_series(options, series);
  if (exported && options.export_path) {
    std::printf("\nThe series is in %s.\n", options.export_path->c_str());
  }
  // A signal outranks the other results: SIGINT, number 2, gives 130 even if the export was
  // written.
  if (interrupted() != 0) {
    return 128 + interrupted();
  }
  return series.complete && exported ? 0 : 1;
}

}  // namespace runs
