// SPDX-License-Identifier: MIT
#include "sim_clock.h"

#include <utility>

#include "kernels.h"

namespace {

std::vector<sim::Repeated> scripted{{0, 1}};
// The reading that comes next: its place in the script and how often it has
// been returned already.
std::size_t at = 0;
std::size_t returned = 0;
std::size_t total = 0;
tolvane::ClockFault start_fault{nullptr, 0};
std::vector<tolvane::Usage> usages;
std::size_t next_usage = 0;

}  // namespace

namespace sim {

void script_repeated(std::vector<Repeated> readings) {
  scripted = std::move(readings);
  at = 0;
  returned = 0;
  total = 0;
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

void script_usage(std::vector<tolvane::Usage> readings) {
  usages = std::move(readings);
  next_usage = 0;
}

}  // namespace sim

namespace tolvane {

ClockFault start_clock() { return start_fault; }

std::uint32_t rawclock() {
  ++total;
  const std::uint32_t ticks = scripted[at].ticks;
  if (++returned >= scripted[at].times && at + 1 < scripted.size()) {
    ++at;
    returned = 0;
  }
  return ticks;
}

// Without a script, each reading is a second later with a second more of
// processor time.
Usage usage() {
  if (usages.empty()) {
    const auto second = static_cast<double>(next_usage++);
    return {second, second};
  }
  const std::size_t reading =
      next_usage < usages.size() ? next_usage : usages.size() - 1;
  ++next_usage;
  return usages[reading];
}

}  // namespace tolvane
