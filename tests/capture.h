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
  std::FILE *file = std::tmpfile();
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
  return text;
}

template <class F>
std::string capture_stdout(F &&body) {
  return capture(stdout, std::forward<F>(body));
}
