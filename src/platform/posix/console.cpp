// SPDX-License-Identifier: MIT
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include "platform.h"

namespace tolvane {

namespace {

// The write goes to the descriptor itself, not through stdio: a C library
// may drop what a failed write left in its buffer, and a pipe that another
// process sharing it made non-blocking fails with EAGAIN while its reader is
// behind. That one is waited for until the pipe takes bytes again.
bool write_all(int fd, const char *text) {
  std::size_t left = std::strlen(text);
  while (left > 0) {
    const ssize_t written = write(fd, text, left);
    if (written > 0) {
      text += written;
      left -= static_cast<std::size_t>(written);
    } else if (written == 0) {
      errno = EIO;
      return false;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      pollfd writable{fd, POLLOUT, 0};
      if (poll(&writable, 1, -1) < 0 && errno != EINTR) {
        return false;
      }
    } else if (errno != EINTR) {
      return false;
    }
  }
  return true;
}

// /dev/tty is the controlling terminal, whichever device that is.
bool is_the_controlling_terminal(const struct stat &file) {
  return file.st_rdev == makedev(5, 0);
}

}  // namespace

bool write_output(const char *text) { return write_all(STDOUT_FILENO, text); }

bool write_error(const char *text) { return write_all(STDERR_FILENO, text); }

// Only a destination that is known to be another than the terminal keeps
// the cursor where it was: a file, a device that is no terminal, another
// terminal. A pipe or a socket may end on the terminal itself.
bool report_may_end_on_the_error_terminal() {
  struct stat out {};
  struct stat err {};
  if (isatty(STDERR_FILENO) != 1 || fstat(STDERR_FILENO, &err) != 0 ||
      fstat(STDOUT_FILENO, &out) != 0) {
    return false;
  }
  if (S_ISFIFO(out.st_mode) || S_ISSOCK(out.st_mode)) {
    return true;
  }
  if (isatty(STDOUT_FILENO) != 1) {
    return false;
  }
  return out.st_rdev == err.st_rdev || is_the_controlling_terminal(out) ||
         is_the_controlling_terminal(err);
}

}  // namespace tolvane
