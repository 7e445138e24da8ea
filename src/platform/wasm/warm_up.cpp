// SPDX-License-Identifier: MIT
// A WebAssembly engine first runs each function as quickly compiled baseline
// code, compiles it again, optimized, once it has been busy for a while, and
// swaps the optimized code in at the function's next call: a running frame
// keeps the code it was entered with. The timed loop is entered once, so
// without a warm-up a first run would time the baseline code of the loop and
// of its first passes, and score lower than any later run in the same
// engine. Here the loop's own function runs untimed passes first, on buffers
// of its own, and the clock is read as often as the calibration would, all
// before the banner; nothing of the run's workload, its calibration or its
// console stream changes.
#include <cstdint>

#include "kernels.h"
#include "platform.h"
#include "tolvane.h"

namespace tolvane {

namespace {

// Enough calls of the loop, and passes in them, for the engine to optimize
// the loop and the pass: about a tenth of a second of passes.
constexpr int WARM_UP_CALLS = 24;
constexpr std::int32_t PASSES_PER_CALL = 40;
// The calibration loop is entered once, as baseline code, in every run; the
// clock that it polls is a function of its own, which the engine optimizes
// once it has been called often enough. Called that often here, about 20 ms,
// it is optimized before the calibration instead of at some moment within
// it, which would make the count depend on that moment.
constexpr int CLOCK_READS = 4000000;

}  // namespace

void warm_up_engine() {
  // The passes draw their inputs from the running tick count, as the run's
  // do: a count stuck at 0 would give every pass the same inputs. A clock
  // that cannot run is the run's to report.
  if (start_clock().what != nullptr) {
    return;
  }
  float coarse[COARSE_SIZE];
  float coarse_sorted[COARSE_SIZE];
  float fine[FINE_SIZE];
  float fine_sorted[FINE_SIZE];
  float mat[MATRIX_ORDER * MATRIX_ORDER];
  for (int call = 0; call < WARM_UP_CALLS; ++call) {
    time_passes(PASSES_PER_CALL, coarse, coarse_sorted, fine, fine_sorted, mat);
  }
  for (int read = 0; read < CLOCK_READS; ++read) {
    rawclock();
  }
}

}  // namespace tolvane
