// SPDX-License-Identifier: MIT
// Files, programs and the date, on Windows.
#include <windows.h>

#include <array>
#include <cstring>
#include <ctime>
#include <fstream>

#include "error_text.h"
#include "platform.h"

namespace runs {

namespace {

// Accepts both separators. "out\a.json" gives "out", a bare "a.json" gives ".", and "/a.json"
// gives "/", as cutting at position 0 would leave an empty name.
std::string folder_of(const std::string &path) {
  const std::size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos) {
    return ".";
  }
  return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

}  // namespace

// Any existing path that is not a folder passes; neither permissions nor the contents are looked
// at.
bool is_executable(const std::string &path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::optional<std::string> beside_this_program(const std::string &name) {
  std::array<char, MAX_PATH> self{};
  const DWORD n = GetModuleFileNameA(nullptr, self.data(), self.size());
  // A path too long for the buffer is cut and reported with the buffer's size, so n >= size means
  // a truncated name that must not be used.
  if (n == 0 || n >= self.size()) {
    return std::nullopt;
  }
  const std::string path =
      folder_of(std::string(self.data(), n)) + "\\" + name + ".exe";
  if (!is_executable(path)) {
    return std::nullopt;
  }
  return path;
}

// The ".exe" is added only when the name has no extension. If the buffer is too small, SearchPathA
// returns the size it needs, which the n >= size test turns into not found.
std::optional<std::string> on_path(const std::string &name) {
  std::array<char, MAX_PATH> found{};
  const DWORD n = SearchPathA(nullptr, name.c_str(), ".exe", found.size(),
                              found.data(), nullptr);
  if (n == 0 || n >= found.size()) {
    return std::nullopt;
  }
  return std::string(found.data(), n);
}

// The Windows program always takes its math from the system's C runtime
// DLL, whatever else it links in: neither word fits it.
std::string program_build(const std::string &) { return "unknown"; }

// Returns the reason why the path cannot be written, or none when no obstacle shows. It creates
// nothing and reads only attributes, so a later write can still fail. A file that does not exist
// yet passes if its folder does.
std::optional<std::string> unwritable(const std::string &path) {
  if (path.empty()) {
    return "an empty name";
  }
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return "it is a folder";
  }
  const std::string folder = folder_of(path);
  const DWORD folder_attributes = GetFileAttributesA(folder.c_str());
  if (folder_attributes == INVALID_FILE_ATTRIBUTES) {
    return "its folder " + folder + ": " + error_text(GetLastError());
  }
  if ((folder_attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return "its folder " + folder + " is not a folder";
  }
  return std::nullopt;
}

// Writes everything to a temporary file and then moves it over the target, so a failed write
// leaves the old file as it was. Returns none on success, else the error's text.
std::optional<std::string> replace_file(const std::string &path,
                                        std::string_view contents) {
  std::array<char, MAX_PATH> temporary{};
  // The folder is the target's own, because the move below is not allowed to copy and so cannot
  // cross volumes. The 0 makes the system choose an unused name and create the file, which is why
  // each failure from here on deletes it.
  if (GetTempFileNameA(folder_of(path).c_str(), "tvr", 0,
                       temporary.data()) == 0) {
    return "a temporary file in its folder: " + error_text(GetLastError());
  }
  HANDLE file = CreateFileA(temporary.data(), GENERIC_WRITE, 0, nullptr,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    DeleteFileA(temporary.data());
    return error_text(error);
  }
  std::optional<std::string> error;
  // WriteFile may take less than it was given: if 6 of 10 bytes are written, the next round offers
  // the last 4. Zero written counts as an error, or the loop could go on forever. Empty contents
  // skip the loop and give an empty file.
  while (!contents.empty() && !error) {
    DWORD written = 0;
    if (WriteFile(file, contents.data(), static_cast<DWORD>(contents.size()),
                  &written, nullptr) == 0 ||
        written == 0) {
      error = error_text(GetLastError());
    }
    contents.remove_prefix(written);
  }
  // Flushed before the move, so that the target's name is not given to data that has yet to reach
  // the disk.
  if (!error && FlushFileBuffers(file) == 0) {
    error = error_text(GetLastError());
  }
  // Has to come before the move: the file was opened without sharing, and the open handle would
  // make the move fail.
  CloseHandle(file);
  if (!error && MoveFileExA(temporary.data(), path.c_str(),
                            MOVEFILE_REPLACE_EXISTING |
                                MOVEFILE_WRITE_THROUGH) == 0) {
    error = error_text(GetLastError());
  }
  if (error) {
    DeleteFileA(temporary.data());
  }
  return error;
}

// The lock that a series holds on its export: a file beside it, opened
// for this process alone and deleted when it is closed, which the system
// does when the process ends, however it ends.
namespace {
// A single handle, so the process tracks one held export at a time; INVALID_HANDLE_VALUE means
// none.
HANDLE held_export = INVALID_HANDLE_VALUE;
}  // namespace

// Returns none once the lock is held, else the reason. For "out\r.json" the lock is
// "out\.r.json.tolvane-runs-lock". It stays held until release_export or the end of the process.
std::optional<std::string> hold_export(const std::string &path) {
  const std::size_t slash = path.find_last_of("/\\");
  const std::string name =
      slash == std::string::npos ? path : path.substr(slash + 1);
  const std::string lock = folder_of(path) + "\\." + name +
                           ".tolvane-runs-lock";
  // The share mode of 0 is the lock itself: while this handle is open, a second such open fails
  // with ERROR_SHARING_VIOLATION. OPEN_ALWAYS accepts an existing file, so the file's mere
  // presence does not count as held.
  held_export = CreateFileA(lock.c_str(), GENERIC_WRITE, 0, nullptr,
                            OPEN_ALWAYS,
                            FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE,
                            nullptr);
  if (held_export == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_SHARING_VIOLATION) {
      return std::string("another series is exporting to it");
    }
    return "its lock " + lock + ": " + error_text(error);
  }
  return std::nullopt;
}

// Closing the handle also deletes the lock file. The reset makes a second call, or one without a
// held export, do nothing.
void release_export() {
  if (held_export != INVALID_HANDLE_VALUE) {
    CloseHandle(held_export);
    held_export = INVALID_HANDLE_VALUE;
  }
}

// GetConsoleMode succeeds only for a console's handle, so output sent to a file or a pipe gives
// false.
bool output_is_terminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

std::optional<std::string> read_file(const std::string &path,
                                     std::size_t most, std::string &error) {
  // A folder does not open without FILE_FLAG_BACKUP_SEMANTICS; a pipe or a
  // device opens, and is not read.
  const HANDLE file =
      CreateFileA(path.c_str(), GENERIC_READ,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    // Saved before GetFileAttributesA, which may replace the last error. The attributes are asked
    // for only to tell a folder from other failures.
    const DWORD why = GetLastError();
    const DWORD attributes = GetFileAttributesA(path.c_str());
    error = attributes != INVALID_FILE_ATTRIBUTES &&
                    (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                ? "it is a folder"
                : error_text(why);
    return std::nullopt;
  }
  std::optional<std::string> contents;
  if (GetFileType(file) != FILE_TYPE_DISK) {
    error = "not a regular file";
  } else {
    // The callback follows the convention of POSIX read: the number of bytes, 0 at the end of the
    // file, -1 on failure.
    contents = read_opened(
        [file](char *buffer, std::size_t size) -> std::ptrdiff_t {
          DWORD got = 0;
          if (ReadFile(file, buffer, static_cast<DWORD>(size), &got,
                       nullptr) == 0) {
            return -1;
          }
          return static_cast<std::ptrdiff_t>(got);
        },
        most, error);
  }
  CloseHandle(file);
  return contents;
}

// Gives text such as "1970-01-01T00:00:00Z", whose 20 characters and terminator fit the buffer.
std::string utc_now() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_s(&utc, &now);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

}  // namespace runs
