// SPDX-License-Identifier: MIT
#include <array>

#include "platform.h"

namespace runs {

// Reads in pieces and stops as soon as the file is too large, so that a
// huge file costs no more memory than the limit.
std::optional<std::string> read_opened(
    const std::function<std::ptrdiff_t(char *, std::size_t)> &read_some,
    std::size_t most, std::string &error) {
  std::string contents;
  std::array<char, 65536> buffer{};
  while (true) {
    const std::ptrdiff_t got = read_some(buffer.data(), buffer.size());
    if (got < 0) {
      error = "cannot be read";
      return std::nullopt;
    }
    if (got == 0) {
      return contents;
    }
    contents.append(buffer.data(), static_cast<std::size_t>(got));
    if (contents.size() > most) {
      error = "too large for a series (more than " + std::to_string(most) +
              " bytes)";
      return std::nullopt;
    }
  }
}

}  // namespace runs
