// Runs the benchmark's calibration and timed loop as the program does, and
// measures the same timed loop with the high-resolution steady clock too, so
// that the index that the ticks give can be set against the true pass rate.
// Prints one line of figures; the program's own output stays as it is.
#include <chrono>
#include <cstdint>
#include <cstdio>

#include "kernels.h"
#include "platform.h"
#include "tolvane.h"

int main() {
  using tolvane::wide;
  float coarse[25];
  float coarse_sorted[25];
  float fine[49];
  float fine_sorted[49];
  float mat[49];

  const std::int64_t calib_count = tolvane::test();
  const std::int64_t passes = calib_count / tolvane::PASS_DIVISOR;
  tolvane::_clear87();
  tolvane::_fpreset();

  const auto start_time = std::chrono::steady_clock::now();
  const std::uint32_t start_ticks = tolvane::rawclock();
  for (std::int64_t done = 0; done < passes; ++done) {
    tolvane::pass(coarse, coarse_sorted, fine, fine_sorted, mat);
  }
  const std::uint32_t end_ticks = tolvane::rawclock();
  const auto end_time = std::chrono::steady_clock::now();

  const std::uint32_t elapsed_ticks = end_ticks - start_ticks;
  const wide index = static_cast<wide>(passes) /
                     (static_cast<wide>(elapsed_ticks) /
                      tolvane::TICKS_PER_SECOND) /
                     tolvane::REFERENCE_RATE;
  const double seconds =
      std::chrono::duration<double>(end_time - start_time).count();
  const double true_index =
      static_cast<double>(passes) / seconds / tolvane::REFERENCE_RATE;
  const double round_ns = 92.0 / (1193182.0 / 65536.0) * 1e9 /
                          static_cast<double>(calib_count);
  std::printf(
      "calibration %lld rounds (%.3f ns a round), %lld passes, %u ticks, "
      "%.3f s; index %.2f by ticks, %.2f by steady clock, error %+.3f %%\n",
      static_cast<long long>(calib_count), round_ns,
      static_cast<long long>(passes), elapsed_ticks, seconds,
      static_cast<double>(index), true_index,
      (static_cast<double>(index) / true_index - 1.0) * 100.0);
  return 0;
}
