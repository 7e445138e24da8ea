// SPDX-License-Identifier: MIT
#include "series_json.h"

#include <cmath>
#include <nlohmann/json.hpp>

namespace runs {

// Ordered, so that a file lists its fields as the schema does.
using json = nlohmann::ordered_json;

namespace {

// Whole numbers as the program prints its index: 4650, not 4650.0.
json number_json(double value) {
  // Below 1e15 a whole double fits in an int64_t, so the cast loses nothing. Larger values, NaN
  // and infinity fail the test and are passed on as doubles.
  if (std::floor(value) == value && std::fabs(value) < 1e15) {
    return static_cast<std::int64_t>(value);
  }
  return value;
}

// None becomes null. Only double goes through number_json; another type converts to JSON as it is.
template <typename T>
json or_null(const std::optional<T> &value) {
  if (!value) {
    return nullptr;
  }
  if constexpr (std::is_same_v<T, double>) {
    return number_json(*value);
  } else {
    return *value;
  }
}

json summary_json(const Series &series) {
  const Summary &s = series.summary;
  // Made an array from the start, so that a series without flags gives [] and not null.
  json flags = json::array();
  for (const Flag &flag : series.flags) {
    flags.push_back({{"code", flag.code}, {"text", flag.text}});
  }
  // The smallest value, or the largest with last, which is true only while conclude leaves values
  // in ascending order. front() and back() of an empty vector are undefined, so that case gives
  // null first.
  const auto end = [&s](bool last) -> json {
    if (s.values.empty()) {
      return nullptr;
    }
    return number_json(last ? s.values.back() : s.values.front());
  };
  // Each inner list is a pair that starts with a string, which is what makes the library build an
  // object here and not an array.
  return {{"runs", s.count()},
          {"median", or_null(s.median)},
          {"low", or_null(s.low)},
          {"high", or_null(s.high)},
          {"plus_minus_percent", or_null(s.plus_minus)},
          {"spread_percent", or_null(s.spread)},
          {"min", end(false)},
          {"max", end(true)},
          {"fit", series.fit()},
          {"flags", flags}};
}

// A fact that is none is still written, as null, since parse_series requires some of these fields
// to be there even without a value. Only browser is left out when it is none.
json machine_json(const Machine &m) {
  json machine = {{"processor", or_null(m.processor)},
                  {"logical_cpus", or_null(m.logical_cpus)},
                  {"architecture", or_null(m.architecture)},
                  {"os", or_null(m.os)},
                  {"os_version", or_null(m.os_version)},
                  {"kernel", or_null(m.kernel)},
                  {"c_library", or_null(m.c_library)},
                  {"virtual_machine", or_null(m.virtual_machine)},
                  {"governor", or_null(m.governor)},
                  {"frequency_mhz", or_null(m.frequency_mhz)},
                  {"max_frequency_mhz", or_null(m.max_frequency_mhz)},
                  {"pinned_cpu", or_null(m.pinned_cpu)},
                  {"model", or_null(m.model)},
                  {"boost", or_null(m.boost)},
                  {"smt", or_null(m.smt)},
                  {"isolated_cpus", or_null(m.isolated_cpus)},
                  {"nohz_full_cpus", or_null(m.nohz_full_cpus)},
                  {"memory_mib", or_null(m.memory_mib)}};
  if (m.browser) {
    machine["browser"] = *m.browser;
  }
  return machine;
}

// first and hidden are left out when none, and read_run accepts their absence; the other fields
// are written each time, with null where an optional one is none.
json run_json(const Run &run) {
  json out = {{"index", or_null(run.index)},
              {"report", or_null(run.report)},
              {"seconds", number_json(run.seconds)},
              {"exit_status", or_null(run.exit_status)},
              {"warnings", run.warnings},
              {"comparable", run.comparable},
              {"failure", or_null(run.failure)},
              {"load_start", or_null(run.load_start)},
              {"load_end", or_null(run.load_end)},
              {"others_percent", or_null(run.others_percent)}};
  if (run.first) {
    out["first"] = *run.first;
  }
  if (run.hidden) {
    out["hidden"] = *run.hidden;
  }
  return out;
}

// The reader: every field is checked for its type and for a value that a
// measurement can have, so that what compare and table print comes from
// sound data or not at all.
class Reader {
 public:
  explicit Reader(const std::string &name) : name_(name) {}

  // Does not return, so the callers can use a value straight after the check that would have
  // refused it.
  [[noreturn]] void fail(const std::string &what) const {
    throw NotASeries(name_ + ": " + what);
  }

  // where is the path to the parent with its dot, used only in messages: "runs[2]." and "index"
  // give "no field runs[2].index". The reference returned points into the parsed document and must
  // not outlive it.
  const json &member(const json &object, const char *key,
                     const std::string &where) const {
    const auto found = object.find(key);
    if (found == object.end()) {
      fail("no field " + where + key);
    }
    return *found;
  }

  // Unlike the readers of single values below, this refuses null as well.
  const json &object(const json &parent, const char *key,
                     const std::string &where) const {
    const json &value = member(parent, key, where);
    if (!value.is_object()) {
      fail(where + key + " is not an object");
    }
    return value;
  }

  // The field's value, or none where it is null, or absent and not
  // required.
  const json *value_of(const json &parent, const char *key,
                       const std::string &where, bool required) const {
    // contains must come before member, which fails on an absent key. required decides only
    // whether the key may be missing: null is accepted either way, and both cases reach the
    // callers as a null pointer.
    if (!required && !parent.contains(key)) {
      return nullptr;
    }
    const json &value = member(parent, key, where);
    return value.is_null() ? nullptr : &value;
  }

  std::optional<std::string> text(const json &parent, const char *key,
                                  const std::string &where,
                                  bool required = true) const {
    const json *present = value_of(parent, key, where, required);
    if (present == nullptr) {
      return std::nullopt;
    }
    const json &value = *present;
    if (!value.is_string()) {
      fail(where + key + " is not a string or null");
    }
    return value.get<std::string>();
  }

  // text lets null through as none, so a field that must have a value needs this second check.
  std::string required_text(const json &parent, const char *key,
                            const std::string &where) const {
    const auto value = text(parent, key, where);
    if (!value) {
      fail(where + key + " is null");
    }
    return *value;
  }

  std::optional<double> number(const json &parent, const char *key,
                               const std::string &where, double least,
                               double most, bool required = true) const {
    const json *present = value_of(parent, key, where, required);
    if (present == nullptr) {
      return std::nullopt;
    }
    const json &value = *present;
    if (!value.is_number()) {
      fail(where + key + " is not a number or null");
    }
    const double number = value.get<double>();
    // Both bounds are allowed values. Written as a negation, so that a value that compares with
    // neither bound, as NaN does, is refused too.
    if (!(number >= least && number <= most)) {
      fail(where + key + " is " + value.dump() + ", not a value it can have");
    }
    return number;
  }

  std::optional<int> integer(const json &parent, const char *key,
                             const std::string &where, int least, int most,
                             bool required = true) const {
    const json *present = value_of(parent, key, where, required);
    if (present == nullptr) {
      return std::nullopt;
    }
    const json &value = *present;
    // The library goes by how the number is written: 4 passes, while 4.0 is a floating-point
    // number and is refused.
    if (!value.is_number_integer()) {
      fail(where + key + " is not a whole number or null");
    }
    // Compared as a double, so that a number too large for int, or even for int64_t, is refused
    // before it is narrowed: 4294967297 could otherwise come out as 1.
    const double number = value.get<double>();
    if (!(number >= least && number <= most)) {
      fail(where + key + " is " + value.dump() + ", not a value it can have");
    }
    return static_cast<int>(value.get<std::int64_t>());
  }

  std::optional<bool> boolean(const json &parent, const char *key,
                              const std::string &where,
                              bool required = true) const {
    const json *present = value_of(parent, key, where, required);
    if (present == nullptr) {
      return std::nullopt;
    }
    const json &value = *present;
    if (!value.is_boolean()) {
      fail(where + key + " is not true, false or null");
    }
    return value.get<bool>();
  }

  bool required_boolean(const json &parent, const char *key,
                        const std::string &where) const {
    const auto value = boolean(parent, key, where);
    if (!value) {
      fail(where + key + " is null");
    }
    return *value;
  }

  // The list must be there and may be empty; null is not taken for an empty one.
  std::vector<std::string> texts(const json &parent, const char *key,
                                 const std::string &where) const {
    const json &value = member(parent, key, where);
    if (!value.is_array()) {
      fail(where + key + " is not a list");
    }
    std::vector<std::string> out;
    for (const json &item : value) {
      if (!item.is_string()) {
        fail(where + key + " holds something that is not a string");
      }
      out.push_back(item.get<std::string>());
    }
    return out;
  }

 private:
  // A reference, not a copy: the string given to the constructor must outlive the reader, as the
  // name parameter of parse_series does.
  const std::string &name_;
};

// Larger than any index a machine scores, by orders of magnitude, and
// longer than any run lasts.
constexpr double MOST_INDEX = 1e10;
// Nearly 116 days.
constexpr double MOST_SECONDS = 1e7;
constexpr int MOST_CPUS = 1 << 20;
constexpr double MOST_MHZ = 1e6;
constexpr double MOST_MEMORY_MIB = 1e12;
constexpr double MOST_LOAD = 1e7;
// JSON nested deeper than any series is: refused before it is built.
constexpr int MOST_DEPTH = 16;

// i counts from 0, and so do the messages. Fields read with a final false may be absent; the
// others must be there, though index, report and exit_status may be null. seconds may not, as Run
// holds it as a plain double that cannot say none.
Run read_run(const Reader &reader, const json &item, std::size_t i) {
  const std::string where = "runs[" + std::to_string(i) + "].";
  if (!item.is_object()) {
    reader.fail("runs[" + std::to_string(i) + "] is not an object");
  }
  Run run;
  run.index = reader.number(item, "index", where, 0, MOST_INDEX);
  run.report = reader.text(item, "report", where);
  const auto seconds = reader.number(item, "seconds", where, 0, MOST_SECONDS);
  if (!seconds) {
    reader.fail(where + "seconds is null");
  }
  run.seconds = *seconds;
  // Negative statuses are accepted too, and 1 << 30 on either side stays within int.
  run.exit_status = reader.integer(item, "exit_status", where, -(1 << 30),
                                   1 << 30);
  run.warnings = reader.texts(item, "warnings", where);
  run.comparable = reader.required_boolean(item, "comparable", where);
  run.failure = reader.text(item, "failure", where, false);
  run.first = reader.boolean(item, "first", where, false);
  run.hidden = reader.boolean(item, "hidden", where, false);
  run.load_start = reader.number(item, "load_start", where, 0, MOST_LOAD, false);
  run.load_end = reader.number(item, "load_end", where, 0, MOST_LOAD, false);
  run.others_percent =
      reader.number(item, "others_percent", where, 0, 100, false);
  return run;
}

}  // namespace

// Writes the fields that parse_series asks for, under the same names, so a field renamed here must
// be renamed there. The text keeps the order of the lists below, with format and version ahead of
// the data.
std::string series_json(const Series &series) {
  json runs = json::array();
  for (const Run &run : series.runs) {
    runs.push_back(run_json(run));
  }
  const json out = {
      {"format", "tolvane-series"},
      {"version", SERIES_VERSION},
      {"source", series.source},
      {"date", series.date},
      {"complete", series.complete},
      {"ended_by", or_null(series.ended_by)},
      {"program",
       {{"version", or_null(series.program.version)},
        {"build", series.program.build},
        {"path", or_null(series.program.path)},
        {"compiler", or_null(series.program.compiler)},
        {"sha256", or_null(series.program.sha256)}}},
      {"machine", machine_json(series.machine)},
      {"runs", runs},
      {"summary", summary_json(series)}};
  return out.dump(2) + "\n";
}

// Checks from the outside in: size, JSON, nesting, format, version, and only then the fields, so
// that a file of another kind is refused as such and not for some missing field. These checks
// throw NotASeries through reader.fail, so a caller gets a whole series or none.
Series parse_series(std::string_view text, const std::string &name) {
  const Reader reader(name);
  if (text.size() > MOST_SERIES_BYTES) {
    reader.fail("too large for a series (" + std::to_string(text.size()) +
                " bytes, at most " + std::to_string(MOST_SERIES_BYTES) + ")");
  }
  // The parser itself keeps no limit on nesting: the callback refuses a
  // document nested deeper than a series is, before its values are built.
  bool too_deep = false;
  // A depth of 16 passes and 17 is refused. Returning false makes the parser drop the value, not
  // stop, so the flag carries the refusal past the end of the parse.
  const json::parser_callback_t depth_check =
      [&too_deep](int depth, json::parse_event_t, json &) {
        if (depth > MOST_DEPTH) {
          too_deep = true;
          return false;
        }
        return true;
      };
  json document;
  try {
    document = json::parse(text.begin(), text.end(), depth_check);
  } catch (const json::exception &error) {
    // Turns the library's exception into NotASeries, so that bad JSON reaches the caller like the
    // other faults.
    reader.fail(std::string("not JSON: ") + error.what());
  }
  // Tested before the format, as a document with dropped parts could otherwise be refused for the
  // wrong reason.
  if (too_deep) {
    reader.fail("not a series of Tolvane runs: nested deeper than one");
  }
  // contains comes before operator[], which would add a missing key to the document.
  if (!document.is_object() || !document.contains("format") ||
      document["format"] != "tolvane-series") {
    reader.fail("not a series of Tolvane runs (no \"format\": "
                "\"tolvane-series\")");
  }
  // document is not const, so a missing version is added here as null, and the check below refuses
  // it with "null" in the message. The reference holds only while no further key is added to
  // document.
  const json &version = document["version"];
  if (!version.is_number_integer() || version.get<double>() < 1) {
    reader.fail("not a version of the series format: " + version.dump());
  }
  // Compared as a double, so that a huge number cannot wrap into the accepted range, which is 1 to
  // SERIES_VERSION.
  if (version.get<double>() > SERIES_VERSION) {
    reader.fail("version " + version.dump() +
                " of the series format, newer than this tolvane-runs reads "
                "(version " + std::to_string(SERIES_VERSION) +
                "); read it with a newer one");
  }

  Series series;
  series.source = reader.required_text(document, "source", "");
  if (series.source != "tolvane-runs" && series.source != "page") {
    reader.fail("source is \"" + series.source + "\", not one it can be");
  }
  series.date = reader.required_text(document, "date", "");
  series.complete = reader.required_boolean(document, "complete", "");
  series.ended_by = reader.text(document, "ended_by", "", false);

  const json &program = reader.object(document, "program", "");
  // version must be there but may be null, while path, compiler and sha256 may also be absent.
  series.program.version = reader.text(program, "version", "program.");
  series.program.build = reader.required_text(program, "build", "program.");
  if (series.program.build != "static" && series.program.build != "dynamic" &&
      series.program.build != "webassembly" &&
      series.program.build != "unknown") {
    reader.fail("program.build is \"" + series.program.build +
                "\", not one it can be");
  }
  series.program.path = reader.text(program, "path", "program.", false);
  series.program.compiler =
      reader.text(program, "compiler", "program.", false);
  series.program.sha256 = reader.text(program, "sha256", "program.", false);

  const json &m = reader.object(document, "machine", "");
  const std::string at = "machine.";
  Machine &machine = series.machine;
  machine.processor = reader.text(m, "processor", at);
  // A count, so at least 1; pinned_cpu below is an index and starts from 0.
  machine.logical_cpus = reader.integer(m, "logical_cpus", at, 1, MOST_CPUS);
  machine.architecture = reader.text(m, "architecture", at);
  machine.os = reader.text(m, "os", at);
  machine.os_version = reader.text(m, "os_version", at);
  machine.kernel = reader.text(m, "kernel", at, false);
  machine.c_library = reader.text(m, "c_library", at, false);
  machine.virtual_machine = reader.boolean(m, "virtual_machine", at);
  machine.governor = reader.text(m, "governor", at, false);
  machine.frequency_mhz =
      reader.number(m, "frequency_mhz", at, 0, MOST_MHZ, false);
  machine.max_frequency_mhz =
      reader.number(m, "max_frequency_mhz", at, 0, MOST_MHZ, false);
  machine.pinned_cpu =
      reader.integer(m, "pinned_cpu", at, 0, MOST_CPUS, false);
  machine.browser = reader.text(m, "browser", at, false);
  machine.model = reader.text(m, "model", at, false);
  machine.boost = reader.boolean(m, "boost", at, false);
  machine.smt = reader.boolean(m, "smt", at, false);
  machine.isolated_cpus = reader.text(m, "isolated_cpus", at, false);
  machine.nohz_full_cpus = reader.text(m, "nohz_full_cpus", at, false);
  machine.memory_mib =
      reader.number(m, "memory_mib", at, 0, MOST_MEMORY_MIB, false);

  const json &runs = reader.member(document, "runs", "");
  if (!runs.is_array()) {
    reader.fail("runs is not a list");
  }
  // Refused before any run is read, so that conclude gets at most MOST_RUNS runs from a file.
  if (runs.size() > static_cast<std::size_t>(MOST_RUNS)) {
    reader.fail("more runs than a series holds (" +
                std::to_string(runs.size()) + ")");
  }
  for (std::size_t i = 0; i < runs.size(); ++i) {
    series.runs.push_back(read_run(reader, runs[i], i));
  }

  // What the file says of its runs is not read: the summary and the flags
  // are the runs' own, worked out again.
  reader.object(document, "summary", "");
  // Comes last, as it works from the runs and from how the series ended, which must be filled in
  // by then.
  conclude(series);
  return series;
}

}  // namespace runs
