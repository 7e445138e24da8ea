// SPDX-License-Identifier: MIT
// The tick clock's timer on Windows: a thread of the highest priority plays
// the timer interrupt, woken by a waitable timer that is set, each time, for
// the first instant of the next tick. The due time is relative and computed
// from QueryPerformanceCounter, so that changes of the wall clock cannot
// move it; a wake-up that finds the old tick still current just sets the
// same boundary again. A wake-up that never came would freeze the count, so
// the thread waits for the timer two tick periods at most: the boundary it
// set is never more than one period away, and when the wait gives up the
// thread derives the count and sets the timer just as a wake-up does: the
// missed tick is seen one to two periods late instead of never. The
// backstop is the wait's own timeout rather than a period on the timer, so
// that it does not rest on the very timer that let the wake-up go.
//
// The start checks every call. The timer exists before the thread does, and
// the thread ends the program if waiting or setting the timer ever fails,
// so it can never spin.
#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform.h"
#include "platform/tick_count.h"
#include "platform/ticks.h"

namespace tolvane {

const std::uint64_t FIRST_TICK_WAIT_NS = 500000000;

namespace {

// CREATE_WAITABLE_TIMER_HIGH_RESOLUTION (Windows 10 1803 on); older systems
// refuse it and wake at the system timer's 15.6 ms at best.
constexpr DWORD HIGH_RESOLUTION_TIMER = 0x2;
constexpr std::uint64_t HUNDRED_NS_PER_SECOND = 10000000;
// How long the thread waits for the timer before it takes the wake-up as
// lost: two tick periods, 109.85 ms, rounded up.
constexpr DWORD LOST_WAKE_UP_MS = 110;

std::uint64_t frequency = 0;
LARGE_INTEGER start_count{};
HANDLE timer = nullptr;

std::uint64_t counts_since_start() {
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  return static_cast<std::uint64_t>(now.QuadPart - start_count.QuadPart);
}

// The error of the last failed call as an errno value.
int last_error() {
  switch (GetLastError()) {
    case ERROR_ACCESS_DENIED:
      return EACCES;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case ERROR_NO_SYSTEM_RESOURCES:
      return ENOMEM;
    case ERROR_TIMEOUT:
    case WAIT_TIMEOUT:
      return ETIMEDOUT;
    default:
      return EINVAL;
  }
}

// Sets the timer for the first instant at which `tick` ticks have passed,
// the wait rounded up to the timer's 100 ns units.
bool arm(std::uint64_t tick) {
  const std::uint64_t due = tick_start(tick, frequency);
  const std::uint64_t now = counts_since_start();
  const std::uint64_t wait = due > now ? due - now : 0;
  const std::uint64_t hundred_ns =
      wait / frequency * HUNDRED_NS_PER_SECOND +
      (wait % frequency * HUNDRED_NS_PER_SECOND + frequency - 1) / frequency;
  LARGE_INTEGER relative{};
  relative.QuadPart = -static_cast<LONGLONG>(hundred_ns);
  return SetWaitableTimer(timer, &relative, 0, nullptr, nullptr, FALSE) != 0;
}

// A timer that cannot be waited for or set again would stop the count, and
// the calibration would poll it for ever: end the run instead.
[[noreturn]] void clock_stopped(const char *what) {
  std::fprintf(stderr, "tolvane: the tick clock stopped: %s: %s\n", what,
               std::strerror(last_error()));
  std::fflush(stderr);
  ExitProcess(1);
}

DWORD WINAPI refresh(LPVOID /*unused*/) {
  for (;;) {
    const DWORD waited = WaitForSingleObject(timer, LOST_WAKE_UP_MS);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_TIMEOUT) {
      clock_stopped("WaitForSingleObject");
    }
    const std::uint64_t ticks = ticks_in(counts_since_start(), frequency);
    set_tick_count(ticks);
    // Only the timer proves that it fires: a clock kept going by the
    // backstop alone would step two ticks at a time.
    if (waited == WAIT_OBJECT_0) {
      timer_fired();
    }
    if (!arm(ticks + 1)) {
      clock_stopped("SetWaitableTimer");
    }
  }
}

}  // namespace

ClockFault start_timer() {
  LARGE_INTEGER rate{};
  if (QueryPerformanceFrequency(&rate) == 0 ||
      QueryPerformanceCounter(&start_count) == 0) {
    return {"QueryPerformanceCounter", last_error()};
  }
  frequency = static_cast<std::uint64_t>(rate.QuadPart);
  timer = CreateWaitableTimerExW(nullptr, nullptr, HIGH_RESOLUTION_TIMER,
                                 TIMER_ALL_ACCESS);
  if (timer == nullptr && GetLastError() == ERROR_INVALID_PARAMETER) {
    timer = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
  }
  if (timer == nullptr) {
    return {"CreateWaitableTimerExW", last_error()};
  }
  // Tick 0 began at the start, so this wake-up is due at once.
  if (!arm(0)) {
    return {"SetWaitableTimer", last_error()};
  }
  HANDLE thread = CreateThread(nullptr, 0, refresh, nullptr, 0, nullptr);
  if (thread == nullptr) {
    return {"CreateThread", last_error()};
  }
  const bool raised =
      SetThreadPriority(thread, THREAD_PRIORITY_TIME_CRITICAL) != 0;
  const int raise_error = raised ? 0 : last_error();
  CloseHandle(thread);
  if (!raised) {
    return {"SetThreadPriority", raise_error};
  }
  return {nullptr, 0};
}

ClockFault first_tick_missing(std::uint32_t /*fired*/) {
  return {"waiting for the timer's first wake-up", ETIMEDOUT};
}

}  // namespace tolvane
