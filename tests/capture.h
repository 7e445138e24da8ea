// SPDX-License-Identifier: MIT
// Runs a function with stdout or stderr sent to a temporary file, and returns
// what it wrote there.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>
#include <utility>

// A call of the capture that failed: the test fails with its name and why.
inline void check_capture(bool succeeded, const char *call) {
  if (!succeeded) {
    throw std::system_error(errno, std::generic_category(), call);
  }
}

template <class F>
std::string capture(std::FILE *stream, F &&body) {
  std::fflush(stream);
#ifdef __EMSCRIPTEN__
  // emscripten's file system drops what is written through a descriptor
  // duplicated onto an unlinked file, as tmpfile's is: a named one there.
  const std::string name = "/tmp/captured_" + std::to_string(fileno(stream));
  std::FILE *file = std::fopen(name.c_str(), "w+");
#else
  std::FILE *file = std::tmpfile();
#endif
  check_capture(file != nullptr, "a file for the captured output");
  const int saved = dup(fileno(stream));
  check_capture(saved >= 0, "dup");
  check_capture(dup2(fileno(file), fileno(stream)) >= 0, "dup2");
  body();
  std::fflush(stream);
  // A write that failed in the body must not fail the tests after it.
  std::clearerr(stream);
  check_capture(dup2(saved, fileno(stream)) >= 0, "dup2");
  close(saved);
  std::string text;
  check_capture(std::fseek(file, 0, SEEK_SET) == 0, "fseek");
  for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
    text.push_back(static_cast<char>(c));
  }
  std::fclose(file);
#ifdef __EMSCRIPTEN__
  std::remove(name.c_str());
#endif
  return text;
}

template <class F>
std::string capture_stdout(F &&body) {
  return capture(stdout, std::forward<F>(body));
}

template <class F>
std::string capture_stderr(F &&body) {
  return capture(stderr, std::forward<F>(body));
}
