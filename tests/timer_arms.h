// SPDX-License-Identifier: MIT
// Every arm of the tick clock's POSIX timer in this test program, recorded
// by a wrapper that the linker puts in front of timer_settime (-Wl,--wrap).
#pragma once

#include <ctime>
#include <cstddef>
#include <vector>

namespace timer_arms {

struct Arm {
  int flags;
  itimerspec value;
  timespec at;  // on the monotonic clock, just before the arm
};

// The arms so far, the first ones up to the record's size.
std::vector<Arm> recorded();
std::size_t count();

}  // namespace timer_arms
