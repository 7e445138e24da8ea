# SPDX-License-Identifier: MIT
# 68k Linux for a 68040 or 68060, whose fsadd, fsmul, fdadd and friends round
# each result to single or double precision in the instruction itself.
set(CMAKE_SYSTEM_PROCESSOR m68k)
set(TOLVANE_CROSS_TRIPLE m68k-linux-gnu)
set(TOLVANE_CROSS_QEMU m68k)
set(TOLVANE_CROSS_QEMU_CPU m68040)
set(CMAKE_C_FLAGS_INIT "-m68040")
set(CMAKE_CXX_FLAGS_INIT "-m68040")
include(${CMAKE_CURRENT_LIST_DIR}/../debian-cross.cmake)
