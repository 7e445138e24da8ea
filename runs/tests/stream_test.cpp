// SPDX-License-Identifier: MIT
#include "stream.h"

#include <gtest/gtest.h>

#include <string>

namespace runs {
namespace {

// Tests the reading of a run's two output streams, mostly through a table of outputs that are
// complete, cut short or altered. The cases build on one correct stream, cutting it after a phase
// or adding bytes to it. Each also says whether the run has ended, since a stream cut short is a
// fault only then. The phase is checked on faults as well, because it has to stay at the last one
// reached.
const std::string banner =
    "Tolvane version 2.3\n\tA benchmark of the processor and its "
    "floating-point unit\n\n";
// Uses the banner above, which has to be defined first: strings in one file are initialized in the
// order they stand.
const std::string whole = banner +
                          "Initializing...\rTesting... please wait.\r"
                          "CPU performance index: 3871";

struct StreamCase {
  std::string out;
  bool ended;
  // Whether there is a fault at all; its wording is not compared.
  bool fault;
  Phase phase;
  // Empty unless the phase is reported, even where the output already holds a full index.
  const char *report;
};

TEST(Stream, PhasesReportsAndFaults) {
  // The same bytes may stand twice with a different end: the whole stream is still testing while
  // the run goes on, and reported with "3871" once it has ended. Likewise an empty output is fine
  // at first and a fault at the end.
  const StreamCase cases[] = {
      {"", false, false, Phase::starting, ""},
      {"Tolvane ver", false, false, Phase::starting, ""},
      {banner, false, false, Phase::announced, ""},
      {banner + "Initializing...\r", false, false, Phase::calibrating, ""},
      {banner + "Initializing...\rTesting... please wait.\r", false,
       false, Phase::testing, ""},
      {whole, false, false, Phase::testing, ""},
      {whole, true, false, Phase::reported, "3871"},
      // The Windows program's line ends.
      {"Tolvane version 2.3\r\n\tA benchmark\r\n\r\nInitializing...\r"
       "Testing... please wait.\rCPU performance index: 12",
       true, false, Phase::reported, "12"},
      {banner + "Initializing...\rTesting... please wait.\r"
                "CPU performance index: NaN",
       true, false, Phase::reported, "NaN"},
      {banner + "Initializing...\rTesting... please wait.\r"
                "CPU performance index: Inf",
       true, false, Phase::reported, "Inf"},
      {banner + "Initializing...\rTesting... please wait.\r"
                "CPU performance index: In",
       false, false, Phase::testing, ""},
      // Ended early, or not the stream at all.
      {"", true, true, Phase::starting, ""},
      {banner + "Initializing...\r", true, true, Phase::calibrating, ""},
      {"Hello, world\n", false, true, Phase::starting, ""},
      {banner + "Hello\n", false, true, Phase::announced, ""},
      {whole + "\n", true, true, Phase::testing, ""},
      {whole + "0 and more", false, true, Phase::testing, ""},
      {banner + "Initializing...\rTesting... please wait.\r"
                "CPU performance index: 12345678901",
       true, true, Phase::testing, ""},
      {banner + "Initializing...\rTesting... please wait.\r"
                "CPU performance index: -12",
       true, true, Phase::testing, ""},
      {banner + "Initializing...\rTesting... please wait.\r"
                "CPU performance index: ",
       true, true, Phase::testing, ""},
      {"Tolvane version \n", false, true, Phase::starting, ""},
      {"Tolvane version 2.3\n\tA\x01 benchmark\n\n", false, true,
       Phase::starting, ""},
  };
  for (const StreamCase &c : cases) {
    // The output is printed with each failed check, as the cases have no names.
    const Stream stream = read_stream(c.out, c.ended);
    EXPECT_EQ(stream.phase, c.phase) << c.out;
    EXPECT_EQ(!stream.fault.empty(), c.fault) << c.out << ": " << stream.fault;
    EXPECT_EQ(stream.report, c.report) << c.out;
  }
  // The table has no column for the version, so it is checked once here, without the banner's
  // other words or its line end.
  EXPECT_EQ(read_stream(whole, true).version, "2.3");
}

TEST(Stream, ErrorLinesAreSortedByWhatTheySay) {
  // The input mixes the kinds and the line ends: one line ends in CR LF, and the last has no end
  // at all but must still be counted.
  const ErrorLines lines = read_error_lines(
      "tolvane: warning: the benchmark had 41% of a processor\n"
      "tolvane: the tick clock stopped: timer_settime failed\r\n"
      "Segmentation fault\n"
      "tolvane: warning: a last line without its line end");
  // The sizes are asserted, not just expected, since the indexing below would otherwise run past
  // the end.
  ASSERT_EQ(lines.warnings.size(), 2U);
  EXPECT_EQ(lines.warnings[0],
            "tolvane: warning: the benchmark had 41% of a processor");
  EXPECT_EQ(lines.warnings[1],
            "tolvane: warning: a last line without its line end");
  ASSERT_EQ(lines.errors.size(), 1U);
  // The CR is gone from the stored line, while the program's prefix stays.
  EXPECT_EQ(lines.errors[0],
            "tolvane: the tick clock stopped: timer_settime failed");
  ASSERT_EQ(lines.foreign.size(), 1U);
  EXPECT_EQ(lines.foreign[0], "Segmentation fault");
}

}  // namespace
}  // namespace runs
