// SPDX-License-Identifier: MIT
// The child process, its streams and Ctrl-C, on Linux.
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>

#include "platform.h"

namespace runs {

namespace {

// Runs one child with both its streams on pipes and watches it until it ends, passes its limit, is
// refused by the caller or an interrupt comes. The handler stores the signal here and writes a
// byte to wake_pipe, which run_child polls together with the child's two streams. A third pipe
// tells whether exec worked. catch_interrupts has to come before run_child for signals to be
// noticed, and as nothing clears this value, a run begun after a signal is stopped at its first
// check.
volatile std::sig_atomic_t caught_signal = 0;
// Written by the signal handler, so that the wait for the child's output
// wakes at once.
int wake_pipe[2] = {-1, -1};

extern "C" void on_signal(int signal) {
  // write may change errno, and the code that the signal broke into may be about to read its own,
  // so the value is put back at the end.
  const int saved = errno;
  // Set before the byte is written, so that a poll woken by the byte finds the signal already
  // there.
  caught_signal = signal;
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = write(wake_pipe[1], &byte, 1);
  errno = saved;
}

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Owns both ends and closes on destruction those that are not -1, so run_child can return from
// anywhere without a leak. A copy would close the same descriptors twice.
struct Pipe {
  int read = -1;
  int write = -1;
  ~Pipe() {
    for (const int fd : {read, write}) {
      if (fd >= 0) {
        close(fd);
      }
    }
  }
  bool open() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
      return false;
    }
    read = fds[0];
    write = fds[1];
    return true;
  }
  void close_write() {
    close(write);
    write = -1;
  }
};

const int caught_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// Only async-signal-safe calls between fork and exec. The child leads a
// process group of its own, so that what it starts in turn ends with it,
// and dies with this process, however this one ends; a parent that died
// before the child asked for that is seen as a new parent.
[[noreturn]] void become_child(const char *program, std::optional<int> cpu,
                               int out, int err, int report, pid_t parent) {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  for (const int signal : caught_signals) {
    sigaction(signal, &plain, nullptr);
  }
  setpgid(0, 0);
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) {
    _exit(127);
  }
  int error = 0;
  if (cpu) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(*cpu, &set);
    if (sched_setaffinity(0, sizeof set, &set) != 0) {
      error = errno;
    }
  }
  if (error == 0 && (dup2(out, STDOUT_FILENO) < 0 ||
                     dup2(err, STDERR_FILENO) < 0)) {
    error = errno;
  }
  if (error == 0) {
    char *const argv[] = {const_cast<char *>(program), nullptr};
    execv(program, argv);
    error = errno;
  }
  [[maybe_unused]] const ssize_t written =
      write(report, &error, sizeof error);
  _exit(127);
}

// Turns a wait status into the result: signal 9 gives killed with "signal 9 (SIGKILL)". A signal
// without a known abbreviation keeps just its number.
ChildEnd ended(int status, ChildEnd end) {
  if (WIFSIGNALED(status)) {
    end.kind = ChildEnd::Kind::killed;
    const int signal = WTERMSIG(status);
    const char *name = sigabbrev_np(signal);
    end.detail = "signal " + std::to_string(signal) +
                 (name != nullptr ? std::string(" (SIG") + name + ")" : "");
  } else {
    end.exit_status = WEXITSTATUS(status);
  }
  return end;
}

// The child's group is killed while the child, ended but not yet reaped,
// still holds the group's number, so that the number cannot have passed to
// another group.
ChildEnd reap(pid_t pid, ChildEnd end) {
  siginfo_t info{};
  while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 &&
         errno == EINTR) {
  }
  kill(-pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return end.kind == ChildEnd::Kind::exited ? ended(status, end) : end;
}

}  // namespace

void catch_interrupts() {
  if (wake_pipe[0] < 0 && pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    wake_pipe[0] = wake_pipe[1] = -1;
  }
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
  // A terminal or an SSH session that went away must not end the series
  // on its next line of progress, before it exports.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, nullptr);
}

int interrupted() { return caught_signal; }

bool cpu_available(int cpu) {
  cpu_set_t set;
  CPU_ZERO(&set);
  return cpu >= 0 && cpu < CPU_SETSIZE &&
         sched_getaffinity(0, sizeof set, &set) == 0 && CPU_ISSET(cpu, &set);
}

ChildEnd run_child(const std::string &program, std::optional<int> cpu,
                   double limit_seconds,
                   const std::function<bool(Output, std::string_view)>
                       &on_output) {
  ChildEnd end;
  Pipe out;
  Pipe err;
  Pipe report;
  if (!out.open() || !err.open() || !report.open()) {
    end.detail = std::string("pipe: ") + std::strerror(errno);
    return end;
  }
  const Clock::time_point start = Clock::now();
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) {
    end.detail = std::string("fork: ") + std::strerror(errno);
    return end;
  }
  if (pid == 0) {
    become_child(program.c_str(), cpu, out.write, err.write, report.write,
                 parent);
  }
  // Here too, so that the group is there before the child is stopped.
  setpgid(pid, pid);
  out.close_write();
  err.close_write();
  report.close_write();
  int exec_error = 0;
  ssize_t got = 0;
  do {
    got = read(report.read, &exec_error, sizeof exec_error);
  } while (got < 0 && errno == EINTR);
  if (got == sizeof exec_error) {
    end.detail = std::strerror(exec_error);
    reap(pid, end);
    return end;
  }

  end.kind = ChildEnd::Kind::exited;
  const auto stop = [&](ChildEnd::Kind why) {
    kill(-pid, SIGKILL);
    end.kind = why;
  };
  bool open[2] = {true, true};
  const int fds[2] = {out.read, err.read};
  char buffer[4096];
  while (end.kind == ChildEnd::Kind::exited) {
    if (interrupted() != 0) {
      stop(ChildEnd::Kind::interrupted);
      break;
    }
    const double left = limit_seconds - seconds_since(start);
    if (left <= 0) {
      stop(ChildEnd::Kind::timed_out);
      break;
    }
    if (!open[0] && !open[1]) {
      // Both streams closed: the child is ending, or went on without them.
      siginfo_t info{};
      if (waitid(P_PID, static_cast<id_t>(pid), &info,
                 WEXITED | WNOHANG | WNOWAIT) == 0 &&
          info.si_pid == pid) {
        end.seconds = seconds_since(start);
        return reap(pid, end);
      }
    }
    pollfd waits[3] = {{open[0] ? fds[0] : -1, POLLIN, 0},
                       {open[1] ? fds[1] : -1, POLLIN, 0},
                       {wake_pipe[0], POLLIN, 0}};
    const int wait_ms =
        !open[0] && !open[1] ? 20 : static_cast<int>(left * 1000) + 1;
    if (poll(waits, 3, wait_ms) < 0) {
      if (errno == EINTR) {
        continue;
      }
      end.detail = std::string("poll: ") + std::strerror(errno);
      stop(ChildEnd::Kind::not_started);
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (waits[i].revents == 0) {
        continue;
      }
      const ssize_t n = read(fds[i], buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) {
        continue;
      }
      if (n <= 0) {
        open[i] = false;
      } else if (!on_output(i == 0 ? Output::standard : Output::error,
                            std::string_view(buffer,
                                             static_cast<std::size_t>(n)))) {
        stop(ChildEnd::Kind::killed);
        end.detail = "stopped";
        break;
      }
    }
  }
  end.seconds = seconds_since(start);
  return reap(pid, end);
}

}  // namespace runs
