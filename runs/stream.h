// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace runs {

// How far a run of tolvane has come, read from its standard output: the
// banner, its two status texts and the report, each a phase of the run.
enum class Phase { starting, announced, calibrating, testing, reported };

struct Stream {
  Phase phase = Phase::starting;
  std::string version;  // from the banner
  std::string report;   // what follows "CPU performance index: "
  // Empty while the bytes so far are the program's stream, or the start of
  // it; otherwise what is wrong, in plain words.
  std::string fault;
};

// Reads the standard output that a run wrote so far, or all of it when the
// run ended. Line ends may be CR LF, as the Windows program writes them.
Stream read_stream(std::string_view out, bool ended);

// Standard error, line by line: the program begins each of its lines with
// "tolvane: ", and its warnings with "tolvane: warning: ".
struct ErrorLines {
  std::vector<std::string> warnings;
  std::vector<std::string> errors;
  std::vector<std::string> foreign;  // lines that are not the program's
};

ErrorLines read_error_lines(std::string_view err);

// The phase as the program's own status text shows it.
const char *phase_text(Phase phase);

}  // namespace runs
