// One round of the calibration loop on the real tick clock: an increment
// and a read.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "platform.h"

namespace {

void calibration_round(benchmark::State &state) {
  std::int64_t count = 0;
  const std::uint32_t start = tolvane::rawclock();
  for ([[maybe_unused]] auto _ : state) {
    ++count;
    const std::uint32_t now = tolvane::rawclock();
    benchmark::DoNotOptimize(now - start);
  }
  benchmark::DoNotOptimize(count);
}
BENCHMARK(calibration_round);

}  // namespace

BENCHMARK_MAIN();
