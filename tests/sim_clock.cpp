#include "sim_clock.h"

#include <utility>

#include "kernels.h"

namespace {

std::vector<std::uint32_t> scripted{0};
std::size_t next = 0;
tolvane::ClockFault start_fault{nullptr, 0};
std::vector<tolvane::Usage> usages;
std::size_t next_usage = 0;

}  // namespace

namespace sim {

void script(std::vector<std::uint32_t> readings) {
  scripted = std::move(readings);
  next = 0;
}

std::size_t reads() { return next; }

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
  const std::size_t at = next < scripted.size() ? next : scripted.size() - 1;
  ++next;
  return scripted[at];
}

// Without a script, each reading is a second later with a second more of
// processor time.
Usage usage() {
  if (usages.empty()) {
    const auto second = static_cast<double>(next_usage++);
    return {second, second};
  }
  const std::size_t at =
      next_usage < usages.size() ? next_usage : usages.size() - 1;
  ++next_usage;
  return usages[at];
}

}  // namespace tolvane
