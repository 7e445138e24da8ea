// SPDX-License-Identifier: MIT
#include "stream.h"

#include <gtest/gtest.h>

#include <string>

namespace runs {
namespace {

const std::string banner =
    "Tolvane version 2.3\n\tA benchmark of the processor and its "
    "floating-point unit\n\n";
const std::string whole = banner +
                          "Initializing...\rTesting... please wait.\r"
                          "CPU performance index: 3871";

struct StreamCase {
  std::string out;
  bool ended;
  Phase phase;
  bool fault;
  const char *report;
};

TEST(Stream, PhasesReportsAndFaults) {
  const StreamCase cases[] = {
      {"", false, Phase::starting, false, ""},
      {"Tolvane ver", false, Phase::starting, false, ""},
      {banner, false, Phase::announced, false, ""},
      {banner + "Initializing...\r", false, Phase::calibrating, false, ""},
      {banner + "Initializing...\rTesting... please wait.\r", false,
       Phase::testing, false, ""},
      {whole, false, Phase::testing, false, ""},
      {whole, true, Phase::reported, false, "3871"},
      // The Windows program's line ends.
      {"Tolvane version 2.3\r\n\tA benchmark\r\n\r\nInitializing...\r"
       "Testing... please wait.\rCPU performance index: 12",
       true, Phase::reported, false, "12"},
      {banner + "Initializing...\rTesting... please wait.\r"
                "CPU performance index: NaN",
       true, Phase::reported, false, "NaN"},
      {banner + "Initializing...\rTesting... please wait.\r"
                "CPU performance index: Inf",
       true, Phase::reported, false, "Inf"},
      {banner + "Initializing...\rTesting... please wait.\r"
                "CPU performance index: In",
       false, Phase::testing, false, ""},
      // Ended early, or not the stream at all.
      {"", true, Phase::starting, true, ""},
      {banner + "Initializing...\r", true, Phase::calibrating, true, ""},
      {"Hello, world\n", false, Phase::starting, true, ""},
      {banner + "Hello\n", false, Phase::announced, true, ""},
      {whole + "\n", true, Phase::testing, true, ""},
      {whole + "0 and more", false, Phase::testing, true, ""},
      {banner + "Initializing...\rTesting... please wait.\r"
                "CPU performance index: -12",
       true, Phase::testing, true, ""},
      {banner + "Initializing...\rTesting... please wait.\r"
                "CPU performance index: ",
       true, Phase::testing, true, ""},
      {"Tolvane version \n", false, Phase::starting, true, ""},
      {"Tolvane version 2.3\n\tA\x01 benchmark\n\n", false, Phase::starting,
       true, ""},
  };
  for (const StreamCase &c : cases) {
    const Stream stream = read_stream(c.out, c.ended);
    EXPECT_EQ(stream.phase, c.phase) << c.out;
    EXPECT_EQ(!stream.fault.empty(), c.fault) << c.out << ": " << stream.fault;
    EXPECT_EQ(stream.report, c.report) << c.out;
  }
  EXPECT_EQ(read_stream(whole, true).version, "2.3");
}

TEST(Stream, ErrorLinesAreSortedByWhatTheySay) {
  const ErrorLines lines = read_error_lines(
      "tolvane: warning: the benchmark had 41% of a processor\n"
      "tolvane: the tick clock stopped: timer_settime failed\r\n"
      "Segmentation fault\n"
      "tolvane: warning: a last line without its line end");
  ASSERT_EQ(lines.warnings.size(), 2U);
  EXPECT_EQ(lines.warnings[0],
            "tolvane: warning: the benchmark had 41% of a processor");
  EXPECT_EQ(lines.warnings[1],
            "tolvane: warning: a last line without its line end");
  ASSERT_EQ(lines.errors.size(), 1U);
  EXPECT_EQ(lines.errors[0],
            "tolvane: the tick clock stopped: timer_settime failed");
  ASSERT_EQ(lines.foreign.size(), 1U);
  EXPECT_EQ(lines.foreign[0], "Segmentation fault");
}

}  // namespace
}  // namespace runs
