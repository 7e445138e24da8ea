// SPDX-License-Identifier: MIT
// One round of the calibration loop on the real tick clock: an increment
// and a read.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>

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

int main(int argc, char **argv) {
  if (tolvane::start_clock().what != nullptr) {
    std::fprintf(stderr, "clock_bench: the tick clock cannot run\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
