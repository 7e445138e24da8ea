// SPDX-License-Identifier: MIT
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include "platform.h"

namespace tolvane {

// The write goes to the descriptor itself, not through stdio: a C library
// may drop what a failed write left in its buffer, and a pipe that another
// process sharing it made non-blocking fails with EAGAIN while its reader is
// behind. That one is waited for until the pipe takes bytes again.
bool write_output(const char *text) {
  std::size_t left = std::strlen(text);
  while (left > 0) {
    const ssize_t written = write(STDOUT_FILENO, text, left);
    if (written > 0) {
      text += written;
      left -= static_cast<std::size_t>(written);
    } else if (written == 0) {
      errno = EIO;
      return false;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      pollfd writable{STDOUT_FILENO, POLLOUT, 0};
      if (poll(&writable, 1, -1) < 0 && errno != EINTR) {
        return false;
      }
    } else if (errno != EINTR) {
      return false;
    }
  }
  return true;
}

// One terminal is one device, however many descriptors are open on it.
bool output_shares_a_terminal() {
  struct stat out {};
  struct stat err {};
  return isatty(STDOUT_FILENO) == 1 && isatty(STDERR_FILENO) == 1 &&
         fstat(STDOUT_FILENO, &out) == 0 && fstat(STDERR_FILENO, &err) == 0 &&
         out.st_rdev == err.st_rdev;
}

}  // namespace tolvane
