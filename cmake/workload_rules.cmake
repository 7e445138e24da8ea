# SPDX-License-Identifier: MIT
# How the workload and its clock are compiled, whatever the build's flags:
# as routines that call each other, and with the calibration's loop where it
# costs what it costs in the Release build; each single-precision result
# rounded where it is stored.

# The x87, and the 68881 without the 68040's single-precision instructions,
# keep 80-bit intermediates, and GCC 12 keeps a float's unrounded value in a
# register from one statement to the next (its -fexcess-precision=standard is
# for C only): -ffloat-store stores every value that is assigned, so that
# each result is rounded where the workload stores it.
include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_QUIET ON)
check_cxx_source_compiles("
#if __FLT_EVAL_METHOD__ != 2
#error each operation rounds to its type
#endif
int main() { return 0; }" TOLVANE_FLOAT_STORE)
unset(CMAKE_REQUIRED_QUIET)
if(TOLVANE_FLOAT_STORE AND NOT CMAKE_CXX_COMPILER_ID STREQUAL GNU)
  message(FATAL_ERROR "This processor keeps 80-bit intermediates, and only "
                      "GCC's -ffloat-store rounds them where they are stored")
elseif(TOLVANE_FLOAT_STORE)
  message(STATUS "The FPU keeps 80-bit intermediates: the build takes "
                 "-ffloat-store")
  add_compile_options(-ffloat-store)
endif()

# The math routines that a compiler computes in place, calling the library
# only on a side path: GCC 14 computes fmod with the x87's fprem on x86, and
# calls the library only where that gives NaN, to set errno. Without the
# builtin, fmod is the plain call of the library that every other compiler
# makes. (sqrt stays the instruction that compilers make of it: it rounds
# correctly, and the library computes it with that same instruction.)
set(TOLVANE_LIBRARY_CALLS fmod)

# Compiles the targets' routines as separate routines that call each other
# and the math library: no link-time optimisation, by a flag or by CMake, no
# unity build, and none of the library's routines computed in place.
function(tolvane_keep_routines_apart)
  foreach(target IN LISTS ARGN)
    set_target_properties(${target} PROPERTIES
      INTERPROCEDURAL_OPTIMIZATION OFF UNITY_BUILD OFF)
    target_compile_options(${target} PRIVATE -fno-lto)
    foreach(routine IN LISTS TOLVANE_LIBRARY_CALLS)
      target_compile_options(${target} PRIVATE -fno-builtin-${routine})
    endforeach()
  endforeach()
endfunction()

# A calibration round on x86 is 16 bytes of code: the call of rawclock, the
# increment, the subtraction, the comparison and the branch back. Where the
# loop lands depends on what precedes it in test: the endbr64 that
# -fcf-protection puts at the entry moves it on by 4 bytes, the compiler then
# pads to 8 bytes only, and the loop straddles a 16-byte boundary, which costs
# a round about 20 % more and shortens the timed phase by as much. Aligned to
# 16 bytes whatever precedes it, the loop costs what it costs in the Release
# build, whose loop is aligned so already.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i.86)$")
  set_property(SOURCE src/test.cpp APPEND PROPERTY COMPILE_OPTIONS
               -falign-loops=16)
endif()
