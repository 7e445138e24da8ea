# SPDX-License-Identifier: MIT
# Distributions build with their own flags (CFLAGS, CXXFLAGS and LDFLAGS in
# the environment, or CMAKE_<...>_FLAGS). Two kinds would change what the
# benchmark measures, and the build takes both back, whatever else the flags
# ask for:
#
# - Floating-point shortcuts, -ffast-math and its parts, and -Ofast, which
#   includes them: they let the compiler reassociate sums, replace divisions
#   by reciprocals, contract products into fused multiply-adds and assume that
#   no NaN or infinity occurs, so the kernels would no longer compute the
#   workload. They are removed from the flags (-Ofast becomes -O3, so that the
#   link does not add the start-up code that flushes subnormals to zero) and
#   configure says which.
# - Link-time optimisation (-flto, which Debian, Ubuntu, Fedora, openSUSE and
#   Arch add by default): it would inline the tick clock into the calibration
#   loop, so that a round is no longer a call and a read, and swap and powi
#   into the kernels that call them. The workload and the clock are compiled
#   without it (tolvane_keep_routines_apart, in workload_rules.cmake), with a
#   flag that comes after the user's own. (GCC's -fwhole-program, given to routines compiled one a file,
#   hides each from the others, and the link fails.)
#
# The Release build passes none of these, so its code is the same either way.

set(tolvane_fast_math_flags
  -ffast-math -funsafe-math-optimizations -fassociative-math -freciprocal-math
  -ffinite-math-only -fno-signed-zeros -fno-trapping-math -fno-math-errno
  -fcx-limited-range -fno-honor-infinities -fno-honor-nans -fapprox-func
  -ffp-model=fast -ffp-contract=fast -ffp-contract=on)

set(tolvane_removed_flags "")
string(TOUPPER "${CMAKE_BUILD_TYPE}" tolvane_config)
foreach(variable IN ITEMS CMAKE_CXX_FLAGS CMAKE_CXX_FLAGS_${tolvane_config}
                          CMAKE_EXE_LINKER_FLAGS
                          CMAKE_EXE_LINKER_FLAGS_${tolvane_config})
  # Padded with spaces, so that only whole flags match.
  set(flags " ${${variable}} ")
  foreach(flag IN LISTS tolvane_fast_math_flags ITEMS -Ofast)
    if(flag STREQUAL "-Ofast")
      set(replacement " -O3 ")
    else()
      set(replacement " ")
    endif()
    string(FIND "${flags}" " ${flag} " at)
    while(at GREATER_EQUAL 0)
      string(REPLACE " ${flag} " "${replacement}" flags "${flags}")
      list(APPEND tolvane_removed_flags ${flag})
      string(FIND "${flags}" " ${flag} " at)
    endwhile()
  endforeach()
  string(STRIP "${flags}" flags)
  set(${variable} "${flags}")
endforeach()
if(tolvane_removed_flags)
  list(REMOVE_DUPLICATES tolvane_removed_flags)
  set(tolvane_ofast_note "")
  if("-Ofast" IN_LIST tolvane_removed_flags)
    set(tolvane_ofast_note " -Ofast builds as -O3.")
  endif()
  list(JOIN tolvane_removed_flags " " tolvane_removed_flags)
  message(WARNING
    "Tolvane builds without ${tolvane_removed_flags}: the benchmark's "
    "workload is IEEE single-precision arithmetic rounded where it is "
    "stored, which these flags would change.${tolvane_ofast_note}")
endif()
