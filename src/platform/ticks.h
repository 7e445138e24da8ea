// SPDX-License-Identifier: MIT
// The PC timer's tick arithmetic, written once for every platform's clock,
// the tests and the benchmarks: a 1193182 Hz oscillator divided by 65536,
// about 18.2065 ticks a second. Elapsed time is given in units of the
// platform's own clock, `hz` units a second (nanoseconds, or the ticks of a
// performance counter). Both conversions are exact, and cannot overflow for
// rates up to 10^13 units a second and elapsed times up to 2^64 units or
// 2^64 / PIT_HZ seconds (490,000 years), whichever is shorter.
#pragma once

#include <cstdint>

namespace tolvane {

inline constexpr std::uint64_t PIT_HZ = 1193182;
inline constexpr std::uint64_t PIT_CYCLES_PER_TICK = 65536;
// The true tick rate, for measurements; the index formula keeps its nominal
// 18.2.
inline constexpr double PIT_TICKS_PER_SECOND =
    static_cast<double>(PIT_HZ) / static_cast<double>(PIT_CYCLES_PER_TICK);
inline constexpr std::uint64_t NS_PER_SECOND = 1000000000;

// Whole ticks in `elapsed` units: floor(elapsed * PIT_HZ / hz / 65536), with
// whole seconds and the rest scaled apart.
constexpr std::uint64_t ticks_in(std::uint64_t elapsed, std::uint64_t hz) {
  const std::uint64_t cycles =
      elapsed / hz * PIT_HZ + elapsed % hz * PIT_HZ / hz;
  return cycles / PIT_CYCLES_PER_TICK;
}

// The first instant, in units since the start, at which `tick` whole ticks
// have passed: the least elapsed with ticks_in(elapsed, hz) >= tick. Whole
// oscillator seconds and the rest are scaled apart, the rest rounded up.
constexpr std::uint64_t tick_start(std::uint64_t tick, std::uint64_t hz) {
  const std::uint64_t cycles = tick * PIT_CYCLES_PER_TICK;
  return cycles / PIT_HZ * hz + (cycles % PIT_HZ * hz + PIT_HZ - 1) / PIT_HZ;
}

}  // namespace tolvane
