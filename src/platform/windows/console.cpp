// SPDX-License-Identifier: MIT
#include <windows.h>

#include <cstdio>

#include "platform.h"

namespace tolvane {

// Through the C runtime, whose text mode writes each line feed as carriage
// return and line feed, as the DOS console did.
bool write_output(const char *text) {
  return std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0;
}

// A process has one console: two handles that are both console handles
// write to it.
bool output_shares_a_terminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0 &&
         GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

}  // namespace tolvane
