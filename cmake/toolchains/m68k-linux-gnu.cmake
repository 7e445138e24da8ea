# SPDX-License-Identifier: MIT
# 68k Linux at Debian's baseline: a 68020 with a 68881 or 68882 FPU, whose
# registers keep 80-bit intermediates. -ffloat-store stores every assignment
# to a variable, so that each single-precision result is rounded where the
# workload stores it.
set(CMAKE_SYSTEM_PROCESSOR m68k)
set(TOLVANE_CROSS_TRIPLE m68k-linux-gnu)
set(TOLVANE_CROSS_QEMU m68k)
set(TOLVANE_CROSS_QEMU_CPU m68020)
set(CMAKE_C_FLAGS_INIT "-ffloat-store")
set(CMAKE_CXX_FLAGS_INIT "-ffloat-store")
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
