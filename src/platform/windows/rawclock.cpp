// The PC timer's tick count on Windows. The BIOS kept a 32-bit count in
// memory that the timer interrupt advanced behind the program's back; here a
// thread of the highest priority plays the interrupt, woken by a waitable
// timer every millisecond. It derives the count from QueryPerformanceCounter
// rather than adding one, so a late wake-up loses no tick, the count never
// drifts, and neither changes of the wall clock nor midnight restart it.
// Reading it stays one plain load.
#include <windows.h>

#include <atomic>
#include <cstdint>

#include "platform.h"
#include "platform/ticks.h"

namespace tolvane {

namespace {

constexpr LONG REFRESH_MILLISECONDS = 1;
// CREATE_WAITABLE_TIMER_HIGH_RESOLUTION (Windows 10 1803 on); older systems
// refuse it and wake at the system timer's 15.6 ms at best.
constexpr DWORD HIGH_RESOLUTION_TIMER = 0x2;

std::atomic<std::uint32_t> tick_count{0};
static_assert(std::atomic<std::uint32_t>::is_always_lock_free);
LARGE_INTEGER frequency{};
LARGE_INTEGER start_count{};

std::uint32_t ticks_since_start() {
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  const auto elapsed =
      static_cast<std::uint64_t>(now.QuadPart - start_count.QuadPart);
  return static_cast<std::uint32_t>(
      ticks_in(elapsed, static_cast<std::uint64_t>(frequency.QuadPart)));
}

DWORD WINAPI refresh(LPVOID /*unused*/) {
  HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr, HIGH_RESOLUTION_TIMER,
                                        TIMER_ALL_ACCESS);
  if (timer == nullptr) {
    timer = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
  }
  LARGE_INTEGER due{};
  due.QuadPart = -10000LL * REFRESH_MILLISECONDS;  // relative, 100 ns units
  SetWaitableTimer(timer, &due, REFRESH_MILLISECONDS, nullptr, nullptr, FALSE);
  for (;;) {
    WaitForSingleObject(timer, INFINITE);
    tick_count.store(ticks_since_start(), std::memory_order_relaxed);
  }
}

// Starts the count at 0 before main runs.
struct TickSource {
  TickSource() {
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start_count);
    HANDLE thread = CreateThread(nullptr, 0, refresh, nullptr, 0, nullptr);
    SetThreadPriority(thread, THREAD_PRIORITY_TIME_CRITICAL);
    CloseHandle(thread);
  }
};

const TickSource tick_source;

}  // namespace

std::uint32_t rawclock() { return tick_count.load(std::memory_order_relaxed); }

}  // namespace tolvane
