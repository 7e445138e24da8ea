// SPDX-License-Identifier: MIT
// The tick clock's timer in WebAssembly (emscripten, under Node.js or in a
// browser): a thread of its own, a worker sharing the module's memory,
// plays the timer interrupt. It sleeps to the next tick boundary and wakes
// once a tick; a sleep cut short or overrun only moves the next wake-up,
// never the count.
#include <pthread.h>

#include <cerrno>
#include <cstdint>
#include <ctime>

#include "platform.h"
#include "platform/tick_count.h"
#include "platform/ticks.h"

namespace tolvane {

// A thread that the host never starts would leave the count at 0 and the
// calibration waiting for ever; after this long the program gives up.
const std::uint64_t FIRST_TICK_WAIT_NS = 5 * NS_PER_SECOND;

namespace {

std::uint64_t start_ns = 0;

void *refresh(void * /*unused*/) {
  for (;;) {
    const std::uint64_t elapsed = monotonic_ns() - start_ns;
    const std::uint64_t tick = ticks_in(elapsed, NS_PER_SECOND);
    set_tick_count(tick);
    timer_fired();
    const std::uint64_t wait = tick_start(tick + 1, NS_PER_SECOND) - elapsed;
    const timespec pause{static_cast<time_t>(wait / NS_PER_SECOND),
                         static_cast<long>(wait % NS_PER_SECOND)};
    nanosleep(&pause, nullptr);
  }
}

}  // namespace

// The program links a pool of one ready worker, so the thread runs at once
// even while the main thread never returns to the event loop; a host that
// would start it only later is reported, not waited for.
ClockFault start_timer() {
  start_ns = monotonic_ns();
  if (start_ns == 0) {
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
  return {nullptr, 0};
}

ClockFault first_tick_missing(std::uint32_t /*fired*/) {
  return {"waiting for the clock's thread to start", ETIMEDOUT};
}

}  // namespace tolvane
