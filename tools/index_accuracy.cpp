// SPDX-License-Identifier: MIT
// Runs the benchmark's calibration and timed phase with the program's own
// code, and measures the timed phase with the high-resolution steady clock
// too, so that the index that the ticks give can be set against the true
// pass rate. Prints one line of figures; the program's own output stays as
// it is.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "kernels.h"
#include "platform.h"
#include "platform/ticks.h"
#include "tolvane.h"

int main() {
  float coarse[tolvane::COARSE_SIZE];
  float coarse_sorted[tolvane::COARSE_SIZE];
  float fine[tolvane::FINE_SIZE];
  float fine_sorted[tolvane::FINE_SIZE];
  float mat[tolvane::MATRIX_ORDER * tolvane::MATRIX_ORDER];

  if (const tolvane::ClockFault fault = tolvane::start_clock();
      fault.what != nullptr) {
    std::fprintf(stderr, "index_accuracy: %s: %s\n", fault.what,
                 std::strerror(fault.error));
    return 1;
  }
  const std::int64_t calib_count = tolvane::test();
  const std::int32_t passes = tolvane::passes_for(calib_count);
  tolvane::_clear87();
  tolvane::_fpreset();

  const auto start_time = std::chrono::steady_clock::now();
  const std::uint32_t elapsed_ticks = tolvane::time_passes(
      passes, coarse, coarse_sorted, fine, fine_sorted, mat);
  const auto end_time = std::chrono::steady_clock::now();

  const float index = tolvane::index_of(passes, elapsed_ticks);
  const double seconds =
      std::chrono::duration<double>(end_time - start_time).count();
  const double true_index =
      static_cast<double>(passes) / seconds / tolvane::REFERENCE_RATE;
  const double round_ns = tolvane::CALIBRATION_TICKS /
                          tolvane::PIT_TICKS_PER_SECOND * 1e9 /
                          static_cast<double>(calib_count);
  std::printf(
      "calibration %lld rounds (%.3f ns a round), %d passes, %u ticks, "
      "%.3f s (%.3f ticks); index %.2f by ticks, %.2f by steady clock, "
      "error %+.3f %%\n",
      static_cast<long long>(calib_count), round_ns, passes,
      static_cast<unsigned>(elapsed_ticks), seconds,
      seconds * tolvane::PIT_TICKS_PER_SECOND, static_cast<double>(index),
      true_index, (static_cast<double>(index) / true_index - 1.0) * 100.0);
  return 0;
}
