// SPDX-License-Identifier: MIT
#include "tolvane.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

#include "kernels.h"
#include "platform.h"
#include "sink.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

#include <atomic>
#endif

namespace tolvane {

namespace {

// Each text is written at once, so a status text ending in "\r" is on the
// screen before the phase it announces, whatever stdout is.
bool say(const char *text) { return write_output(text); }

// The C library writes "-nan" and "inf"; the report writes "NaN" and "Inf".
bool report(float index) {
  char line[64];
  if (std::isnan(index)) {
    std::snprintf(line, sizeof line, "CPU performance index: NaN");
  } else if (std::isinf(index)) {
    std::snprintf(line, sizeof line, "CPU performance index: %sInf",
                  index < 0 ? "-" : "");
  } else {
    std::snprintf(line, sizeof line, "CPU performance index: %.0f",
                  static_cast<double>(index));
  }
  return say(line);
}

// The status of a run whose report was written but whose warning, which
// says that the index is disturbed, could not be: a script must not take
// that index for a good one.
constexpr int WARNING_LOST = 2;

// A result that could not be written must not pass for a good run. The
// lines of errors go to standard error whole, as warnings do; where even
// that fails, the status alone tells.
int output_failed() {
  const int error = errno;
  char line[256];
  std::snprintf(line, sizeof line,
                "tolvane: cannot write standard output: %s\n",
                std::strerror(error));
  write_error(line);
  return 1;
}

// A clock that cannot run would leave the calibration polling a count that
// never moves.
int clock_failed(const ClockFault &fault) {
  char line[512];
  if (fault.error == 0) {
    std::snprintf(line, sizeof line, "tolvane: the tick clock cannot run: %s\n",
                  fault.what);
  } else {
    std::snprintf(line, sizeof line,
                  "tolvane: the tick clock cannot run: %s: %s\n", fault.what,
                  std::strerror(fault.error));
  }
  write_error(line);
  return 1;
}

#ifdef __EMSCRIPTEN__
// A page shows a run's progress beside its console stream: told, before the
// timed phase, how many passes it will run and where in the module's shared
// memory the count of those done lies (Module.onPasses), it reads the count
// as it likes. Keeping it costs the loop one store a pass.
std::atomic<std::int32_t> passes_done{0};
static_assert(std::atomic<std::int32_t>::is_always_lock_free);

EM_JS(void, tell_passes, (std::int32_t passes, std::atomic<std::int32_t> *done), {
  if (Module['onPasses']) Module['onPasses'](passes, HEAP32.buffer, done);
});
#endif

}  // namespace

// The count is 64 bits wide, but the pass counter and `passes` are 32-bit
// signed: a count past 7000 * (2^31 - 1) saturates rather than wrapping to a
// negative pass count, which would time nothing and report NaN for the
// fastest machines.
std::int32_t passes_for(std::int64_t calib_count) {
  const std::int64_t passes = calib_count / PASS_DIVISOR;
  constexpr std::int64_t most = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(passes < most ? passes : most);
}

float input(int draw) {
  return static_cast<float>(static_cast<double>(draw) / INPUT_SCALE);
}

void pass(float *coarse, float *coarse_sorted, float *fine, float *fine_sorted,
          float *mat) {
  srand(rawclock());
  const float x = input(rand());
  const float y = input(rand());
  core(x, y, coarse);
  stat(coarse, COARSE_SIZE);
  copy(coarse, coarse_sorted, COARSE_SIZE);
  sort(coarse_sorted, COARSE_SIZE - 2);
  insert(coarse, fine);
  stat(fine, FINE_SIZE);
  copy(fine, fine_sorted, FINE_SIZE);
  sort(fine_sorted, FINE_SIZE - 2);
  trans(fine, mat);
  compute(mat);
  keep_memory(coarse_sorted);
  keep_memory(fine_sorted);
  keep_memory(mat);
}

// The region between the two readings holds the passes and nothing else.
std::uint32_t time_passes(std::int32_t passes, float *coarse,
                          float *coarse_sorted, float *fine,
                          float *fine_sorted, float *mat) {
  const std::uint32_t start_ticks = rawclock();
  for (std::int32_t done = 0; done < passes; ++done) {
    pass(coarse, coarse_sorted, fine, fine_sorted, mat);
#ifdef __EMSCRIPTEN__
    passes_done.store(done + 1, std::memory_order_relaxed);
#endif
  }
  const std::uint32_t end_ticks = rawclock();
  return end_ticks - start_ticks;
}

float index_of(std::int32_t passes, std::uint32_t elapsed_ticks) {
  const wide seconds = static_cast<wide>(elapsed_ticks) / TICKS_PER_SECOND;
  return static_cast<float>(static_cast<wide>(passes) / seconds /
                            REFERENCE_RATE);
}

// The processor time, the monotonic time and the tick count are read only
// at the phase boundaries, outside both loops, the tick count inside the
// other two. Every text is checked as soon as it is written, so that a
// result which could no longer be shown is not waited for. Signals from
// another process are counted over the two phases alone: one that a parent's
// timer left pending is handled at the start, and disturbs nothing timed.
int run() {
  float coarse[COARSE_SIZE];
  float coarse_sorted[COARSE_SIZE];
  float fine[FINE_SIZE];
  float fine_sorted[FINE_SIZE];
  float mat[MATRIX_ORDER * MATRIX_ORDER];

  if (const ClockFault fault = start_clock(); fault.what != nullptr) {
    return clock_failed(fault);
  }
  if (!say("Tolvane version " TOLVANE_VERSION "\n") ||
      !say("\tA benchmark of the processor and its floating-point unit\n\n") ||
      !say("Initializing...\r")) {
    return output_failed();
  }

  Phase calibration{};
  std::uint32_t foreign = foreign_alarms();
  calibration.start = time_stamps(Boundary::opening);
  const std::uint32_t calibration_start = rawclock();
  const std::int64_t calib_count = test();
  calibration.ticks = rawclock() - calibration_start;
  calibration.end = time_stamps(Boundary::closing);
  foreign = foreign_alarms() - foreign;
  const std::int32_t passes = passes_for(calib_count);
#ifdef __EMSCRIPTEN__
  passes_done.store(0, std::memory_order_relaxed);
  tell_passes(passes, &passes_done);
#endif
  // The flags that the calibration left are discarded: nothing but the
  // index is reported, and the reset clears them anyway.
  _clear87();
  _fpreset();
  if (!say("Testing... please wait.\r")) {
    return output_failed();
  }

  Phase timed{};
  const std::uint32_t foreign_before_timed = foreign_alarms();
  timed.start = time_stamps(Boundary::opening);
  timed.ticks =
      time_passes(passes, coarse, coarse_sorted, fine, fine_sorted, mat);
  timed.end = time_stamps(Boundary::closing);
  foreign += foreign_alarms() - foreign_before_timed;

  if (!report(index_of(passes, timed.ticks))) {
    return output_failed();
  }
  return warn_if_disturbed(calibration, timed, foreign) ? 0 : WARNING_LOST;
}

}  // namespace tolvane
