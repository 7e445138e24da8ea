// SPDX-License-Identifier: MIT
#include "error_text.h"

namespace runs {

// The system's text of the error, without the line end and full stop that
// it ends in, to stand inside one line of tolvane-runs'.
std::string error_text(DWORD error) {
  char text[256] = {};
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                 nullptr, error, 0, text, sizeof text, nullptr);
  std::string out = text;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r' ||
                          out.back() == ' ' || out.back() == '.')) {
    out.pop_back();
  }
  return out.empty() ? "error " + std::to_string(error) : out;
}

}  // namespace runs
