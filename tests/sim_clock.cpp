// SPDX-License-Identifier: MIT
#include "sim_clock.h"

#include <utility>

#include "kernels.h"
#include "platform/ticks.h"

namespace {

std::vector<sim::Repeated> scripted{{0, 1}};
// The reading that comes next: its place in the script and how often it has
// been returned already.
std::size_t at = 0;
std::size_t returned = 0;
std::size_t total = 0;
tolvane::ClockFault start_fault{nullptr, 0};
std::vector<tolvane::TimeStamps> time_stamp_script;
std::size_t next_time_stamps = 0;
std::vector<std::uint32_t> foreign{0};
std::size_t next_foreign = 0;
std::vector<std::size_t> time_stamps_reads;
// The scripted time, in ticks since the script began: the last reading's,
// each reading adding its difference from the one before modulo 2^32.
double ticks_so_far = 0;
std::uint32_t last_reading = 0;
bool read_yet = false;

// The scripted ticks of the reading that comes next, from the last one.
double ticks_at_next() {
  const std::uint32_t next = scripted[at].ticks;
  return read_yet ? ticks_so_far + static_cast<std::uint32_t>(next - last_reading)
                  : 0;
}

}  // namespace

namespace sim {

void script_repeated(std::vector<Repeated> readings) {
  scripted = std::move(readings);
  at = 0;
  returned = 0;
  total = 0;
  ticks_so_far = 0;
  read_yet = false;
  next_time_stamps = 0;
  time_stamps_reads.clear();
}

void script(std::vector<std::uint32_t> readings) {
  std::vector<Repeated> repeated;
  for (const std::uint32_t ticks : readings) {
    repeated.push_back({ticks, 1});
  }
  script_repeated(std::move(repeated));
}

std::size_t reads() { return total; }

std::vector<std::uint32_t> calibration(std::uint32_t start,
                                       std::size_t rounds) {
  std::vector<std::uint32_t> readings(rounds, start);
  readings.push_back(start + tolvane::CALIBRATION_TICKS);
  return readings;
}

void script_start(tolvane::ClockFault fault) { start_fault = fault; }

void script_foreign_alarms(std::vector<std::uint32_t> counts) {
  foreign = std::move(counts);
  next_foreign = 0;
}

std::vector<std::size_t> time_stamps_read_after() { return time_stamps_reads; }

void script_time_stamps(std::vector<tolvane::TimeStamps> readings) {
  time_stamp_script = std::move(readings);
  next_time_stamps = 0;
}

}  // namespace sim

namespace tolvane {

ClockFault start_clock() { return start_fault; }

std::uint32_t rawclock() {
  ++total;
  const std::uint32_t ticks = scripted[at].ticks;
  ticks_so_far = ticks_at_next();
  last_reading = ticks;
  read_yet = true;
  if (++returned >= scripted[at].times && at + 1 < scripted.size()) {
    ++at;
    returned = 0;
  }
  return ticks;
}

std::uint32_t foreign_alarms() {
  const std::size_t count =
      next_foreign < foreign.size() ? next_foreign++ : foreign.size() - 1;
  return foreign[count];
}

bool keeps_processor_time() { return true; }

TimeStamps time_stamps(Boundary /*boundary*/) {
  time_stamps_reads.push_back(total);
  if (time_stamp_script.empty()) {
    const double ticks = next_time_stamps++ % 2 == 0 ? ticks_at_next() : ticks_so_far;
    const double seconds = ticks / PIT_TICKS_PER_SECOND;
    return {seconds, seconds};
  }
  const std::size_t reading =
      next_time_stamps < time_stamp_script.size() ? next_time_stamps : time_stamp_script.size() - 1;
  ++next_time_stamps;
  return time_stamp_script[reading];
}

}  // namespace tolvane
