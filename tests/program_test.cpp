// SPDX-License-Identifier: MIT
// The real program, run as a user or a script would run it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "console_stream.h"

namespace {

using std::chrono::steady_clock;

struct Chunk {
  std::string text;
  double at;  // seconds after the start
};

struct Outcome {
  std::vector<Chunk> out;
  std::string err;
  int status;    // the wait status
  double ended;  // seconds after the start

  std::string all_out() const {
    std::string text;
    for (const auto &chunk : out) {
      text += chunk.text;
    }
    return text;
  }
  // When the text up to and including `marker` had arrived.
  double arrival(const std::string &marker) const {
    std::string seen;
    for (const auto &chunk : out) {
      seen += chunk.text;
      if (seen.find(marker) != std::string::npos) {
        return chunk.at;
      }
    }
    return -1;
  }
};

// The command that runs programs of another machine, its words apart by
// spaces; empty for a native build.
const std::vector<std::string> &emulator() {
  static const std::vector<std::string> words = [] {
    std::vector<std::string> split;
    std::istringstream command(TOLVANE_EMULATOR);
    for (std::string word; command >> word;) {
      split.push_back(word);
    }
    return split;
  }();
  return words;
}

enum class Stdout { pipe, full, closed, closed_by_reader };

// What a parent may choose for the program beyond its streams.
struct Parent {
  std::string program = TOLVANE_PROGRAM;
  std::vector<int> blocked;  // signals blocked in the inherited mask
  bool all_blocked = false;  // or every signal
  bool ignores_sigpipe = false;
  // Called with the child and the output so far whenever some arrives.
  std::function<void(pid_t, const std::string &)> watch;
  // Seconds after which a child that has not ended is killed; 0: none.
  double time_limit = 0;
  // Seconds for which standard output is a full pipe that nobody reads.
  double stdout_full_for = 0;
  // Whether the pipe's open file, which the program shares, is non-blocking.
  bool stdout_non_blocking = false;
};

// Runs the program with no environment and stdin closed, the way a script
// might, and with arguments that it must ignore; `launcher` is a command
// (with its arguments) to run it through, if any.
Outcome run_program(Stdout where, std::vector<std::string> launcher = {},
                    std::vector<std::string> environment = {},
                    const Parent &parent = {}) {
  int out[2];
  int err[2];
  EXPECT_EQ(pipe(out), 0);
  EXPECT_EQ(pipe(err), 0);
  std::vector<std::string> words = launcher;
  words.insert(words.end(), emulator().begin(), emulator().end());
  words.insert(words.end(), {parent.program, "--help", "extra"});
  std::vector<char *> argv;
  for (auto &word : words) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);
  std::vector<char *> envp;
  for (auto &variable : environment) {
    envp.push_back(variable.data());
  }
  envp.push_back(nullptr);
  const int full = open("/dev/full", O_WRONLY);
  // Bytes of the parent's own that fill the pipe, read and dropped later.
  std::size_t filler = 0;
  if (parent.stdout_full_for > 0) {
    const int flags = fcntl(out[1], F_GETFL);
    fcntl(out[1], F_SETFL, flags | O_NONBLOCK);
    const char block[512] = {};
    for (ssize_t n = 0; (n = write(out[1], block, sizeof block)) > 0;) {
      filler += static_cast<std::size_t>(n);
    }
    if (!parent.stdout_non_blocking) {
      fcntl(out[1], F_SETFL, flags);
    }
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, STDIN_FILENO);
  if (where == Stdout::full) {
    posix_spawn_file_actions_adddup2(&actions, full, STDOUT_FILENO);
  } else if (where == Stdout::closed) {
    posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO);
  } else {
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  }
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  for (const int fd : {out[0], out[1], err[0], err[1], full}) {
    posix_spawn_file_actions_addclose(&actions, fd);
  }
  // The child starts with the parent's choice of blocked signals (none by
  // default) and SIGPIPE at its default, or ignored, which exec keeps.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t mask;
  sigset_t pipe_signal;
  sigemptyset(&mask);
  if (parent.all_blocked) {
    sigfillset(&mask);
  }
  for (const int signal : parent.blocked) {
    sigaddset(&mask, signal);
  }
  sigemptyset(&pipe_signal);
  if (!parent.ignores_sigpipe) {
    sigaddset(&pipe_signal, SIGPIPE);
  }
  posix_spawnattr_setsigmask(&attributes, &mask);
  posix_spawnattr_setsigdefault(&attributes, &pipe_signal);
  // A process group of its own: stopped in the test runner's group, the
  // program would be sent SIGHUP by the kernel as soon as another process of
  // that group exited and left the group orphaned (as tests run side by side
  // do).
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK |
                                            POSIX_SPAWN_SETSIGDEF |
                                            POSIX_SPAWN_SETPGROUP);
  const auto pipe_action = std::signal(
      SIGPIPE, parent.ignores_sigpipe ? SIG_IGN : SIG_DFL);

  const auto start = steady_clock::now();
  pid_t child = -1;
  EXPECT_EQ(posix_spawn(&child, argv[0], &actions, &attributes, argv.data(),
                        envp.data()),
            0);
  std::signal(SIGPIPE, pipe_action);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(full);
  close(out[1]);
  close(err[1]);
  Outcome outcome;
  std::vector<pollfd> fds{{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open_fds = 2;
  bool killed = false;
  while (open_fds > 0) {
    const double so_far =
        std::chrono::duration<double>(steady_clock::now() - start).count();
    fds[0].events = so_far < parent.stdout_full_for ? 0 : POLLIN;
    poll(fds.data(), fds.size(), 100);
    if (parent.time_limit > 0 && so_far > parent.time_limit && !killed) {
      // The group: a launcher may have started the program as its child.
      kill(-child, SIGKILL);
      killed = true;
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) {
        continue;
      }
      char buffer[256];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_fds;
        continue;
      }
      const double at =
          std::chrono::duration<double>(steady_clock::now() - start).count();
      if (i == 0) {
        const auto dropped =
            std::min(filler, static_cast<std::size_t>(n));
        filler -= dropped;
        if (dropped == static_cast<std::size_t>(n)) {
          continue;
        }
        outcome.out.push_back(
            {std::string(buffer + dropped, n - dropped), at});
        if (parent.watch) {
          parent.watch(child, outcome.all_out());
        }
        if (where == Stdout::closed_by_reader) {
          close(fds[i].fd);
          fds[i].fd = -1;
          --open_fds;
        }
      } else {
        outcome.err.append(buffer, n);
      }
    }
  }
  waitpid(child, &outcome.status, 0);
  outcome.ended =
      std::chrono::duration<double>(steady_clock::now() - start).count();
  return outcome;
}

// The lines of a text, each without its line feed; a last line without one
// is kept with the mark "(no line feed)".
std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  for (std::size_t end; (end = text.find('\n', from)) != std::string::npos;
       from = end + 1) {
    lines.push_back(text.substr(from, end - from));
  }
  if (from < text.size()) {
    lines.push_back(text.substr(from) + " (no line feed)");
  }
  return lines;
}

// Checks a whole run: the console stream byte for byte but for the credit
// text and the index, each status text on the screen before its phase, and
// a calibration of 91 to 92 ticks (4.998 to 5.053 s; the second text may
// come a little late on a shared machine, and up to a quarter of a second
// late under an emulator, where the program's own work from its last tick
// to the text is many times slower and the suites run three a processor, or
// where the program says that it had only part of a processor, as a busy
// machine's scheduler then holds it back for longer), status 0 and on
// stderr the expected warnings, one line each, and nothing else. A busy
// machine may still take enough of the processor for the program to say
// so, and that line is allowed too. `boundaries` is what the phase
// boundaries add to the calibration's texts apart. Returns the index.
long check_whole_run(const Outcome &run,
                     const std::vector<std::string> &warnings = {},
                     double boundaries = 0) {
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0)
      << run.status;
  const std::string shared_machine = "tolvane: warning: the benchmark had ";
  std::vector<bool> seen(warnings.size(), false);
  bool shared = false;
  for (const std::string &line : lines_of(run.err)) {
    bool expected = false;
    for (std::size_t i = 0; i < warnings.size(); ++i) {
      if (line.rfind("tolvane: warning: ", 0) == 0 &&
          line.find(warnings[i]) != std::string::npos) {
        seen[i] = expected = true;
      }
    }
    // Less than a processor, in the calibration or the timed phase; not
    // more than one, which is a faked clock.
    const bool share_line = line.rfind(shared_machine, 0) == 0;
    shared = shared || (share_line && line.find("more than its one thread "
                                                "can use") == std::string::npos);
    if (!expected && share_line) {
      std::printf("on a busy machine: %s\n", line.c_str());
    } else if (!expected) {
      ADD_FAILURE() << "unexpected on stderr: " << line;
    }
  }
  for (std::size_t i = 0; i < warnings.size(); ++i) {
    EXPECT_TRUE(seen[i]) << "no warning of " << warnings[i] << " in: "
                         << run.err;
  }

  // The stream as it must be, then the index, which ends the report right
  // after its last digit.
  const std::string text = run.all_out();
  if (text.rfind(STREAM_BEFORE_INDEX, 0) != 0) {
    ADD_FAILURE() << "unexpected output: " << text;
    return 0;
  }
  const std::string index = text.substr(STREAM_BEFORE_INDEX.size());
  if (index.empty() ||
      index.find_first_not_of("0123456789") != std::string::npos) {
    ADD_FAILURE() << "not an index: " << index;
    return 0;
  }

  const double initializing = run.arrival("Initializing...\r");
  const double testing = run.arrival("Testing... please wait.\r");
  const double report = run.arrival("CPU performance index: ");
  EXPECT_LT(initializing, 1.0);
  EXPECT_GT(testing - initializing, 4.99);
  const double text_late = emulator().empty() && !shared ? 0.047 : 0.25;
  EXPECT_LT(testing - initializing, 5.053 + text_late + boundaries);
  EXPECT_GT(report - testing, 1.0);
  std::printf("calibration %.3f s, timed phase %.2f s, index %s\n",
              testing - initializing, report - testing, index.c_str());
  return std::stol(index);
}

// The signals blocked in the mask that a process inherits, as
// /proc/PID/status shows them.
std::string blocked_signals(pid_t child) {
  std::ifstream status("/proc/" + std::to_string(child) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigBlk:", 0) == 0) {
      return line.substr(line.find_first_not_of(" \t", 7));
    }
  }
  return "";
}

// A parent's blocked signals survive exec. The clock unblocks SIGALRM, and
// only it, and the run completes; what else the parent blocked stays
// blocked (the mask is read while the program calibrates; an emulator's
// mask is its own).
TEST(Program, RunsWhateverSignalsItsParentBlocked) {
  struct Case {
    const char *what;
    Parent parent;
    // SigBlk, 64 signals in hex: all but SIGKILL and SIGSTOP, which the
    // kernel never blocks, 32 and 33, which the C library keeps for itself,
    // and SIGALRM.
    const char *blocked_while_running;
  };
  std::vector<Case> cases{
      {"SIGALRM and SIGUSR1", {}, "0000000000000200"},
      {"every signal", {}, "fffffffe7ffbdeff"},
  };
  cases[0].parent.blocked = {SIGALRM, SIGUSR1};
  cases[1].parent.all_blocked = true;
  for (auto &c : cases) {
    // Under an emulator the mask cannot be read, so the cases differ only
    // in what the parent blocked; the stronger one runs alone, as a whole
    // emulated run takes minutes.
    if (!emulator().empty() && !c.parent.all_blocked) {
      continue;
    }
    std::string seen;
    c.parent.watch = [&seen](pid_t child, const std::string &out) {
      if (seen.empty() && out.find("Initializing...\r") != std::string::npos) {
        seen = blocked_signals(child);
      }
    };
    EXPECT_GT(check_whole_run(run_program(Stdout::pipe, {}, {}, c.parent)), 0)
        << c.what;
    if (emulator().empty()) {
      EXPECT_EQ(seen, c.blocked_while_running) << c.what;
    }
  }
}

// How long the program takes, through `launcher`, to start and to end at
// once, its first call of the clock refused: what a busy machine, an
// emulator or a preloaded library adds to the start of every run just then,
// which a bound on how soon a fault is reported leaves aside.
double start_up(const std::vector<std::string> &launcher,
                std::vector<std::string> environment) {
  Parent parent;
  parent.program = TOLVANE_REFUSING_PROGRAM;
  parent.time_limit = 10;
  environment.emplace_back("TOLVANE_REFUSE=timer_create");
  const Outcome run = run_program(Stdout::pipe, launcher, environment, parent);
  EXPECT_EQ(run.err, "tolvane: the tick clock cannot run: timer_create: "
                     "Operation not permitted\n");
  return run.ended;
}

// A clock whose set-up fails, or whose timer never signals, is reported at
// once: one line naming what failed and why, status 1, no output. One that
// stops after it started ends the run within a tick. "At once" is within
// 3 s of a start that failed at its first call: the longest wait is 0.5 s,
// a machine busy with other emulated suites can hold a start back by more
// than that from one run to the next, and a program that hangs runs to the
// 10 s limit.
TEST(Program, ReportsAClockThatCannotRun) {
  struct Case {
    const char *refuse;
    std::string says;
  };
  const std::string cannot = "tolvane: the tick clock cannot run: ";
  const std::string no_signal =
      cannot + "the timer's first signal did not arrive within 0.5 s\n";
  const std::string disagree =
      ": the timer's clock and the monotonic clock that this program reads "
      "disagree (is the time faked?)\n";
  const std::vector<Case> cases{
      {"timer_create", cannot + "timer_create: Operation not permitted\n"},
      {"sigaction", cannot + "sigaction: Operation not permitted\n"},
      {"pthread_sigmask", cannot + "pthread_sigmask: Operation not permitted\n"},
      {"timer_settime", cannot + "timer_settime: Invalid argument\n"},
      {"signal", no_signal},
      // A first arm 0.8 s late leaves the timer longer than a tick to run,
      // as a timer on another clock than the program's does; a clock 0.3 s
      // ahead of the timer's brings the first signal, not the second.
      {"late:800", cannot +
                       "the timer's first signal did not arrive within 0.5 s" +
                       disagree},
      {"ahead:300", cannot +
                        "the timer's first signal came, but not its second "
                        "within 0.5 s" +
                        disagree},
      {"timer_settime@3",
       "tolvane: the tick clock stopped: timer_settime failed\n"},
  };
  Parent parent;
  parent.program = TOLVANE_REFUSING_PROGRAM;
  parent.time_limit = 10;
  const double started = start_up({}, {});
  for (const auto &c : cases) {
    const Outcome run =
        run_program(Stdout::pipe, {}, {std::string("TOLVANE_REFUSE=") + c.refuse},
                    parent);
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 1)
        << c.refuse << " " << run.status;
    EXPECT_EQ(run.err, c.says) << c.refuse;
    EXPECT_LT(run.ended - started, 3.0) << c.refuse << ", started in " << started;
    if (std::string(c.refuse).find('@') == std::string::npos) {
      EXPECT_EQ(run.all_out(), "") << c.refuse;
    }
  }
}

#ifndef TOLVANE_EMULATED
// The program's stream up to and including `marker`, as a watch that kills
// the program there: for a test that needs only the start of a run.
std::function<void(pid_t, const std::string &)> kill_at(
    const std::string &marker) {
  return [marker](pid_t child, const std::string &out) {
    if (out.find(marker) != std::string::npos) {
      kill(child, SIGKILL);
    }
  };
}

// The stream up to the calibration.
const std::string stream_to_calibration =
    STREAM_BEFORE_INDEX.substr(0, STREAM_BEFORE_INDEX.find("Testing"));

// The start waits for the timer's first signal, up to half a second: one
// that comes 0.2 s late holds the banner back until it has come.
TEST(Program, StartsWhenTheFirstSignalHasCome) {
  Parent parent;
  parent.program = TOLVANE_REFUSING_PROGRAM;
  parent.watch = kill_at(stream_to_calibration);
  const Outcome run =
      run_program(Stdout::pipe, {}, {"TOLVANE_REFUSE=late:200"}, parent);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.all_out().rfind(stream_to_calibration, 0), 0U)
      << run.all_out();
  EXPECT_GT(run.arrival("Tolvane version"), 0.2);
  EXPECT_LT(run.arrival("Tolvane version"), 0.7);
}

// The start goes on where it meets no fault of the clock: a system that
// refuses setitimer, which is needed only to stop a timer that the program
// inherited; a stop of 0.6 s while the start sets up the clock, before the
// timer is armed, which the half second's wait does not count; and sleeps
// in the wait that signals keep cutting short, as a burst of SIGALRM does,
// which the wait sleeps out. The banner comes, the calibration begins, and
// nothing is said.
TEST(Program, StartsWhatALiveClockMeetsAtTheStart) {
  for (const char *rule :
       {"setitimer", "slow-sigaction:600", "interrupted-sleep"}) {
    Parent parent;
    parent.program = TOLVANE_REFUSING_PROGRAM;
    parent.watch = kill_at(stream_to_calibration);
    parent.time_limit = 10;
    const Outcome run = run_program(
        Stdout::pipe, {}, {std::string("TOLVANE_REFUSE=") + rule}, parent);
    EXPECT_EQ(run.err, "") << rule;
    EXPECT_EQ(run.all_out().rfind(stream_to_calibration, 0), 0U)
        << rule << ": " << run.all_out();
  }
}

// From the third arm on the system accepts every arm and makes none: only
// the interval that each arm sets fires, once a tick, and the calibration
// still lasts its 92 ticks instead of polling a count that froze.
TEST(Program, KeepsTimeWhenTheTimerIsNotArmedAgain) {
  Parent parent;
  parent.program = TOLVANE_REFUSING_PROGRAM;
  parent.watch = kill_at("Testing... please wait.\r");
  parent.time_limit = 20;
  const Outcome run =
      run_program(Stdout::pipe, {}, {"TOLVANE_REFUSE=signal@3"}, parent);
  EXPECT_EQ(run.err, "");
  const double calibration = run.arrival("Testing... please wait.\r") -
                             run.arrival("Initializing...\r");
  EXPECT_GT(calibration, 4.99);
  EXPECT_LT(calibration, 5.10);
}

// SIGALRM from another process, a thousand a second through the
// calibration, is not taken for the timer: the calibration lasts its 92
// ticks, and after the report the run says how many came.
TEST(Program, WarnsOfSignalsFromAnotherProcess) {
  std::atomic<bool> sending{false};
  std::atomic<int> sent{0};
  std::thread sender;
  Parent parent;
  parent.watch = [&](pid_t child, const std::string &out) {
    if (out.find("Initializing...\r") != std::string::npos &&
        !sending.exchange(true)) {
      sender = std::thread([child, &sent] {
        for (int i = 0; i < 4000; ++i) {
          if (kill(child, SIGALRM) == 0) {
            ++sent;
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      });
    }
  };
  const Outcome run = run_program(Stdout::pipe, {}, {}, parent);
  if (sender.joinable()) {
    sender.join();
  }
  ASSERT_GT(sent.load(), 1000);
  EXPECT_GT(check_whole_run(run, {" SIGALRM signals that the tick clock did "
                                  "not send came during the run; the index "
                                  "understates this machine"}),
            0);
  // Signals sent while one is still pending merge into it: as many came as
  // were sent, or fewer.
  const std::string says = "tolvane: warning: ";
  const std::size_t at = run.err.find(says);
  ASSERT_NE(at, std::string::npos) << run.err;
  const long came = std::stol(run.err.substr(at + says.size()));
  EXPECT_GE(came, 1);
  EXPECT_LE(came, sent.load()) << run.err;
}

// A system that refuses the processor-time clock leaves the run unchecked,
// and the run says so.
TEST(Program, SaysWhenItCannotReadItsProcessorTime) {
  Parent parent;
  parent.program = TOLVANE_REFUSING_PROGRAM;
  EXPECT_GT(check_whole_run(
                run_program(Stdout::pipe, {}, {"TOLVANE_REFUSE=cputime"},
                            parent),
                {"the processor time could not be read; the run could not "
                 "be checked for disturbance"}),
            0);
}

// The first texts meet a pipe that nobody reads for 0.3 s, while the timer
// signals several times: each write that a signal interrupts is restarted,
// and the stream arrives whole. A pipe that another process sharing it made
// non-blocking is waited for too, as a blocking one is.
TEST(Program, RestartsTheWritesThatTheTimerInterrupts) {
  for (const bool non_blocking : {false, true}) {
    Parent parent;
    parent.stdout_full_for = 0.3;
    parent.stdout_non_blocking = non_blocking;
    parent.watch = kill_at(stream_to_calibration);
    const Outcome run = run_program(Stdout::pipe, {}, {}, parent);
    EXPECT_EQ(run.err, "") << non_blocking;
    EXPECT_EQ(run.all_out().rfind(stream_to_calibration, 0), 0U)
        << non_blocking << ": " << run.all_out();
  }
}

// A parent's interval timer (setitimer, alarm) survives exec, and its
// SIGALRM would come as signals that the tick clock did not send: the clock
// stops it at the start. The timer's first signal, which the parent left
// pending with SIGALRM blocked, is handled at the start, before anything is
// timed: the run, a 0.5 s timer inherited, says nothing of either.
TEST(Program, StopsTheIntervalTimerThatItInherited) {
  const char *python = TOLVANE_PYTHON;
  ASSERT_EQ(access(python, X_OK), 0) << "needs python3, not found at "
                                     << python;
  EXPECT_GT(check_whole_run(run_program(
                Stdout::pipe,
                {python, "-c",
                 "import os, signal, sys, time\n"
                 "signal.pthread_sigmask(signal.SIG_BLOCK, [signal.SIGALRM])\n"
                 "signal.setitimer(signal.ITIMER_REAL, 0.01, 0.5)\n"
                 "time.sleep(0.05)\n"
                 "assert signal.SIGALRM in signal.sigpending()\n"
                 "os.execv(sys.argv[1], sys.argv[1:])"})),
            0);
}

// Every read of the processor time takes 250 ms, as on a machine that takes
// the processor away just then: at each boundary the monotonic time beside
// the tick count is read that much apart from it, and the ticks fall short
// of the monotonic span, but not of the processor time that the process
// had. The run does not blame its clock.
TEST(Program, TrustsItsTicksBesideASlowBoundary) {
  Parent parent;
  parent.program = TOLVANE_REFUSING_PROGRAM;
  EXPECT_GT(check_whole_run(run_program(Stdout::pipe, {},
                                        {"TOLVANE_REFUSE=slow-cputime:250"},
                                        parent),
                            {}, 0.5),
            0);
}

// Stopped for 2.5 s of its 5 s calibration and continued, as by Ctrl-Z and
// fg: the count still spans its 92 ticks and the stream is as always, but
// the run says on stderr that its number is disturbed. (The stop is the
// host's and the warning the same code on every target: the native builds
// run it.)
TEST(Program, WarnsWhenItWasStopped) {
  Parent parent;
  parent.watch = [stopped = false](pid_t child,
                                   const std::string &out) mutable {
    if (!stopped && out.find("Initializing...\r") != std::string::npos) {
      stopped = true;
      std::this_thread::sleep_for(std::chrono::seconds(1));
      kill(child, SIGSTOP);
      std::this_thread::sleep_for(std::chrono::milliseconds(2500));
      kill(child, SIGCONT);
    }
  };
  // On a busy machine the timed phase may be short of the processor too, and
  // is then the one named.
  EXPECT_GT(check_whole_run(run_program(Stdout::pipe, {}, {}, parent),
                            {"of a processor during the "}),
            0);
}

// faketime preloads itself into the program, so these run natively only.
//
// The tick count comes from the monotonic clock: under a wall clock that
// jumps across midnight and then runs twenty times too fast, the calibration
// still lasts its 92 real ticks, so the timed loop is sized and timed as
// always.
TEST(Program, IgnoresTheWallClock) {
  // Where the build found faketime, or a name that is no file.
  const char *faketime = TOLVANE_FAKETIME;
  if (access(faketime, X_OK) != 0) {
    GTEST_SKIP() << "needs faketime, which was not found "
                    "(apt-get install faketime)";
  }
  EXPECT_GT(check_whole_run(run_program(
                Stdout::pipe, {faketime, "-f", "@2026-12-22 23:59:58 x20"},
                // The address sanitizer's runtime wants to be loaded first,
                // before the preloaded faketime; elsewhere this is ignored.
                {"DONT_FAKE_MONOTONIC=1", "ASAN_OPTIONS=verify_asan_link_order=0"})),
            0);
}

// faketime's defaults fake the monotonic clock too, which the kernel's timer
// does not follow: the program says so, and ends long before the hang limit,
// a clock that stands still waiting its half second by the count of its
// pauses. On a loaded machine each pause of a millisecond can take twice
// that, so the bound is three seconds.
TEST(Program, RefusesAFakedMonotonicClock) {
  const char *faketime = TOLVANE_FAKETIME;
  if (access(faketime, X_OK) != 0) {
    GTEST_SKIP() << "needs faketime, which was not found "
                    "(apt-get install faketime)";
  }
  const std::string disagree =
      ": the timer's clock and the monotonic clock that this program reads "
      "disagree (is the time faked?)\n";
  const std::string late = "tolvane: the tick clock cannot run: the timer's "
                           "first signal did not arrive within 0.5 s" +
                           disagree;
  const std::string early = "tolvane: the tick clock cannot run: the timer's "
                            "signals came before their time" +
                            disagree;
  struct Case {
    const char *when;
    std::string says;
  };
  // Clocks ahead of the kernel's: one that stands still at a date, one
  // that runs from a date, one that runs two days ahead; and behind it, one
  // that runs from the first seconds of 1970 and one that stands still
  // there.
  const std::vector<Case> cases{
      {"2026-12-22 23:59:58", late},
      {"@2026-12-22 23:59:58", late},
      {"+2d", late},
      {"@1970-01-01 00:00:10", early},
      {"1970-01-01 00:00:10", early},
  };
  Parent parent;
  parent.time_limit = 10;
  for (const auto &c : cases) {
    const std::vector<std::string> launcher{faketime, "-f", c.when};
    const std::vector<std::string> environment{
        "ASAN_OPTIONS=verify_asan_link_order=0"};
    const double started = start_up(launcher, environment);
    const Outcome run =
        run_program(Stdout::pipe, launcher, environment, parent);
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 1)
        << c.when << " " << run.status;
    EXPECT_EQ(run.err, c.says) << c.when;
    EXPECT_EQ(run.all_out(), "") << c.when;
    EXPECT_LT(run.ended - started, 3.0) << c.when << ", started in " << started;
  }
}
#endif

TEST(Program, ReportsAnOutputThatCannotBeWritten) {
  for (const Stdout where : {Stdout::full, Stdout::closed}) {
    const Outcome run = run_program(where);
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 1);
    const std::string says = "tolvane: cannot write standard output: ";
    EXPECT_EQ(run.err.substr(0, says.size()), says) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
  }
}

TEST(Program, EndsWhenItsReaderGoesAway) {
  const Outcome run = run_program(Stdout::closed_by_reader);
  EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGPIPE);
}

// With SIGPIPE ignored the write of the next status text fails instead: the
// run ends there, after the calibration, with status 1 and a line on stderr,
// rather than timing passes whose result nobody can read.
TEST(Program, EndsAtTheNextTextWhenItsReaderGoesAwayAndSigpipeIsIgnored) {
  Parent parent;
  parent.ignores_sigpipe = true;
  const Outcome run = run_program(Stdout::closed_by_reader, {}, {}, parent);
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 1)
      << run.status;
  EXPECT_EQ(run.err, std::string("tolvane: cannot write standard output: ") +
                         std::strerror(EPIPE) + "\n");
  EXPECT_LT(run.ended, 6.0);
}

}  // namespace
