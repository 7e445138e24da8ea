// SPDX-License-Identifier: MIT
#include "stream.h"

#include <cctype>

namespace runs {

namespace {

// Checks a run's standard output against a fixed sequence of texts and tells how far the run has
// come, and sorts its standard error by line prefix. The output is parsed afresh from the front on
// each call, so nothing is kept between calls. A reading step returns false both when the bytes
// run out and when they are wrong; only the fault text tells the two apart. In both cases the
// phase reached before that step stands.
constexpr std::string_view banner = "Tolvane version ";
constexpr std::string_view calibrating = "Initializing...\r";
constexpr std::string_view testing = "Testing... please wait.\r";
constexpr std::string_view report = "CPU performance index: ";

// Walks the stream from the front; each step either matches, stops at the
// end of what was written so far, or finds a fault.
class Reader {
 public:
  explicit Reader(std::string_view text) : rest_(text) {}

  // Matches `literal`; false at the end of the text or on a mismatch
  // (then `fault` is set).
  bool literal(std::string_view literal, std::string &fault) {
    // Compares only the bytes that are there: "Tolvane ver" agrees with the first 11 of the
    // banner's 16, so the result is false without a fault.
    const std::size_t n = std::min(literal.size(), rest_.size());
    if (rest_.substr(0, n) != literal.substr(0, n)) {
      fault = "expected \"" + printable(literal) + "\", found \"" +
              printable(rest_.substr(0, literal.size())) + "\"";
      return false;
    }
    rest_.remove_prefix(n);
    return n == literal.size();
  }

  // A line end: LF, or CR LF.
  bool line_end(std::string &fault) {
    if (!rest_.empty() && rest_.front() == '\r') {
      // A CR at the very end may be the first half of a CR LF, so it means waiting for more, not a
      // fault.
      if (rest_.size() == 1) {
        rest_.remove_prefix(1);
        return false;
      }
      rest_.remove_prefix(1);
    }
    return literal("\n", fault);
  }

  // Characters up to a line end, none of them a control character.
  bool text(std::string &out, std::string &fault, std::size_t most) {
    while (!rest_.empty() && rest_.front() != '\n' && rest_.front() != '\r') {
      // Unsigned, so that bytes from 0x80 up do not turn negative and pass for control characters.
      const unsigned char c = static_cast<unsigned char>(rest_.front());
      if (c < 0x20 && c != '\t') {
        fault = "a control character in the banner";
        return false;
      }
      out.push_back(rest_.front());
      rest_.remove_prefix(1);
      if (out.size() > most) {
        fault = "a banner line too long";
        return false;
      }
    }
    // False when the bytes ran out before a line end: the line may still grow, so its text is not
    // final.
    return !rest_.empty();
  }

  std::string_view rest() const { return rest_; }
  void skip(std::size_t n) { rest_.remove_prefix(n); }

  static std::string printable(std::string_view text) {
    std::string out;
    // The cut at 40 characters and the escapes keep a fault message short and on one line.
    for (const char c : text.substr(0, 40)) {
      if (c == '\r') {
        out += "\\r";
      } else if (c == '\n') {
        out += "\\n";
      } else if (c == '\t') {
        out += "\\t";
      } else if (static_cast<unsigned char>(c) < 0x20 ||
                 static_cast<unsigned char>(c) >= 0x7f) {
        out += '?';
      } else {
        out += c;
      }
    }
    return out;
  }

 private:
  std::string_view rest_;
};

bool is_report(std::string_view value) {
  if (value == "NaN" || value == "Inf" || value == "-Inf") {
    return true;
  }
  // Ten digits: more than any machine scores, and no more than a series'
  // file holds.
  if (value.empty() || value.size() > 10) {
    return false;
  }
  for (const char c : value) {
    // The cast is needed because isdigit is undefined for negative values other than EOF.
    if (std::isdigit(static_cast<unsigned char>(c)) == 0) {
      return false;
    }
  }
  return true;
}

// An empty value passes, as the start of any of the three words, and so does "In". Digits need no
// case of their own, since the start of a number is itself a number.
bool is_report_prefix(std::string_view value) {
  for (const std::string_view whole : {"NaN", "Inf", "-Inf"}) {
    if (whole.substr(0, value.size()) == value) {
      return true;
    }
  }
  return is_report(value);
}

Stream read(std::string_view out, bool ended) {
  Stream stream;
  Reader reader(out);
  std::string &fault = stream.fault;
  if (!reader.literal(banner, fault)) {
    return stream;
  }
  std::string version;
  if (!reader.text(version, fault, 80)) {
    return stream;
  }
  if (version.empty() || version.find_first_of(" \t") != std::string::npos) {
    fault = "the banner names no version";
    return stream;
  }
  if (!reader.line_end(fault)) {
    return stream;
  }
  // Set only once the line end is seen, so a version cut off in the middle is not given out as
  // whole.
  stream.version = version;
  if (!reader.literal("\t", fault)) {
    return stream;
  }
  std::string credit;
  // The first line end closes the credit line, the second is the empty line after it.
  if (!reader.text(credit, fault, 200) || !reader.line_end(fault) ||
      !reader.line_end(fault)) {
    return stream;
  }
  stream.phase = Phase::announced;
  if (!reader.literal(calibrating, fault)) {
    return stream;
  }
  stream.phase = Phase::calibrating;
  if (!reader.literal(testing, fault)) {
    return stream;
  }
  stream.phase = Phase::testing;
  if (!reader.literal(report, fault)) {
    return stream;
  }
  // All that remains counts as the value, so even a line end after the index is a fault.
  const std::string_view value = reader.rest();
  // While the run goes on, "38" may yet become "3871", so a good value leaves the phase at testing
  // until the end settles it.
  if (ended ? !is_report(value) : !is_report_prefix(value)) {
    fault = "the report is not an index: \"" + Reader::printable(value) + "\"";
    return stream;
  }
  if (ended) {
    stream.phase = Phase::reported;
    stream.report = std::string(value);
  }
  return stream;
}

}  // namespace

Stream read_stream(std::string_view out, bool ended) {
  Stream stream = read(out, ended);
  // Running out of bytes is no fault to the reader above; it becomes one here, once no more can
  // come.
  if (ended && stream.fault.empty() && stream.phase != Phase::reported) {
    stream.fault = out.empty() ? "it wrote nothing"
                               : "it ended before its report";
  }
  return stream;
}

ErrorLines read_error_lines(std::string_view err) {
  ErrorLines lines;
  while (!err.empty()) {
    // Without a line end, find gives npos: substr then takes the rest, and the last line still
    // counts.
    const std::size_t end = err.find('\n');
    std::string_view line = err.substr(0, end);
    err.remove_prefix(end == std::string_view::npos ? err.size() : end + 1);
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    // Must be tested before the shorter prefix, which warnings also begin with.
    if (line.starts_with("tolvane: warning: ")) {
      lines.warnings.emplace_back(line);
    } else if (line.starts_with("tolvane: ")) {
      lines.errors.emplace_back(line);
    } else {
      lines.foreign.emplace_back(line);
    }
  }
  return lines;
}

const char *phase_text(Phase phase) {
  switch (phase) {
    case Phase::starting:
      return "starting";
    // No status text has been written yet in this phase, so it shows the same as the one before.
    case Phase::announced:
      return "starting";
    case Phase::calibrating:
      return "Initializing...";
    case Phase::testing:
      return "Testing... please wait.";
    case Phase::reported:
      return "reported";
  }
  return "";
}

}  // namespace runs
