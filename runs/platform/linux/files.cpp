// SPDX-License-Identifier: MIT
// Files, programs and the date, on Linux.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>

#include "platform.h"

namespace runs {

namespace {

// Finds programs, tells how one is linked, and reads and replaces files through POSIX calls. The
// folder worked out here, "." for a bare name and "/" for a file in the root, is used to look
// beside the running program, to test whether a file can be written and to place the temporary
// file. unwritable tests the folder and not the old file, as replace_file puts a new file in its
// place. Failures come back as text or as an empty optional, not as exceptions of these functions'
// own.
std::string folder_of(const std::string &path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    return ".";
  }
  return slash == 0 ? "/" : path.substr(0, slash);
}

// write may take only part of the bytes, so what it took is cut off the front and the rest is
// offered again. An interrupted call is repeated; on failure errno is left for the caller to
// report.
bool write_all(int fd, std::string_view contents) {
  while (!contents.empty()) {
    const ssize_t n = write(fd, contents.data(), contents.size());
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return false;
    }
    contents.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Builds the number from its most significant byte down, whatever the byte order of this machine.
// The bytes 34 12 give 0x1234 when little, as the last is taken first, and 0x3412 otherwise.
std::uint64_t field(const unsigned char *bytes, int size, bool little) {
  std::uint64_t value = 0;
  for (int i = 0; i < size; ++i) {
    const int at = little ? size - 1 - i : i;
    value = value << 8 | bytes[at];
  }
  return value;
}

}  // namespace

bool is_executable(const std::string &path) {
  struct stat info {};
  // The test for a regular file is needed because folders commonly carry the execute bit too. stat
  // follows links, so a link to a program counts.
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         access(path.c_str(), X_OK) == 0;
}

std::optional<std::string> beside_this_program(const std::string &name) {
  std::array<char, 4096> self{};
  const ssize_t n = readlink("/proc/self/exe", self.data(), self.size() - 1);
  if (n <= 0) {
    return std::nullopt;
  }
  // readlink adds no terminating null, so the length it returned marks the end of the path.
  const std::string path =
      folder_of(std::string(self.data(), static_cast<std::size_t>(n))) + "/" +
      name;
  if (!is_executable(path)) {
    return std::nullopt;
  }
  return path;
}

std::optional<std::string> on_path(const std::string &name) {
  const char *path = std::getenv("PATH");
  if (path == nullptr) {
    return std::nullopt;
  }
  std::string_view rest = path;
  while (true) {
    const std::size_t colon = rest.find(':');
    std::string folder(rest.substr(0, colon));
    // An empty entry in PATH stands for the current folder: "/usr/bin::/bin" is tried as /usr/bin,
    // then ".", then /bin.
    if (folder.empty()) {
      folder = ".";
    }
    const std::string candidate = folder + "/" + name;
    if (is_executable(candidate)) {
      return candidate;
    }
    // Without a further colon, substr above took all that was left, so this was the last entry.
    if (colon == std::string_view::npos) {
      return std::nullopt;
    }
    rest.remove_prefix(colon + 1);
  }
}

// An ELF program that names an interpreter (PT_INTERP) is linked
// dynamically; one without is static, static-pie among them.
std::string program_build(const std::string &path) {
  std::ifstream file(path, std::ios::binary);
  std::array<unsigned char, 64> header{};
  // All 64 bytes must be there, for 32-bit programs too; a shorter file is "unknown".
  if (!file.read(reinterpret_cast<char *>(header.data()), header.size())) {
    return "unknown";
  }
  if (header[0] != 0x7f || header[1] != 'E' || header[2] != 'L' ||
      header[3] != 'F') {
    return "unknown";
  }
  const bool wide = header[4] == 2;
  const bool little = header[5] == 1;
  if ((header[4] != 1 && header[4] != 2) || (header[5] != 1 && header[5] != 2)) {
    return "unknown";
  }
  // From here on the offsets and widths depend on the class: the table's position has 8 bytes in a
  // 64-bit file and 4 in a 32-bit one.
  const std::uint64_t table = wide ? field(&header[32], 8, little)
                                   : field(&header[28], 4, little);
  const std::uint64_t entry_size = wide ? field(&header[54], 2, little)
                                        : field(&header[42], 2, little);
  const std::uint64_t entries = wide ? field(&header[56], 2, little)
                                     : field(&header[44], 2, little);
  // Each entry must at least hold the 4-byte type that is read below, and a size of 0 would read
  // the same entry over and over.
  if (entry_size < 4 || entry_size > 256) {
    return "unknown";
  }
  std::array<unsigned char, 4> type{};
  for (std::uint64_t i = 0; i < entries; ++i) {
    // With the table at 64 and entries of 56 bytes, entry 2 is read at 64 + 2 * 56 = 176. The
    // count comes from a 2-byte field, so the loop ends after at most 65535 entries.
    file.seekg(static_cast<std::streamoff>(table + i * entry_size));
    if (!file.read(reinterpret_cast<char *>(type.data()), type.size())) {
      return "unknown";
    }
    constexpr std::uint64_t interpreter = 3;
    if (field(type.data(), 4, little) == interpreter) {
      return "dynamic";
    }
  }
  return "static";
}

std::optional<std::string> unwritable(const std::string &path) {
  struct stat info {};
  // A missing file is no obstacle, as it will be created; only a folder of that name is.
  if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    return "it is a folder";
  }
  const std::string folder = folder_of(path);
  if (stat(folder.c_str(), &info) != 0) {
    return "its folder " + folder + ": " + std::strerror(errno);
  }
  if (!S_ISDIR(info.st_mode)) {
    return "its folder " + folder + " is not a folder";
  }
  // Creating and renaming an entry takes both write and search permission on the folder.
  if (access(folder.c_str(), W_OK | X_OK) != 0) {
    return "its folder " + folder + ": " + std::strerror(errno);
  }
  return std::nullopt;
}

std::optional<std::string> replace_file(const std::string &path,
                                        std::string_view contents) {
  // In the same folder, and so normally on the same file system, as rename cannot move a file
  // across two. mkostemp writes the final name over the X's, so the string must be modifiable.
  std::string temporary = folder_of(path) + "/.tolvane-runs-XXXXXX";
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    return std::string("a temporary file in its folder: ") +
           std::strerror(errno);
  }
  std::optional<std::string> error;
  // Synced before the rename, so that after a crash the name does not lead to contents that never
  // reached the disk.
  if (!write_all(fd, contents) || fsync(fd) != 0) {
    error = std::strerror(errno);
  }
  // mkostemp makes the file readable by its owner alone. This and the close are done even after an
  // error, but only the first error is kept.
  if (fchmod(fd, 0644) != 0 && !error) {
    error = std::strerror(errno);
  }
  if (close(fd) != 0 && !error) {
    error = std::strerror(errno);
  }
  if (!error && rename(temporary.c_str(), path.c_str()) != 0) {
    error = std::strerror(errno);
  }
  // `path` has not been touched on any of these failures, so only the temporary file has to go.
  if (error) {
    unlink(temporary.c_str());
  }
  return error;
}

std::optional<std::string> read_file(const std::string &path,
                                     std::size_t most, std::string &error) {
  std::ifstream file(path, std::ios::binary);
  return read_opened(file, most, error);
}

std::string utc_now() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  // The form with a caller's buffer, as gmtime shares one between all callers.
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

}  // namespace runs
