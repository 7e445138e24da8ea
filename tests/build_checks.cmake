# SPDX-License-Identifier: MIT
# Checks of the built program itself, its machine code and its package,
# labelled "build". They need no GoogleTest, so a build without the unit
# tests (the packages') has them too. GNU objdump does not read WebAssembly.
if(EMSCRIPTEN)
  return()
endif()
# The target's triple, and GNU objdump for it: the checks read its output
# (clang's llvm-objdump writes other mnemonics, and names no RISC-V call's
# target).
if(CMAKE_CXX_COMPILER_TARGET)
  set(triple ${CMAKE_CXX_COMPILER_TARGET})
else()
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpmachine
                  OUTPUT_VARIABLE triple OUTPUT_STRIP_TRAILING_WHITESPACE
                  COMMAND_ERROR_IS_FATAL ANY)
endif()
set(objdump_names ${triple}-objdump)
if(NOT CMAKE_CROSSCOMPILING)
  list(APPEND objdump_names objdump)
endif()
find_program(TOLVANE_OBJDUMP NAMES ${objdump_names})
find_program(TOLVANE_PYTHON python3)
if(NOT TOLVANE_PYTHON OR NOT TOLVANE_OBJDUMP)
  if(TOLVANE_REQUIRE_TESTS)
    message(FATAL_ERROR "Every test is required, and the checks of the "
                        "built program need python3 and ${triple}-objdump")
  endif()
  message(STATUS "The checks of the built program are off: no python3 or "
                 "no ${triple}-objdump")
  return()
endif()
enable_testing()
set(checks ${CMAKE_CURRENT_LIST_DIR})

# The workload's routines stay apart, whatever the flags: the disassembly
# shows each call.
add_test(NAME Build.WorkloadRoutinesAreCalls
         COMMAND ${TOLVANE_PYTHON} ${checks}/routine_calls.py ${TOLVANE_OBJDUMP}
                 $<TARGET_FILE:tolvane>)
set(build_checks Build.WorkloadRoutinesAreCalls)

# The Release build's sinks cost nothing, and it is hardened as a package's
# program must be.
if(CMAKE_BUILD_TYPE STREQUAL "Release")
  add_test(NAME Build.SinksCostNothing
           COMMAND ${TOLVANE_PYTHON} ${checks}/sink_check.py ${TOLVANE_OBJDUMP}
                   ${triple} $<TARGET_FILE:tolvane>)
  list(APPEND build_checks Build.SinksCostNothing)
  if(NOT WIN32)
    add_test(NAME Build.IsHardened
             COMMAND ${checks}/hardening_check.sh $<TARGET_FILE:tolvane>)
    list(APPEND build_checks Build.IsHardened)
  endif()
endif()

if(TOLVANE_STATIC_PROGRAM)
  if(TOLVANE_STATIC_PIE)
    set(static --static-pie)
  else()
    set(static --static)
  endif()
  add_test(NAME Build.StaticProgramIsHardened
           COMMAND ${checks}/hardening_check.sh ${static}
                   $<TARGET_FILE:tolvane_static>)
  list(APPEND build_checks Build.StaticProgramIsHardened)
endif()

# The Windows zip holds the program and its texts in CR LF.
if(WIN32)
  add_test(NAME Package.ZipHoldsTheProgramAndItsTexts
           COMMAND ${TOLVANE_PYTHON} ${checks}/zip_check.py
                   ${CMAKE_CPACK_COMMAND} ${CMAKE_BINARY_DIR})
  list(APPEND build_checks Package.ZipHoldsTheProgramAndItsTexts)
endif()
set_tests_properties(${build_checks} PROPERTIES LABELS build)
