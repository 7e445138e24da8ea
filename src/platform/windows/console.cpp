// SPDX-License-Identifier: MIT
#include <windows.h>

#include <cstdio>

#include "platform.h"

namespace tolvane {

namespace {

// Through the C runtime, whose text mode writes each line feed as carriage
// return and line feed, as the DOS console did.
bool write_all(std::FILE *stream, const char *text) {
  return std::fputs(text, stream) >= 0 && std::fflush(stream) == 0;
}

}  // namespace

bool write_output(const char *text) { return write_all(stdout, text); }

bool write_error(const char *text) { return write_all(stderr, text); }

// A process has one console: standard output on it, or on a pipe that may
// lead to it, may have left the console's cursor mid-line.
bool report_may_end_on_the_error_terminal() {
  DWORD mode = 0;
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0 &&
         (GetConsoleMode(out, &mode) != 0 || GetFileType(out) == FILE_TYPE_PIPE);
}

}  // namespace tolvane
