// SPDX-License-Identifier: MIT
// compare and table: series that others made, read with suspicion, each
// concluded again from its runs.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "platform.h"
#include "run_series.h"
#include "series_json.h"

namespace runs {

namespace {

using json = nlohmann::ordered_json;

// The name is the path as the caller gave it, kept beside the series so that an output can say
// which file its figures came from.
struct Loaded {
  std::string name;
  Series series;
};

// A failure is reported on stderr here, so a caller only has to return status 2. Both callers
// finish loading before they print, so a file that fails leaves stdout empty.
std::optional<Loaded> load(const std::string &path) {
  std::string error;
  const auto text = read_file(path, MOST_SERIES_BYTES, error);
  if (!text) {
    std::fprintf(stderr, "tolvane-runs: %s: %s\n", path.c_str(),
                 error.c_str());
    return std::nullopt;
  }
  try {
    return Loaded{path, parse_series(*text, path)};
  } catch (const NotASeries &fault) {
    // The message already begins with the name handed to parse_series, so the path is not put in
    // front of it as it is for a read error.
    std::fprintf(stderr, "tolvane-runs: %s\n", fault.what());
    return std::nullopt;
  }
}

// Text from a file that someone else wrote, made safe for a terminal.
std::string shown(const std::optional<std::string> &text, std::size_t most) {
  // Bytes below 0x20 and DEL become '?'. The cast matters where char is signed: without it the
  // bytes of UTF-8 text from 0x80 up would be negative and would be replaced too.
  std::string out;
  for (const char c : text.value_or("unknown")) {
    out += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c;
  }
  // The limit counts bytes and includes the dots: with a limit of 48, a text of 60 bytes keeps its
  // first 45 and gains "...". The limit must be at least 3, or the subtraction wraps round.
  if (out.size() > most) {
    out = out.substr(0, most - 3) + "...";
  }
  return out;
}

// Gives a label such as "Some CPU, Linux 6.1, BUILD (page)". The processor has its place even when
// unrecorded, as "unknown", while a missing system is left out, and its version with it.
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

// A missing figure stays in the output as null, so that a reader of the JSON can tell it from a
// real 0.
json number_or_null(const std::optional<double> &value) {
  return value ? json(*value) : json(nullptr);
}

json flags_json(const Series &series) {
  json flags = json::array();
  for (const Flag &flag : series.flags) {
    flags.push_back({{"code", flag.code}, {"text", flag.text}});
  }
  return flags;
}

json summary_json(const Loaded &loaded) {
  const Summary &s = loaded.series.summary;
  return {{"file", loaded.name},
          {"machine", machine_of(loaded.series)},
          {"runs", s.count()},
          {"median", number_or_null(s.median)},
          {"low", number_or_null(s.low)},
          {"high", number_or_null(s.high)},
          {"plus_minus_percent", number_or_null(s.plus_minus)},
          {"spread_percent", number_or_null(s.spread)},
          {"fit", loaded.series.fit()},
          {"flags", flags_json(loaded.series)}};
}

// What the two records say differently, of what moves an index besides the
// processor: each named where both record it.
struct Difference {
  // The label of the field, worded to fit after "A's" in the text output. The two values below are
  // already cleaned and cut for display.
  std::string what;
  std::string a, b;
};

// Looks at a fixed list of fields and keeps their order in the result. An empty result means that
// no field recorded on both sides differs, not that the two machines are alike.
std::vector<Difference> differences(const Series &a, const Series &b) {
  std::vector<Difference> found;
  const auto differ = [&found](const char *what,
                               const std::optional<std::string> &x,
                               const std::optional<std::string> &y) {
    // The full texts are compared, and cleaned and cut only afterwards, so a difference beyond the
    // 48 bytes shown still counts.
    if (x && y && *x != *y) {
      found.push_back({what, shown(x, 48), shown(y, 48)});
    }
  };
  const auto yes_no = [](const std::optional<bool> &value)
      -> std::optional<std::string> {
    // An unrecorded answer must stay empty: turned into "no", it would count as a difference from
    // a recorded "yes".
    if (!value) {
      return std::nullopt;
    }
    return *value ? "yes" : "no";
  };
  const auto system = [](const Machine &m) -> std::optional<std::string> {
    if (!m.os) {
      return std::nullopt;
    }
    return *m.os + (m.os_version ? " " + *m.os_version : "");
  };
  differ("build", a.program.build, b.program.build);
  differ("compiler", a.program.compiler, b.program.compiler);
  differ("C library", a.machine.c_library, b.machine.c_library);
  differ("system", system(a.machine), system(b.machine));
  differ("governor", a.machine.governor, b.machine.governor);
  differ("virtual machine", yes_no(a.machine.virtual_machine),
         yes_no(b.machine.virtual_machine));
  differ("boost", yes_no(a.machine.boost), yes_no(b.machine.boost));
  differ("SMT", yes_no(a.machine.smt), yes_no(b.machine.smt));
  return found;
}

// The number printed is that of the runs which conclude found comparable, so it can be lower than
// the number of runs in the file.
void describe(const char *which, const Loaded &loaded) {
  const Summary &s = loaded.series.summary;
  std::printf("%s: %s\n   %s, %d run%s fit for comparing", which,
              loaded.name.c_str(), machine_of(loaded.series).c_str(),
              s.count(), s.count() == 1 ? "" : "s");
  if (s.median) {
    std::printf(", median %s", fixed(*s.median, 0).c_str());
  }
  // The test of low stands for both ends of the interval, since high is read unchecked: whatever
  // fills a summary has to set the two together.
  if (s.low) {
    std::printf(" (95%% interval %s to %s)", fixed(*s.low, 0).c_str(),
                fixed(*s.high, 0).c_str());
  }
  std::printf("\n");
}

// Why a series is not fit, as its flags say.
void caveats(const char *which, const Loaded &loaded) {
  // Prints nothing for a fit series, which is one without flags.
  for (const Flag &flag : loaded.series.flags) {
    std::printf("  %s: %s\n", which, flag.text.c_str());
  }
}

// A verdict to check: 1 when B is slower than A by more than the limit,
// 3 when the series cannot say.
int status_of(const Comparison &comparison,
              const std::optional<double> &fail_if_slower) {
  // compare_series sets a shift only when it reaches the rank test, so the verdicts "unfit" and
  // "cannot-tell" both end here, whether or not a limit was given.
  if (!comparison.shift) {
    return 3;
  }
  // The percent is negative when B is slower, hence the change of sign: with a limit of 3, -4.2
  // gives status 1 and -2.0 gives 0, as does exactly -3. The verdict is tested as well, so that a
  // drop within the noise does not fail the check.
  if (fail_if_slower && comparison.verdict == "slower" &&
      -comparison.percent > *fail_if_slower) {
    return 1;
  }
  return 0;
}

// A field of a CSV line, quoted where it holds what would end it.
std::string csv_field(const std::string &text) {
  // Quotes inside a quoted field are doubled, so the text a "b", c becomes "a ""b"", c". A text
  // with no comma, quote or line break goes out unchanged.
  if (text.find_first_of(",\"\n\r") == std::string::npos) {
    return text;
  }
  std::string quoted = "\"";
  for (const char c : text) {
    quoted += c == '"' ? "\"\"" : std::string(1, c);
  }
  return quoted + "\"";
}

// A cell of a Markdown table: a bar would end it.
std::string markdown_cell(const std::string &text) {
  std::string cell;
  for (const char c : text) {
    cell += c == '|' ? "\\|" : std::string(1, c);
  }
  return cell;
}

// A missing figure becomes an empty CSV field, which keeps the later columns in their places.
std::string figure(const std::optional<double> &value, int digits) {
  return value ? fixed(*value, digits) : "";
}

// The codes are joined by spaces, as in "too-few spread". None of the codes that conclude sets
// holds a comma or a quote, so the list goes into a CSV line without csv_field.
std::string codes(const Series &series) {
  std::string list;
  for (const Flag &flag : series.flags) {
    list += (list.empty() ? "" : " ") + flag.code;
  }
  return list;
}

}  // namespace

// Returns 2 when a file cannot be loaded, and otherwise what status_of gives: 0, 1 or 3. A is
// loaded first, and B is not read if A fails.
int compare_files(const std::string &a_path, const std::string &b_path,
                  OutputFormat format,
                  const std::optional<double> &fail_if_slower) {
  const auto a = load(a_path);
  if (!a) {
    return 2;
  }
  const auto b = load(b_path);
  if (!b) {
    return 2;
  }
  const Comparison comparison = compare_series(a->series, b->series);
  const std::vector<Difference> found = differences(a->series, b->series);
  // Worked out before the format is looked at, so that JSON and text output end with the same
  // status.
  const int status = status_of(comparison, fail_if_slower);
  if (format == OutputFormat::json) {
    json out = {{"a", summary_json(*a)},
                {"b", summary_json(*b)},
                {"verdict", comparison.verdict},
                {"text", comparison.text}};
    if (comparison.shift) {
      out["shift"] = comparison.shift->shift;
      out["low"] = comparison.shift->low;
      out["high"] = comparison.shift->high;
      out["p"] = comparison.shift->p;
      out["percent"] = comparison.percent;
      out["low_percent"] = comparison.low_percent;
      out["high_percent"] = comparison.high_percent;
    } else {
      // The keys are written as null when there was no test, so the object has the same keys
      // whatever the verdict.
      for (const char *key : {"shift", "low", "high", "p", "percent",
                              "low_percent", "high_percent"}) {
        out[key] = nullptr;
      }
    }
    // Made an array from the start, so that a comparison with no differences lists [] and not
    // null.
    json listed = json::array();
    for (const Difference &d : found) {
      listed.push_back({{"what", d.what}, {"a", d.a}, {"b", d.b}});
    }
    out["differences"] = listed;
    out["fail_if_slower_percent"] = number_or_null(fail_if_slower);
    out["status"] = status;
    std::printf("%s\n", out.dump(2).c_str());
    return status;
  }
  describe("A", *a);
  describe("B", *b);
  std::printf("\n%s\n", comparison.text.c_str());
  for (const Difference &d : found) {
    std::printf("  A's %s is %s and B's %s: the difference measures that as "
                "well as the processors.\n",
                d.what.c_str(), d.a.c_str(), d.b.c_str());
  }
  caveats("A", *a);
  caveats("B", *b);
  // Status 1 arises only when a limit was given, so the limit can be read here without a test.
  if (status == 1) {
    std::printf("B is slower than A by more than %s%%.\n",
                fixed(*fail_if_slower, 1).c_str());
  }
  return status;
}

// One file that cannot be loaded ends the whole table with status 2. Once all are loaded the
// status is 0, even if some series are unfit: their rows say so.
int table_files(const std::vector<std::string> &files, OutputFormat format) {
  std::vector<Loaded> all;
  for (const std::string &file : files) {
    auto loaded = load(file);
    if (!loaded) {
      return 2;
    }
    all.push_back(std::move(*loaded));
  }
  // The fastest first; a series without a run fit for comparing last.
  std::stable_sort(all.begin(), all.end(),
                   [](const Loaded &x, const Loaded &y) {
                     return x.series.summary.median.value_or(-1) >
                            y.series.summary.median.value_or(-1);
                   });
  if (format == OutputFormat::json) {
    json rows = json::array();
    for (const Loaded &loaded : all) {
      rows.push_back(summary_json(loaded));
    }
    std::printf("%s\n", rows.dump(2).c_str());
    return 0;
  }
  if (format == OutputFormat::csv) {
    // The names must stay in the order of the values printed below. Machine and file go through
    // csv_field because they can hold commas; machine_of puts commas in itself.
    std::printf("median,low,high,plus_minus_percent,spread_percent,runs,fit,"
                "flags,machine,file\n");
    for (const Loaded &loaded : all) {
      const Summary &s = loaded.series.summary;
      std::printf("%s,%s,%s,%s,%s,%d,%s,%s,%s,%s\n",
                  figure(s.median, 1).c_str(), figure(s.low, 1).c_str(),
                  figure(s.high, 1).c_str(), figure(s.plus_minus, 2).c_str(),
                  figure(s.spread, 2).c_str(), s.count(),
                  loaded.series.fit() ? "yes" : "no",
                  codes(loaded.series).c_str(),
                  csv_field(machine_of(loaded.series)).c_str(),
                  csv_field(shown(loaded.name, 4096)).c_str());
    }
    return 0;
  }
  if (format == OutputFormat::markdown) {
    std::printf("| median | 95%% interval | runs | fit | machine | file |\n"
                "|---:|---|---:|---|---|---|\n");
  } else {
    // The column widths repeat those of the row format further down, and the two have to change
    // together.
    std::printf("%8s  %-19s  %4s  %-5s  %s\n", "median", "95% interval",
                "runs", "fit", "machine, file");
  }
  for (const Loaded &loaded : all) {
    const Summary &s = loaded.series.summary;
    const std::string median = s.median ? fixed(*s.median, 0) : "-";
    // Reads as "980-1020 (+-2.0%)". Only low is tested, so high and plus_minus must be present
    // whenever low is.
    const std::string interval =
        s.low ? fixed(*s.low, 0) + "-" + fixed(*s.high, 0) + " (+-" +
                    fixed(*s.plus_minus, 1) + "%)"
              : "-";
    const std::string fit = loaded.series.fit() ? "yes" : "no";
    if (format == OutputFormat::markdown) {
      std::printf("| %s | %s | %d | %s | %s | %s |\n", median.c_str(),
                  interval.c_str(), s.count(), fit.c_str(),
                  markdown_cell(machine_of(loaded.series)).c_str(),
                  markdown_cell(shown(loaded.name, 4096)).c_str());
    } else {
      std::printf("%8s  %-19s  %4d  %-5s  %s, %s\n", median.c_str(),
                  interval.c_str(), s.count(), fit.c_str(),
                  machine_of(loaded.series).c_str(), loaded.name.c_str());
    }
  }
  return 0;
}

}  // namespace runs
