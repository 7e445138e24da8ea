// SPDX-License-Identifier: MIT
#pragma once

#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "series.h"

// What tolvane-runs needs from the system: a child process and its two
// streams, pinning, Ctrl-C, files and the machine's facts. Each system has
// its own folder under runs/platform/.
namespace runs {

enum class Output { standard, error };

struct ChildEnd {
  enum class Kind { exited, killed, timed_out, interrupted, not_started };
  Kind kind = Kind::not_started;
  int exit_status = 0;  // exited
  std::string detail;   // killed: the signal; not_started: why
  double seconds = 0;   // start to end
};

// Runs `program` without arguments, on logical CPU `cpu` when given, and
// hands each piece of its output to `on_output` as it arrives; `on_output`
// returns false to have the child stopped at once. A child that runs past
// `limit_seconds` is stopped; so is one that is running when an interrupt
// comes.
ChildEnd run_child(const std::string &program, std::optional<int> cpu,
                   double limit_seconds,
                   const std::function<bool(Output, std::string_view)>
                       &on_output);

// From here on, Ctrl-C (and a request to terminate) ends the current child
// and is remembered rather than ending this program.
void catch_interrupts();
// The signal that came, or 0.
int interrupted();

// Whether this process may run on logical CPU `cpu`.
bool cpu_available(int cpu);

// The file `name` in this program's own folder, when it is there.
std::optional<std::string> beside_this_program(const std::string &name);
// The program `name` on the PATH, when it is there.
std::optional<std::string> on_path(const std::string &name);
bool is_executable(const std::string &path);

// "static", "dynamic" or "unknown", from the program's file.
std::string program_build(const std::string &path);

// Why a file cannot be written at `path`, or nothing when it can.
std::optional<std::string> unwritable(const std::string &path);
// Writes the file whole, or leaves it as it was: a temporary file beside
// it, renamed over it. Returns why it failed, or nothing.
std::optional<std::string> replace_file(const std::string &path,
                                        std::string_view contents);
// Reads a file of at most `most` bytes; larger gets why, in `error`.
std::optional<std::string> read_file(const std::string &path,
                                     std::size_t most, std::string &error);
// The same, of a file that the system's read_file opened (read_opened.cpp,
// the same on every system).
std::optional<std::string> read_opened(std::ifstream &file, std::size_t most,
                                       std::string &error);

std::string utc_now();

Machine read_machine(std::optional<int> cpu);

// The 1-minute load average; none where the system does not tell it.
std::optional<double> load_average();
// Logical CPU `cpu`'s time since the system started, in seconds: busy (for
// any process, and stolen by a hypervisor) and in all.
struct ProcessorTime {
  double busy = 0, total = 0;
};
std::optional<ProcessorTime> processor_time(int cpu);
// The processor time of this process's children that ended, in seconds.
double children_seconds();

}  // namespace runs
