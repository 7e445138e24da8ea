// SPDX-License-Identifier: MIT
// Files, programs and the date, on Linux.
#include <fcntl.h>
#include <sys/file.h>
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

// Finds programs, tells how they are linked, and reads, probes, locks and replaces files for a
// series and its export. unwritable tests the target's folder, hold_export takes a lock beside the
// target, replace_file puts new contents in place by a rename, and release_export gives the lock
// up. The lock is the one piece of shared state, kept in `held` between those two calls. The
// functions that touch the export derive its folder from the path in the same way, so that the
// probe, the lock and the temporary file lie beside the target. Failures come back as text for the
// user.
std::string folder_of(const std::string &path) {
  const std::size_t slash = path.rfind('/');
  // "a.json" gives ".", "out/a.json" gives "out", and "/a.json" gives "/", where a plain cut
  // before the slash would leave an empty name.
  if (slash == std::string::npos) {
    return ".";
  }
  return slash == 0 ? "/" : path.substr(0, slash);
}

// write may take only part of what it is given, so what it took is cut off the front and the rest
// is offered again. On false, errno tells why, and part of the contents may already be in the
// file.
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

// The mode of a new file, as the umask leaves it.
mode_t new_file_mode() {
  // umask can be read only by setting it, so it is set to 0 and put back at once. With a umask of
  // 022 the result is 0644.
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// The lock that a series holds on its export: a file beside it, locked
// with flock, which ends with the process that holds it.
struct ExportLock {
  std::string path;
  // -1 while no lock is held. The descriptor must stay open for as long as the lock is needed,
  // since closing it gives up the flock.
  int fd = -1;
};
ExportLock held;

// The name starts with a dot and stays in the export's folder: "out/a.json" is locked through
// "out/.a.json.tolvane-runs-lock". Paths that spell the same folder differently still meet at one
// lock file.
std::string lock_path_of(const std::string &path) {
  const std::size_t slash = path.rfind('/');
  const std::string name =
      slash == std::string::npos ? path : path.substr(slash + 1);
  return folder_of(path) + "/." + name + ".tolvane-runs-lock";
}

// Reads `size` bytes, at most 8, as an unsigned number in the file's byte order, whatever this
// machine's own order is.
std::uint64_t field(const unsigned char *bytes, int size, bool little) {
  std::uint64_t value = 0;
  for (int i = 0; i < size; ++i) {
    // Goes from the most significant byte down. The little-endian bytes 34 12 are read as 12 and
    // then 34, which gives 0x1234.
    const int at = little ? size - 1 - i : i;
    value = value << 8 | bytes[at];
  }
  return value;
}

}  // namespace

bool is_executable(const std::string &path) {
  struct stat info {};
  // The test for a regular file is needed because X_OK on a folder only means that it may be
  // searched.
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         access(path.c_str(), X_OK) == 0;
}

std::optional<std::string> beside_this_program(const std::string &name) {
  std::array<char, 4096> self{};
  // readlink adds no terminator, so its return value is used as the length.
  const ssize_t n = readlink("/proc/self/exe", self.data(), self.size() - 1);
  if (n <= 0) {
    return std::nullopt;
  }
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
    // An empty entry in PATH stands for the current folder: "/a::/b" is searched as /a, then ".",
    // then /b.
    if (folder.empty()) {
      folder = ".";
    }
    const std::string candidate = folder + "/" + name;
    if (is_executable(candidate)) {
      return candidate;
    }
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
  // 64 bytes is the whole header of a 64-bit ELF file and more than the 52 of a 32-bit one. A
  // shorter file is reported as unknown.
  if (!file.read(reinterpret_cast<char *>(header.data()), header.size())) {
    return "unknown";
  }
  if (header[0] != 0x7f || header[1] != 'E' || header[2] != 'L' ||
      header[3] != 'F') {
    return "unknown";
  }
  // Byte 4 tells 64-bit files (2) from 32-bit ones (1), and byte 5 little-endian (1) from
  // big-endian (2). Both are needed before any longer field can be read, since they settle its
  // offset, width and byte order.
  const bool wide = header[4] == 2;
  const bool little = header[5] == 1;
  if ((header[4] != 1 && header[4] != 2) || (header[5] != 1 && header[5] != 2)) {
    return "unknown";
  }
  // The offset of the program header table, then the size of one entry and the number of entries.
  // The address-sized fields ahead of them are wider in a 64-bit file, which moves their places.
  const std::uint64_t table = wide ? field(&header[32], 8, little)
                                   : field(&header[28], 4, little);
  const std::uint64_t entry_size = wide ? field(&header[54], 2, little)
                                        : field(&header[42], 2, little);
  const std::uint64_t entries = wide ? field(&header[56], 2, little)
                                     : field(&header[44], 2, little);
  // An entry must at least hold its 4-byte type, the only part read here.
  if (entry_size < 4 || entry_size > 256) {
    return "unknown";
  }
  std::array<unsigned char, 4> type{};
  for (std::uint64_t i = 0; i < entries; ++i) {
    // The type comes first in an entry in both classes. With the table at 64 and entries of 56
    // bytes, entry 2 is read at 64 + 2 * 56 = 176.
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
  if (path.empty()) {
    return "an empty name";
  }
  struct stat info {};
  // stat follows links, so a link to a folder is refused here too.
  if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    return "it is a folder";
  }
  if (path.back() == '/') {
    return "a folder's name";
  }
  // The export is renamed over what is there: a device or a FIFO would be
  // replaced, not written (a link is replaced, and not followed).
  if (lstat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) &&
      !S_ISLNK(info.st_mode)) {
    return "it is there and not a regular file";
  }
  const std::string folder = folder_of(path);
  if (stat(folder.c_str(), &info) != 0) {
    return "its folder " + folder + ": " + std::strerror(errno);
  }
  if (!S_ISDIR(info.st_mode)) {
    return "its folder " + folder + " is not a folder";
  }
  std::string probe = folder + "/.tolvane-runs-XXXXXX";
  // Creating a file asks the system the very question that replace_file will ask, so a read-only
  // file system or a full one shows up as well as missing permission. mkostemp writes the chosen
  // name into `probe`, which unlink then uses.
  const int fd = mkostemp(probe.data(), O_CLOEXEC);
  if (fd < 0) {
    return "its folder " + folder + ": " + std::strerror(errno);
  }
  close(fd);
  unlink(probe.c_str());
  return std::nullopt;
}

// A lock file that another series removed while this one waited to lock
// it is no longer the lock: taken again until the one locked is the one
// that is there.
std::optional<std::string> hold_export(const std::string &path) {
  const std::string lock = lock_path_of(path);
  while (true) {
    // O_CLOEXEC keeps the benchmark's process from inheriting the descriptor across exec and
    // holding the lock on after this process ends.
    const int fd = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC,
                        new_file_mode());
    if (fd < 0) {
      return "its lock " + lock + ": " + std::strerror(errno);
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      // Saved because close may change errno.
      const int error = errno;
      close(fd);
      if (error == EWOULDBLOCK) {
        return "another series is exporting to it";
      }
      return "its lock " + lock + ": " + std::strerror(error);
    }
    struct stat locked {};
    struct stat there {};
    // Compares the device and inode of the locked file with those of the file now under that name.
    // If they differ, or the name is gone, the lock is on a file that no newcomer would open.
    if (fstat(fd, &locked) == 0 && stat(lock.c_str(), &there) == 0 &&
        locked.st_dev == there.st_dev && locked.st_ino == there.st_ino) {
      held = {lock, fd};
      return std::nullopt;
    }
    close(fd);
  }
}

void release_export() {
  if (held.fd >= 0) {
    // Removed while still locked. Were the lock given up first, another series could take it in
    // between and have its lock file removed.
    unlink(held.path.c_str());
    close(held.fd);
    held = {};
  }
}

bool output_is_terminal() { return isatty(STDOUT_FILENO) == 1; }

std::optional<std::string> replace_file(const std::string &path,
                                        std::string_view contents) {
  // In the target's own folder because rename cannot cross file systems.
  std::string temporary = folder_of(path) + "/.tolvane-runs-XXXXXX";
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    return std::string("a temporary file in its folder: ") +
           std::strerror(errno);
  }
  std::optional<std::string> error;
  // Flushed to the disk before the rename, so that a crash does not leave the export's name on a
  // file whose contents never arrived.
  if (!write_all(fd, contents) || fsync(fd) != 0) {
    error = std::strerror(errno);
  }
  // mkostemp creates the file for its owner alone; this gives it the mode of an ordinary new file.
  // Here and below, the first error is the one kept.
  if (fchmod(fd, new_file_mode()) != 0 && !error) {
    error = std::strerror(errno);
  }
  if (close(fd) != 0 && !error) {
    error = std::strerror(errno);
  }
  // The step that makes the change visible: a reader finds either the old file or the new one
  // whole. Until it succeeds the target is untouched, and the temporary file is removed on
  // failure.
  if (!error && rename(temporary.c_str(), path.c_str()) != 0) {
    error = std::strerror(errno);
  }
  if (error) {
    unlink(temporary.c_str());
  }
  return error;
}

// Opened without blocking, so that a FIFO with no writer or a device does
// not hold the open for ever; only a regular file is read.
std::optional<std::string> read_file(const std::string &path,
                                     std::size_t most, std::string &error) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY |
                                        O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return std::nullopt;
  }
  struct stat info {};
  std::optional<std::string> contents;
  // Asks about the open descriptor, not the path, so that the file examined is the one read even
  // if the name changes hands meanwhile.
  if (fstat(fd, &info) != 0) {
    error = std::strerror(errno);
  } else if (S_ISDIR(info.st_mode)) {
    error = "it is a folder";
  } else if (!S_ISREG(info.st_mode)) {
    error = "not a regular file";
  } else {
    contents = read_opened(
        [fd](char *buffer, std::size_t size) -> std::ptrdiff_t {
          while (true) {
            const ssize_t got = read(fd, buffer, size);
            // Only an interrupted read is tried again. The end of the file, as 0, and other
            // errors, as -1 with errno set, go back to read_opened.
            if (got >= 0 || errno != EINTR) {
              return got;
            }
          }
        },
        most, error);
  }
  close(fd);
  return contents;
}

std::string utc_now() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  // The Z marks UTC, which is why gmtime_r and not localtime_r fills `utc`. A four-digit year
  // makes 20 characters, well within the buffer.
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

}  // namespace runs
