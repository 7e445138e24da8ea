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
// The start waits for the timer's first expiries, so that a clock that cannot
// run is reported instead of leaving the calibration polling a count that
// never moves.
#include <atomic>
#include <cstdint>

#include "platform.h"
#include "platform/tick_count.h"
#include "platform/ticks.h"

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
// The timer's expiries that set the count. Written only by the timer's
// handler or thread, which no other expiry interrupts.
std::atomic<std::uint32_t> fired{0};
// Written only by a handler that its own signal does not interrupt: a load
// and a store, no read-modify-write, which not every processor has
// lock-free.
std::atomic<std::uint32_t> foreign_signals{0};

constexpr std::uint64_t PAUSE_NS = 1000000;

// The start's proof is two expiries: the one due at once, and the first one
// due a tick ahead, which a timer whose clock disagrees with the one the
// count follows does not bring in time. They are awaited from the moment
// the timer is armed, by the monotonic clock and, should that clock stand
// still (a faked one can), by the number of pauses across which it did not
// move, each a whole millisecond however many signals come. Only those are
// counted: a library that fakes the wall clock's speed (faketime x20) cuts
// every pause short, while the monotonic clock it leaves alone still
// measures the wait. The clock's own start is taken
// before the timer's, so a count that is then ahead of it, by more than the
// coarsest monotonic clock's step, was set from another clock than the one
// the wait reads.
constexpr std::uint32_t PROVING_EXPIRIES = 2;

ClockFault start() {
  const std::uint64_t before_timer = monotonic_ns();
  if (const ClockFault fault = start_timer(); fault.what != nullptr) {
    return fault;
  }
  const std::uint64_t armed = monotonic_ns();
  const std::uint64_t most_pauses = FIRST_TICK_WAIT_NS / PAUSE_NS;
  std::uint64_t now = armed;
  for (std::uint64_t still_pauses = 0;
       fired.load(std::memory_order_relaxed) < PROVING_EXPIRIES;) {
    if (now - armed > FIRST_TICK_WAIT_NS || still_pauses == most_pauses) {
      return first_tick_missing(fired.load(std::memory_order_relaxed));
    }
    pause_a_millisecond();
    const std::uint64_t later = monotonic_ns();
    if (later == now) {
      ++still_pauses;
    }
    now = later;
  }
  const std::uint32_t count = rawclock();
  if (count > ticks_in(monotonic_ns() - before_timer, NS_PER_SECOND) + 1) {
    return {CLOCKS_DISAGREE, 0};
  }
  return {nullptr, 0};
}

}  // namespace

void set_tick_count(std::uint64_t ticks) {
  tick_count.store(static_cast<std::uint32_t>(ticks),
                   std::memory_order_relaxed);
}

void timer_fired() {
  fired.store(fired.load(std::memory_order_relaxed) + 1,
              std::memory_order_relaxed);
}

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
