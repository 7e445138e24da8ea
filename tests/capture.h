// Runs a function with stdout sent to a temporary file, and returns what it
// wrote there.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>

template <class F>
std::string capture_stdout(F &&body) {
  std::fflush(stdout);
#ifdef __EMSCRIPTEN__
  // emscripten's file system drops what is written through a descriptor
  // duplicated onto an unlinked file, as tmpfile's is: a named one there.
  const char *name = "/tmp/captured_stdout";
  std::FILE *file = std::fopen(name, "w+");
#else
  std::FILE *file = std::tmpfile();
#endif
  const int saved = dup(STDOUT_FILENO);
  dup2(fileno(file), STDOUT_FILENO);
  body();
  std::fflush(stdout);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  std::string text;
  std::rewind(file);
  for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
    text.push_back(static_cast<char>(c));
  }
  std::fclose(file);
#ifdef __EMSCRIPTEN__
  std::remove(name);
#endif
  return text;
}
