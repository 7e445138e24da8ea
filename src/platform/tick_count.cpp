// SPDX-License-Identifier: MIT
// The PC timer's tick count. The BIOS kept a 32-bit count in memory that the
// timer interrupt advanced behind the program's back; here each platform's
// timer plays the interrupt (timer.cpp in the platform's folder): it fires
// once a tick, at the first instant of the next tick, and sets the count
// derived from a monotonic clock rather than adding one, so a late or
// merged expiry loses no tick, the count never drifts, and neither changes
// of the wall clock nor midnight restart it. Reading the count stays one
// plain load.
//
// The start waits for the timer's first expiry, so that a clock that cannot
// run is reported instead of leaving the calibration polling a count that
// never moves.
#include <atomic>
#include <cstdint>

#include "platform.h"
#include "platform/tick_count.h"

namespace tolvane {

namespace {

// A timer's handler may touch only lock-free atomics, and a byte-wide one is
// not lock-free everywhere (64-bit RISC-V with GCC 12): every flag is a word.
std::atomic<std::uint32_t> tick_count{0};
#if defined(__arm__) && __ARM_ARCH < 6
// ARM before v6 has no exclusive loads and stores, so the compiler can only
// say "sometimes" of a word: its read-modify-write calls the kernel's helper,
// which Linux keeps lock-free. The count's atomics only load and store, each
// one word access; and any call that needed libatomic's locks would fail to
// link, as the program does not link libatomic.
static_assert(ATOMIC_INT_LOCK_FREE == 1);
#else
static_assert(std::atomic<std::uint32_t>::is_always_lock_free);
#endif
std::atomic<std::uint32_t> fired{0};
// Written only by a handler that its own signal does not interrupt: a load
// and a store, no read-modify-write, which not every processor has
// lock-free.
std::atomic<std::uint32_t> foreign_signals{0};

constexpr std::uint64_t PAUSE_NS = 1000000;

// The first expiry is awaited by the monotonic clock and, should that clock
// stand still (a faked one can), by the number of pauses, each at least a
// millisecond long.
ClockFault start() {
  if (const ClockFault fault = start_timer(); fault.what != nullptr) {
    return fault;
  }
  const std::uint64_t most_pauses = 2 * FIRST_TICK_WAIT_NS / PAUSE_NS;
  const std::uint64_t waited = monotonic_ns();
  for (std::uint64_t pauses = 0; fired.load(std::memory_order_relaxed) == 0;
       ++pauses) {
    if (monotonic_ns() - waited > FIRST_TICK_WAIT_NS ||
        pauses == most_pauses) {
      return first_tick_missing();
    }
    pause_a_millisecond();
  }
  return {nullptr, 0};
}

}  // namespace

void set_tick_count(std::uint64_t ticks) {
  tick_count.store(static_cast<std::uint32_t>(ticks),
                   std::memory_order_relaxed);
}

void timer_fired() { fired.store(1, std::memory_order_relaxed); }

void count_foreign_alarm() {
  foreign_signals.store(foreign_signals.load(std::memory_order_relaxed) + 1,
                        std::memory_order_relaxed);
}

ClockFault start_clock() {
  static const ClockFault fault = start();
  return fault;
}

std::uint32_t rawclock() { return tick_count.load(std::memory_order_relaxed); }

std::uint32_t foreign_alarms() {
  return foreign_signals.load(std::memory_order_relaxed);
}

}  // namespace tolvane
