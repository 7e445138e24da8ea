// The real program, run as a user or a script would run it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <regex>
#include <string>
#include <vector>

namespace {

using std::chrono::steady_clock;

struct Chunk {
  std::string text;
  double at;  // seconds after the start
};

struct Outcome {
  std::vector<Chunk> out;
  std::string err;
  int status;  // the wait status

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

enum class Stdout { pipe, full, closed, closed_by_reader };

// Runs the program with no environment and stdin closed, the way a script
// might, and with arguments that it must ignore.
Outcome run_program(Stdout where) {
  int out[2];
  int err[2];
  EXPECT_EQ(pipe(out), 0);
  EXPECT_EQ(pipe(err), 0);
  const auto start = steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    close(STDIN_FILENO);
    if (where == Stdout::full) {
      const int full = open("/dev/full", O_WRONLY);
      dup2(full, STDOUT_FILENO);
    } else if (where == Stdout::closed) {
      close(STDOUT_FILENO);
    } else {
      dup2(out[1], STDOUT_FILENO);
    }
    dup2(err[1], STDERR_FILENO);
    close(out[0]);
    close(out[1]);
    close(err[0]);
    close(err[1]);
    signal(SIGPIPE, SIG_DFL);
    char program[] = TOLVANE_PROGRAM;
    char option[] = "--help";
    char word[] = "extra";
    char *argv[] = {program, option, word, nullptr};
    char *envp[] = {nullptr};
    execve(program, argv, envp);
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  Outcome outcome;
  std::vector<pollfd> fds{{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open_fds = 2;
  while (open_fds > 0) {
    poll(fds.data(), fds.size(), -1);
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
        outcome.out.push_back({std::string(buffer, n), at});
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
  return outcome;
}

TEST(Program, RunsTheWholeBenchmark) {
  const Outcome run = run_program(Stdout::pipe);
  ASSERT_TRUE(WIFEXITED(run.status));
  EXPECT_EQ(WEXITSTATUS(run.status), 0);
  EXPECT_EQ(run.err, "");

  const std::string text = run.all_out();
  const std::regex shape(
      "Tolvane version 2\\.3\n\t[^\n]+\n\nInitializing\\.\\.\\.\r"
      "Testing\\.\\.\\. please wait\\.\rCPU performance index: ([0-9]+)");
  std::smatch match;
  ASSERT_TRUE(std::regex_match(text, match, shape)) << text;
  EXPECT_GT(std::stol(match[1]), 0);

  // Each status text is on the screen before its phase starts, and the
  // calibration lasts 91 to 92 ticks: 4.998 to 5.053 s, plus a little for
  // the scheduler of a shared machine.
  const double initializing = run.arrival("Initializing...\r");
  const double testing = run.arrival("Testing... please wait.\r");
  const double report = run.arrival("CPU performance index: ");
  EXPECT_LT(initializing, 1.0);
  EXPECT_GT(testing - initializing, 4.99);
  EXPECT_LT(testing - initializing, 5.10);
  EXPECT_GT(report - testing, 1.0);
  std::printf("timed phase %.2f s, %s\n", report - testing, text.substr(text.rfind(':') + 2).c_str());
}

TEST(Program, ReportsAnOutputThatCannotBeWritten) {
  for (const Stdout where : {Stdout::full, Stdout::closed}) {
    const Outcome run = run_program(where);
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 1);
    EXPECT_TRUE(std::regex_match(
        run.err, std::regex("tolvane: cannot write standard output: [^\n]+\n")))
        << run.err;
  }
}

TEST(Program, EndsWhenItsReaderGoesAway) {
  const Outcome run = run_program(Stdout::closed_by_reader);
  EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGPIPE);
}

}  // namespace
