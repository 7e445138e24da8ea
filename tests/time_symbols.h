// SPDX-License-Identifier: MIT
// The names of the clock's time calls that the tests' wrappers stand in
// front of (-Wl,--wrap=NAME, with __wrap_NAME and __real_NAME): a 32-bit C
// library with a 64-bit time_t names them after their 64-bit forms, which
// are what the program calls. The build gives the names
// (TOLVANE_TIMER_SETTIME, TOLVANE_CLOCK_GETTIME), the same that it wraps.
#pragma once

#define TOLVANE_PASTE_(a, b) a##b
#define TOLVANE_PASTE(a, b) TOLVANE_PASTE_(a, b)
#define TOLVANE_WRAPPER(name) TOLVANE_PASTE(__wrap_, name)
#define TOLVANE_REAL(name) TOLVANE_PASTE(__real_, name)
