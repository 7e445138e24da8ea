# SPDX-License-Identifier: MIT
# The routines that call_counts_tests wraps, listed once: the linker options
# (-Wl,--wrap=SYMBOL) and the wrappers themselves (one line
# WRAP_<shape>(name, symbol) each, see call_wrappers.h) are derived from this
# list. An entry is SHAPE:NAME, or SHAPE:NAME:SYMBOL where the linker's name
# is not the routine's own. The shapes:
#   math1, math2  a C math routine of one or two arguments, by its double
#                 name; its float form NAMEf and its long double form
#                 NAMEl are wrapped with it, so that a call turned into
#                 another precision shows
#   sincos        sine and cosine in one call
#   powi, swap    the kernel library's own routines

set(TOLVANE_WRAPPED_ROUTINES
  # The math routines of the workload
  math1:sin math1:cos math1:tan math1:asin math1:acos math1:atan math1:exp
  math1:log math1:log10 math1:sqrt math1:cbrt math1:log2 math1:expm1
  math2:pow math2:atan2 math2:hypot math2:fmod
  # What the compiler may make of two calls on one argument
  sincos:sincos
  # The kernel library's own
  powi:powi:_ZN7tolvane4powiEdi
  swap:swap:_ZN7tolvane4swapEPfS0_)

# pow10 is the C library's exp10 where it has one, pow on Windows.
if(WIN32)
  set(TOLVANE_POW10_ROUTINE pow)
else()
  set(TOLVANE_POW10_ROUTINE exp10)
  list(APPEND TOLVANE_WRAPPED_ROUTINES math1:exp10)
endif()
