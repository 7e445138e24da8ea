// SPDX-License-Identifier: MIT
// The child process, its streams and Ctrl-C, on Windows: anonymous pipes,
// each read by a thread of its own into one queue that the caller's thread
// empties, as Windows has no poll over pipes. The child runs in a job of
// its own, which holds whatever it starts in turn: stopping the job stops
// them all, and the system closes the job, and so ends them, when this
// process ends, however it ends.
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>

#include "error_text.h"
#include "platform.h"

namespace runs {

namespace {

// Set on the handler's thread and read by run_child through interrupted(). Zero means that nothing
// was caught. Nothing here sets it back, so after one interrupt a later run_child stops its child
// as well.
volatile LONG caught = 0;

// The system calls this on a thread of its own, so it only records the event and leaves the
// stopping to run_child's loop. TRUE keeps the default handler from ending this process at Ctrl-C;
// FALSE passes other events on to the next handler.
BOOL WINAPI on_console_event(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
    InterlockedExchange(&caught, 2);  // as SIGINT
    return TRUE;
  }
  if (event == CTRL_CLOSE_EVENT) {
    InterlockedExchange(&caught, 15);  // as SIGTERM
    return TRUE;
  }
  return FALSE;
}

struct Chunk {
  Output which;
  std::string bytes;  // empty: the stream ended
};

// Both reader threads push and only run_child's thread pops. Every access to chunks must hold the
// lock.
struct Queue {
  std::mutex lock;
  std::condition_variable arrived;
  std::deque<Chunk> chunks;
  void push(Chunk chunk) {
    {
      // The inner block ends the hold before notify_one, so the woken thread does not run straight
      // into a lock still taken.
      const std::lock_guard<std::mutex> hold(lock);
      chunks.push_back(std::move(chunk));
    }
    arrived.notify_one();
  }
};

// Runs on a reader thread and blocks in ReadFile until bytes come or the last write end of the
// pipe closes, which makes the call fail. Data chunks have at least one byte, so the single empty
// chunk pushed at the end cannot be mistaken for output.
void read_into(HANDLE pipe, Output which, Queue &queue) {
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) != 0 &&
         got > 0) {
    queue.push({which, std::string(buffer, got)});
  }
  queue.push({which, {}});
}

using Clock = std::chrono::steady_clock;

}  // namespace

void catch_interrupts() { SetConsoleCtrlHandler(on_console_event, TRUE); }

int interrupted() { return static_cast<int>(caught); }

// The range is checked before the shift, as shifting by the mask's width or more is undefined.
// With a process mask of binary 0101, CPU 2 gives 5 >> 2 & 1 = 1 and is available, while CPU 1
// gives 0.
bool cpu_available(int cpu) {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  return cpu >= 0 && cpu < static_cast<int>(sizeof(DWORD_PTR) * 8) &&
         GetProcessAffinityMask(GetCurrentProcess(), &process, &system) != 0 &&
         (process >> cpu & 1) != 0;
}

// Calls on_output on the caller's own thread, and a false return from it stops the child. Until
// the readers start, a non-empty end.detail is the sign that the setup failed.
ChildEnd run_child(const std::string &program, std::optional<int> cpu,
                   double limit_seconds,
                   const std::function<bool(Output, std::string_view)>
                       &on_output) {
  ChildEnd end;
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE out_read = nullptr;
  HANDLE out_write = nullptr;
  HANDLE err_read = nullptr;
  HANDLE err_write = nullptr;
  if (CreatePipe(&out_read, &out_write, &inherit, 0) == 0 ||
      CreatePipe(&err_read, &err_write, &inherit, 0) == 0) {
    end.detail = "CreatePipe: " + error_text(GetLastError());
    return end;
  }
  // The pipes were made with both ends inheritable, but the child needs only the write ends; this
  // keeps the read ends out of it.
  SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = out_write;
  startup.hStdError = err_write;
  // The quotes keep a path with spaces together as the child's first argument. CreateProcessA
  // takes the command line as a writable buffer, hence a string of its own.
  std::string command = "\"" + program + "\"";
  PROCESS_INFORMATION child{};
  const Clock::time_point start = Clock::now();
  // Started suspended, so that the child runs none of its code, and starts nothing in turn, before
  // it is in the job and bound to its CPU.
  const BOOL started =
      CreateProcessA(program.c_str(), command.data(), nullptr, nullptr, TRUE,
                     CREATE_SUSPENDED, nullptr, nullptr, &startup, &child);
  // Kept now, as the CloseHandle calls below may change the last error.
  const DWORD start_error = GetLastError();
  // The child has its own copies of the write ends. Were these left open, the pipes would not end
  // with the child and read_into would wait forever.
  CloseHandle(out_write);
  CloseHandle(err_write);
  if (started == 0) {
    CloseHandle(out_read);
    CloseHandle(err_read);
    end.detail = error_text(start_error);
    return end;
  }
  const HANDLE job = CreateJobObjectA(nullptr, nullptr);
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  // Each step is tried only if those before it worked, and the child resumes only after the last.
  // For CPU 3 the affinity mask is 1 << 3 = 8.
  if (job == nullptr ||
      SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits,
                              sizeof limits) == 0 ||
      AssignProcessToJobObject(job, child.hProcess) == 0) {
    end.detail = "a job for the program: " + error_text(GetLastError());
    // The child may not be in the job yet, so it is ended directly. There is no early return: its
    // death closes the pipes, and the readers and the clean-up below then run as for any other
    // child.
    TerminateProcess(child.hProcess, 1);
  } else if (cpu && SetProcessAffinityMask(
                        child.hProcess, static_cast<DWORD_PTR>(1) << *cpu) ==
                        0) {
    end.detail = "SetProcessAffinityMask: " + error_text(GetLastError());
    TerminateProcess(child.hProcess, 1);
  } else {
    ResumeThread(child.hThread);
  }

  Queue queue;
  std::thread out_reader(read_into, out_read, Output::standard,
                         std::ref(queue));
  std::thread err_reader(read_into, err_read, Output::error, std::ref(queue));
  end.kind = end.detail.empty() ? ChildEnd::Kind::exited
                                : ChildEnd::Kind::not_started;
  // One end mark is due from each reader.
  int open = 2;
  // True from the outset after a failed setup, so that stop() cannot replace not_started with
  // another kind.
  bool stopping = end.kind != ChildEnd::Kind::exited;
  // The first reason wins: an interrupt that follows a time-out leaves timed_out in place. Ending
  // the job also closes the write ends its processes hold, which lets the readers finish.
  const auto stop = [&](ChildEnd::Kind why) {
    if (!stopping) {
      TerminateJobObject(job, 1);
      end.kind = why;
      stopping = true;
    }
  };
  while (open > 0) {
    std::unique_lock<std::mutex> hold(queue.lock);
    // Gives up after 50 ms without output, so that the interrupt and the time limit are still
    // checked while the child is silent.
    queue.arrived.wait_for(hold, std::chrono::milliseconds(50),
                           [&] { return !queue.chunks.empty(); });
    while (!queue.chunks.empty()) {
      Chunk chunk = std::move(queue.chunks.front());
      queue.chunks.pop_front();
      // After a stop, chunks are still taken off but no longer passed on, as the loop has to go on
      // until both end marks have come.
      if (chunk.bytes.empty()) {
        --open;
      } else if (!stopping) {
        // Released during the callback, so that the readers can go on emptying the pipes however
        // long it takes.
        hold.unlock();
        if (!on_output(chunk.which, chunk.bytes)) {
          stop(ChildEnd::Kind::killed);
          end.detail = "stopped";
        }
        hold.lock();
      }
    }
    hold.unlock();
    if (interrupted() != 0) {
      stop(ChildEnd::Kind::interrupted);
    }
    const double elapsed =
        std::chrono::duration<double>(Clock::now() - start).count();
    if (elapsed > limit_seconds) {
      stop(ChildEnd::Kind::timed_out);
    }
  }
  out_reader.join();
  err_reader.join();
  CloseHandle(out_read);
  CloseHandle(err_read);
  // A child that closed its streams and runs on is held to the limit too.
  const double left =
      limit_seconds -
      std::chrono::duration<double>(Clock::now() - start).count();
  // With a limit of 10 s and 9.25 s gone, this waits 750 ms. With no time left it waits 0 ms,
  // which only asks whether the child has ended.
  if (WaitForSingleObject(child.hProcess,
                          left > 0 ? static_cast<DWORD>(left * 1000) : 0) !=
      WAIT_OBJECT_0) {
    stop(ChildEnd::Kind::timed_out);
    // Termination is not immediate, and the exit code below is final only once the process has
    // ended. If the child was stopped earlier, stop() changes nothing and only this wait matters.
    WaitForSingleObject(child.hProcess, INFINITE);
  }
  end.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  DWORD status = 0;
  GetExitCodeProcess(child.hProcess, &status);
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  // What the program left running ends with its run.
  if (job != nullptr) {
    TerminateJobObject(job, 1);
    CloseHandle(job);
  }
  // A child that was stopped has the status 1 given to it by the terminating call, which says
  // nothing of the program, so only an exit of its own is read.
  if (end.kind == ChildEnd::Kind::exited) {
    // An exception that ended the program (0xC0000005, ...) is a kill.
    if (status >= 0xC0000000U) {
      char text[32];
      std::snprintf(text, sizeof text, "exception 0x%08lX",
                    static_cast<unsigned long>(status));
      end.kind = ChildEnd::Kind::killed;
      end.detail = text;
    } else {
      end.exit_status = static_cast<int>(status);
    }
  }
  return end;
}

}  // namespace runs
