# SPDX-License-Identifier: MIT
# The console stream of a whole run up to its index, written once for every
# test that reads it, in C's escapes: the C++ tests take it from
# console_stream.h, generated here; the Node.js and page tests from their
# environment; the Windows whole run as a regular expression.
set(TOLVANE_STREAM_BEFORE_INDEX "Tolvane version ${TOLVANE_VERSION}\\n\\tA \
benchmark of the processor and its floating-point unit\\n\\nInitializing...\
\\rTesting... please wait.\\rCPU performance index: ")

file(CONFIGURE OUTPUT console_stream.h @ONLY CONTENT
  "// Generated from console_stream.cmake.
#pragma once

#include <string>

inline const std::string STREAM_BEFORE_INDEX =
    \"@TOLVANE_STREAM_BEFORE_INDEX@\";
")

# The same text as a regular expression that matches it alone.
string(REPLACE "\\n" "\n" TOLVANE_STREAM_PATTERN "${TOLVANE_STREAM_BEFORE_INDEX}")
string(REPLACE "\\t" "\t" TOLVANE_STREAM_PATTERN "${TOLVANE_STREAM_PATTERN}")
string(REPLACE "\\r" "\r" TOLVANE_STREAM_PATTERN "${TOLVANE_STREAM_PATTERN}")
string(REPLACE "." "\\." TOLVANE_STREAM_PATTERN "${TOLVANE_STREAM_PATTERN}")
