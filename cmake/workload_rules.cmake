# SPDX-License-Identifier: MIT
# How the workload and its clock are compiled, whatever the build's flags:
# as routines that call each other, and with the calibration's loop where it
# costs what it costs in the Release build.

# Compiles the targets' routines as separate routines that call each other:
# no link-time optimisation, by a flag or by CMake, and no unity build.
function(tolvane_keep_routines_apart)
  foreach(target IN LISTS ARGN)
    set_target_properties(${target} PROPERTIES
      INTERPROCEDURAL_OPTIMIZATION OFF UNITY_BUILD OFF)
    target_compile_options(${target} PRIVATE -fno-lto)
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
