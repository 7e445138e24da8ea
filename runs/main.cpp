// SPDX-License-Identifier: MIT
// tolvane-runs: runs the benchmark several times and says what a
// comparison of its results needs; compares and tabulates such series.
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform.h"
#include "run_series.h"
#include "series.h"

namespace {

// Reads the command line, checks it before any benchmark run starts, and turns the outcome into an
// exit status. command looks at the first word: compare and table go through read_options into a
// Reading and on to compare_files or table_files, while anything else is taken as options that
// series gathers into a SeriesOptions for run_series. A refused command line goes through
// bad_input and ends with status 2. main then makes sure that standard output was really written
// before it hands the status on.
constexpr const char *usage =
    "usage: tolvane-runs [--runs N] [--precision PERCENT%] [--cpu CPU] "
    "[--program PATH] [--export-json FILE] [--limit SECONDS]\n"
    "       tolvane-runs compare [--format text|json] [--fail-if-slower "
    "PERCENT%] A.json B.json\n"
    "       tolvane-runs table [--format text|markdown|csv|json] FILE...\n";

using runs::MOST_RUNS;
// A series that runs until it is precise stops here unless --runs says
// otherwise: about ten minutes of runs.
constexpr int DEFAULT_MOST_PRECISE_RUNS = 30;
// Long enough for a whole run under an emulator.
constexpr double DEFAULT_LIMIT_SECONDS = 1800;
// Eleven days, which a wait in milliseconds still holds.
constexpr double MOST_LIMIT_SECONDS = 1e6;

// Returns the status so that a caller can report and leave in one statement. 2 keeps a refused
// command line apart from main's 1 for output that could not be written.
int bad_input(const std::string &what) {
  std::fprintf(stderr, "tolvane-runs: %s\n", what.c_str());
  return 2;
}

// Both bounds are inclusive. `value` may change even when the answer is false: "12x" leaves 12
// there, so it is to be used only after true.
bool whole_number(std::string_view text, long long least, long long most,
                  long long &value) {
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars skips no leading space and takes no plus sign, and it stops at the first character
  // that does not fit: for "12x", `end` points at the x and the text is refused. A number too
  // large for long long comes back as an error and does not wrap.
  return error == std::errc() && end == text.data() + text.size() &&
         !text.empty() && value >= least && value <= most;
}

// The first fault ends the parse, and an option given twice keeps its last value. Checks that
// involve several options, or the file system for a path, wait until the loop is over.
int series(const std::vector<std::string_view> &arguments) {
  runs::SeriesOptions options;
  options.limit_seconds = DEFAULT_LIMIT_SECONDS;
  std::optional<std::string> program;
  bool runs_given = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string_view option = arguments[i];
    std::string_view value;
    bool has_value = false;
    // Splits at the first equals sign, so --program=/a=b names the program /a=b. `option` shrinks
    // to the name, while arguments[i] keeps the whole word for the message about an unknown
    // option.
    if (const std::size_t equals = option.find('=');
        option.starts_with("--") && equals != std::string_view::npos) {
      value = option.substr(equals + 1);
      option = option.substr(0, equals);
      // Kept apart from `value` because --program= gives an empty value, which must not make the
      // parser take the next argument instead.
      has_value = true;
    }
    const bool takes_value = option == "--runs" || option == "--cpu" ||
                             option == "--program" ||
                             option == "--export-json" || option == "--limit" ||
                             option == "--precision";
    if (option == "--help" || option == "-h") {
      std::printf("%s", usage);
      return 0;
    }
    if (!takes_value) {
      return bad_input("unknown option " + std::string(arguments[i]) +
                       " (tolvane-runs --help lists them)");
    }
    if (!has_value) {
      if (i + 1 == arguments.size()) {
        return bad_input(std::string(option) + " needs a value");
      }
      // The next argument is taken whatever it looks like, and the loop then passes over it: in
      // --cpu --runs, the second word is the value and is refused as a number.
      value = arguments[++i];
    }
    long long number = 0;
    if (option == "--runs") {
      if (!whole_number(value, 1, MOST_RUNS, number)) {
        return bad_input("--runs " + std::string(value) +
                         ": not a number of runs from 1 to " +
                         std::to_string(MOST_RUNS));
      }
      options.runs = static_cast<int>(number);
      runs_given = true;
    } else if (option == "--precision") {
      // strtod needs a terminated string, which a string_view does not promise.
      const std::string text(value);
      char *end = nullptr;
      const double percent = std::strtod(text.c_str(), &end);
      // The percent sign is required and must come last: "1%" gives 1 with "%" left over, while
      // "1" leaves nothing and is refused. Writing !(percent > 0) rather than percent <= 0 also
      // refuses NaN, which compares false with everything.
      if (text.empty() || end == text.c_str() ||
          std::string_view(end) != "%" || !(percent > 0) || percent > 100) {
        return bad_input("--precision " + text +
                         ": not a percentage above 0% and up to 100%, such "
                         "as 1%");
      }
      options.precision = percent;
    } else if (option == "--cpu") {
      // The upper bound, 1048576, keeps the cast to int within range; whether this process may use
      // that CPU is for cpu_available to tell.
      if (!whole_number(value, 0, 1 << 20, number)) {
        return bad_input("--cpu " + std::string(value) +
                         ": not a logical CPU's number");
      }
      if (!runs::cpu_available(static_cast<int>(number))) {
        return bad_input("--cpu " + std::string(value) +
                         ": this process cannot run on that logical CPU");
      }
      options.cpu = static_cast<int>(number);
    } else if (option == "--program") {
      program = std::string(value);
    } else if (option == "--export-json") {
      options.export_path = std::string(value);
    } else {
      const std::string text(value);
      char *end = nullptr;
      const double seconds = std::strtod(text.c_str(), &end);
      // Text with no number in it leaves `end` at its first character, which is not the
      // terminator, so only empty text needs a test of its own. NaN fails the first comparison and
      // infinity the last.
      if (text.empty() || *end != '\0' || !(seconds > 0) ||
          seconds > MOST_LIMIT_SECONDS) {
        return bad_input("--limit " + text +
                         ": not a number of seconds up to " +
                         std::to_string(static_cast<int>(MOST_LIMIT_SECONDS)));
      }
      options.limit_seconds = seconds;
    }
  }
  // Done after the loop so that --runs and --precision may come in either order. With --precision,
  // the number of runs is the most that may be made, and a number given by the user is refused
  // when too small, not raised.
  if (options.precision) {
    if (!runs_given) {
      options.runs = DEFAULT_MOST_PRECISE_RUNS;
    } else if (options.runs < runs::FEWEST_RUNS) {
      return bad_input("--runs " + std::to_string(options.runs) +
                       " with --precision: fewer than the " +
                       std::to_string(runs::FEWEST_RUNS) +
                       " runs whose median has an interval");
    }
  }
  // A program named by the user is used or refused, with no fallback to another. Otherwise the one
  // in this program's own folder wins over the PATH, so that an installed copy does not take the
  // place of the one alongside.
  if (program) {
    if (!runs::is_executable(*program)) {
      return bad_input("--program " + *program +
                       ": not a program that can be run");
    }
    options.program = *program;
  } else if (const auto beside = runs::beside_this_program("tolvane")) {
    options.program = *beside;
  } else if (const auto found = runs::on_path("tolvane")) {
    options.program = *found;
  } else {
    return bad_input("no tolvane beside tolvane-runs or on the PATH; "
                     "name it with --program PATH");
  }
  if (options.export_path) {
    // Asked before the series starts, so that a path that cannot be written is reported before the
    // time for the runs is spent.
    if (const auto why = runs::unwritable(*options.export_path)) {
      return bad_input("--export-json " + *options.export_path +
                       ": cannot be written: " + *why);
    }
  }
  return runs::run_series(options);
}

// compare's and table's options, before their files; the files are what
// is left.
struct Reading {
  runs::OutputFormat format = runs::OutputFormat::text;
  // In percent, so 2% is held as 2. Empty when the option was not given, which differs from 0, a
  // threshold the user may ask for.
  std::optional<double> fail_if_slower;
  std::vector<std::string> files;
};

// Returns the message for bad_input, or nothing when `reading` is filled. `compare` decides which
// options and formats are accepted; the number of files is left to command.
std::optional<std::string> read_options(
    const std::vector<std::string_view> &arguments, bool compare,
    Reading &reading) {
  std::size_t i = 1;
  // Starts at 1 because arguments[0] is the word compare or table. The first argument without a
  // leading "--" ends the options, so whatever follows it is a file name, even if it begins with
  // "--".
  for (; i < arguments.size() && arguments[i].starts_with("--"); ++i) {
    std::string_view option = arguments[i];
    std::string_view value;
    const std::size_t equals = option.find('=');
    if (equals != std::string_view::npos) {
      value = option.substr(equals + 1);
      option = option.substr(0, equals);
    }
    if (option != "--format" && !(compare && option == "--fail-if-slower")) {
      return "unknown option " + std::string(arguments[i]) +
             " (tolvane-runs --help lists them)";
    }
    if (equals == std::string_view::npos) {
      if (i + 1 == arguments.size()) {
        return std::string(option) + " needs a value";
      }
      value = arguments[++i];
    }
    const std::string text(value);
    if (option == "--format") {
      if (value == "text") {
        reading.format = runs::OutputFormat::text;
      } else if (value == "json") {
        reading.format = runs::OutputFormat::json;
      } else if (!compare && value == "markdown") {
        reading.format = runs::OutputFormat::markdown;
      } else if (!compare && value == "csv") {
        reading.format = runs::OutputFormat::csv;
      } else {
        return "--format " + text + ": not one of " +
               (compare ? "text, json" : "text, markdown, csv, json");
      }
    } else {
      char *end = nullptr;
      const double percent = std::strtod(text.c_str(), &end);
      // Unlike --precision, 0% is accepted here. The comparison is again written so that NaN is
      // refused.
      if (text.empty() || end == text.c_str() ||
          std::string_view(end) != "%" || !(percent >= 0) || percent > 100) {
        return "--fail-if-slower " + text +
               ": not a percentage from 0% to 100%, such as 2%";
      }
      reading.fail_if_slower = percent;
    }
  }
  // `i` has already passed any separate value. In compare --format json A.json B.json it goes from
  // 1 to 2 for the value and then to 3, which leaves the two files.
  reading.files.assign(arguments.begin() + static_cast<std::ptrdiff_t>(i),
                       arguments.end());
  return std::nullopt;
}

// The subcommand counts only as the first word: in --runs 3 compare, the last word reaches series
// and is refused as an unknown option. No arguments at all means a series with its defaults.
int command(const std::vector<std::string_view> &arguments) {
  const bool compare = !arguments.empty() && arguments[0] == "compare";
  const bool table = !arguments.empty() && arguments[0] == "table";
  if (!compare && !table) {
    return series(arguments);
  }
  Reading reading;
  if (const auto fault = read_options(arguments, compare, reading)) {
    return bad_input(*fault);
  }
  if (compare) {
    if (reading.files.size() != 2) {
      return bad_input("compare takes two files: compare A.json B.json");
    }
    return runs::compare_files(reading.files[0], reading.files[1],
                               reading.format, reading.fail_if_slower);
  }
  if (reading.files.empty()) {
    return bad_input("table takes one file or more: table FILE...");
  }
  return runs::table_files(reading.files, reading.format);
}

}  // namespace

// What was printed and could not be written must not pass for a result.
int main(int argc, char **argv) {
  // Leaves out the program's name. The views point into argv, which lasts as long as the program.
  const int status = command({argv + 1, argv + argc});
  // Output may still sit in the buffer, so the flush brings out a late failure such as a full
  // disk; ferror also tells of a write that failed earlier.
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    std::fprintf(stderr, "tolvane-runs: cannot write standard output: %s\n",
                 std::strerror(errno));
    // A status that already tells of a failure is kept, so 2 stays 2 and only a success turns into
    // 1.
    return status == 0 ? 1 : status;
  }
  return status;
}
