// SPDX-License-Identifier: MIT
// Runs a function with stdout or stderr sent to a temporary file, and returns
// what it wrote there.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>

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
  const int saved = dup(fileno(stream));
  dup2(fileno(file), fileno(stream));
  body();
  std::fflush(stream);
  // A write that failed in the body must not fail the tests after it.
  std::clearerr(stream);
  dup2(saved, fileno(stream));
  close(saved);
  std::string text;
  std::rewind(file);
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
