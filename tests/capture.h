// Runs a function with stdout or stderr sent to a temporary file, and
// returns what it wrote there.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>

template <class F>
std::string capture(std::FILE *stream, F &&body) {
  std::fflush(stream);
  std::FILE *file = std::tmpfile();
  const int fd = fileno(stream);
  const int saved = dup(fd);
  dup2(fileno(file), fd);
  body();
  std::fflush(stream);
  dup2(saved, fd);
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
  return capture(stdout, body);
}

template <class F>
std::string capture_stderr(F &&body) {
  return capture(stderr, body);
}
