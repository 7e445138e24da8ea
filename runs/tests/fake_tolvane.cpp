// SPDX-License-Identifier: MIT
// Plays a run of tolvane, quickly, as a test tells it: the n-th run does
// the n-th step of the plan in TOLVANE_FIXTURE_PLAN (comma-separated), and
// counts the runs done in the file TOLVANE_FIXTURE_STATE. A step is
//   4650   a run that reports 4650      4650w  the same, and warns
//   0      a run that reports 0
//   nan    a run that reports NaN, and warns
//   exit1  a run whose clock cannot run  kill   a run killed by a signal
//   hang   a run that never ends         garbage  a stream that is not the
//   stderr a run that writes a line on standard error that is not its own
//   short  a run that exits 0 before its report
//   spawn  (Windows) a run that starts a child of its own, and hangs; the
//          child writes the file "survived" in its folder 8 s later, if
//          it is still running then
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#ifdef _WIN32
#include <windows.h>
#endif

namespace {

void say(const char *text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
}

int next_run(const char *state) {
  int done = 0;
  std::ifstream(state) >> done;
  std::ofstream(state) << done + 1;
  return done;
}

std::string step_of(const char *plan, int run) {
  std::istringstream steps(plan);
  std::string step;
  for (int i = 0; std::getline(steps, step, ','); ++i) {
    if (i == run) {
      return step;
    }
  }
  return "past the plan";
}

}  // namespace

int main() {
  if (std::getenv("TOLVANE_FIXTURE_SURVIVOR") != nullptr) {
    std::this_thread::sleep_for(std::chrono::seconds(8));
    std::ofstream("survived") << "the run's own child outlived it\n";
    return 0;
  }
  const char *plan = std::getenv("TOLVANE_FIXTURE_PLAN");
  const char *state = std::getenv("TOLVANE_FIXTURE_STATE");
  if (plan == nullptr || state == nullptr) {
    std::fputs("fake_tolvane: TOLVANE_FIXTURE_PLAN and TOLVANE_FIXTURE_STATE "
               "tell it what to do\n", stderr);
    return 3;
  }
  const std::string step = step_of(plan, next_run(state));
  if (step == "garbage") {
    say("Tolvane version 2.3\n\tA benchmark\n\nHello, world\n");
    return 0;
  }
  say("Tolvane version 2.3\n");
  say("\tA benchmark of the processor and its floating-point unit\n\n");
  say("Initializing...\r");
  if (step == "exit1") {
    std::fputs("tolvane: the tick clock cannot run: timer_create: Operation "
               "not permitted\n", stderr);
    return 1;
  }
  if (step == "kill") {
#ifdef _WIN32
    RaiseException(EXCEPTION_ACCESS_VIOLATION, EXCEPTION_NONCONTINUABLE, 0,
                   nullptr);
#else
    std::raise(SIGKILL);
#endif
  }
#ifdef _WIN32
  if (step == "spawn") {
    SetEnvironmentVariableA("TOLVANE_FIXTURE_SURVIVOR", "1");
    char self[MAX_PATH];
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    if (GetModuleFileNameA(nullptr, self, MAX_PATH) == 0 ||
        CreateProcessA(self, nullptr, nullptr, nullptr, FALSE, 0, nullptr,
                       nullptr, &startup, &child) == 0) {
      std::fputs("fake_tolvane: cannot start its child\n", stderr);
      return 3;
    }
    std::this_thread::sleep_for(std::chrono::hours(1));
  }
#endif
  if (step == "hang") {
    std::this_thread::sleep_for(std::chrono::hours(1));
  }
  say("Testing... please wait.\r");
  if (step == "short") {
    return 0;
  }
  if (step == "nan") {
    say("CPU performance index: NaN");
    std::fputs("tolvane: warning: the timed phase lasted 0 ticks, fewer than "
               "10; the index cannot resolve this machine\n", stderr);
    return 0;
  }
  const bool warns = step.back() == 'w';
  const long index =
      step == "stderr" ? 4650 : std::strtol(step.c_str(), nullptr, 10);
  if (index <= 0 && step != "0") {
    std::fprintf(stderr, "fake_tolvane: no such step: %s\n", step.c_str());
    return 3;
  }
  std::printf("CPU performance index: %ld", index);
  std::fflush(stdout);
  if (warns) {
    std::fputs("tolvane: warning: the benchmark had 41% of a processor "
               "during the timed phase; the index understates this machine\n",
               stderr);
  }
  if (step == "stderr") {
    std::fputs("a line of another program\n", stderr);
  }
  return 0;
}
