# SPDX-License-Identifier: MIT
# The Windows program's math routines: those of the Universal C Runtime
# (ucrtbase.dll), the C library that Windows-native programs call, rather
# than MinGW's own, which are several times slower in pow and atan2. MinGW's
# C runtime is msvcrt's, and linking the whole UCRT beside it does not start,
# so an import library for just the routines listed in ucrt-math.def is made
# here and linked before MinGW's libraries: every call of the workload binds
# to ucrtbase.dll, everything else stays with MinGW. OFF builds the program
# on MinGW's math, to measure the two side by side.
option(TOLVANE_UCRT_MATH "Take the workload's math routines from ucrtbase.dll"
       ON)
if(TOLVANE_UCRT_MATH)
  if(NOT CMAKE_DLLTOOL)
    message(FATAL_ERROR "dlltool is needed for the UCRT's math routines")
  endif()
  set(ucrt_math_def ${CMAKE_CURRENT_LIST_DIR}/ucrt-math.def)
  set(ucrt_math_lib ${CMAKE_BINARY_DIR}/libucrt_math.a)
  add_custom_command(
    OUTPUT ${ucrt_math_lib}
    COMMAND ${CMAKE_DLLTOOL} --input-def ${ucrt_math_def}
            --output-lib ${ucrt_math_lib}
    DEPENDS ${ucrt_math_def}
    COMMENT "Making the import library of the UCRT's math routines")
  add_custom_target(ucrt_math_import DEPENDS ${ucrt_math_lib})
  add_library(ucrt_math STATIC IMPORTED)
  set_target_properties(ucrt_math PROPERTIES IMPORTED_LOCATION ${ucrt_math_lib})
  add_dependencies(ucrt_math ucrt_math_import)
endif()
