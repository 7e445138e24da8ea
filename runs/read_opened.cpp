// SPDX-License-Identifier: MIT
#include <array>
#include <cerrno>
#include <cstring>

#include "platform.h"

namespace runs {

// Reads in pieces and stops as soon as the file is too large, so that a
// huge file costs no more memory than the limit.
std::optional<std::string> read_opened(std::ifstream &file, std::size_t most,
                                       std::string &error) {
  if (!file) {
    error = std::strerror(errno);
    return std::nullopt;
  }
  std::string contents;
  std::array<char, 65536> buffer{};
  while (file.read(buffer.data(), buffer.size()) || file.gcount() > 0) {
    contents.append(buffer.data(), static_cast<std::size_t>(file.gcount()));
    if (contents.size() > most) {
      error = "too large for a series (more than " + std::to_string(most) +
              " bytes)";
      return std::nullopt;
    }
  }
  if (file.bad()) {
    error = "cannot be read";
    return std::nullopt;
  }
  return contents;
}

}  // namespace runs
