#include "sim_clock.h"

#include <utility>

#include "kernels.h"
#include "platform.h"

namespace {

std::vector<std::uint32_t> scripted{0};
std::size_t next = 0;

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

}  // namespace sim

namespace tolvane {

std::uint32_t rawclock() {
  const std::size_t at = next < scripted.size() ? next : scripted.size() - 1;
  ++next;
  return scripted[at];
}

}  // namespace tolvane
