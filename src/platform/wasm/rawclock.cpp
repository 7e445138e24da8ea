// SPDX-License-Identifier: MIT
// The PC timer's tick count in WebAssembly (emscripten, under Node.js or in a
// browser). The BIOS kept a 32-bit count in memory that the timer interrupt
// advanced behind the program's back; here a thread of its own (a worker
// sharing the module's memory) plays the interrupt: it sleeps to the next tick
// boundary, wakes once a tick and stores the count derived from the monotonic
// clock, so a late wake-up loses no tick and the count never drifts. Neither
// changes of the wall clock nor midnight restart it. Reading it stays one
// plain load of shared memory.
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <ctime>

#include "platform.h"
#include "platform/ticks.h"

namespace tolvane {

namespace {

// A thread that the host never starts would leave the count at 0 and the
// calibration waiting for ever; after this long the program gives up.
constexpr std::uint64_t START_TIMEOUT_NS = 5 * NS_PER_SECOND;

std::atomic<std::uint32_t> tick_count{0};
static_assert(std::atomic<std::uint32_t>::is_always_lock_free);
std::atomic<bool> refreshing{false};
timespec start_time{};

std::uint64_t ns_since_start() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec - start_time.tv_sec) *
             NS_PER_SECOND +
         static_cast<std::uint64_t>(now.tv_nsec) -
         static_cast<std::uint64_t>(start_time.tv_nsec);
}

// Sleeps to the first instant of the next tick, stores the count, again. A
// sleep cut short or overrun only moves the next wake-up, never the count.
void *refresh(void * /*unused*/) {
  refreshing.store(true);
  for (;;) {
    const std::uint64_t elapsed = ns_since_start();
    const std::uint64_t tick = ticks_in(elapsed, NS_PER_SECOND);
    tick_count.store(static_cast<std::uint32_t>(tick),
                     std::memory_order_relaxed);
    const std::uint64_t wait = tick_start(tick + 1, NS_PER_SECOND) - elapsed;
    const timespec pause{static_cast<time_t>(wait / NS_PER_SECOND),
                         static_cast<long>(wait % NS_PER_SECOND)};
    nanosleep(&pause, nullptr);
  }
}

// Starts the count at 0. The program links a pool of one ready worker, so
// the thread runs at once even while the main thread never returns to the
// event loop; a host that would start it only later is reported, not waited
// for.
ClockFault start() {
  if (clock_gettime(CLOCK_MONOTONIC, &start_time) != 0) {
    return {"clock_gettime", errno};
  }
  pthread_t thread{};
  if (const int error = pthread_create(&thread, nullptr, refresh, nullptr);
      error != 0) {
    return {"pthread_create", error};
  }
  if (const int error = pthread_detach(thread); error != 0) {
    return {"pthread_detach", error};
  }
  while (!refreshing.load()) {
    if (ns_since_start() > START_TIMEOUT_NS) {
      return {"waiting for the clock's thread to start", ETIMEDOUT};
    }
  }
  return {nullptr, 0};
}

}  // namespace

ClockFault start_clock() {
  static const ClockFault fault = start();
  return fault;
}

std::uint32_t rawclock() { return tick_count.load(std::memory_order_relaxed); }

// No signal reaches this clock.
std::uint32_t foreign_alarms() { return 0; }

}  // namespace tolvane
