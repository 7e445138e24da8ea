# SPDX-License-Identifier: MIT
# 68k Linux at Debian's baseline, a 68020 with a 68881 or 68882 FPU, tested on
# qemu's 68020. The 68881 keeps 80-bit intermediates, so the build takes
# -ffloat-store (cmake/workload_rules.cmake).
set(CMAKE_SYSTEM_PROCESSOR m68k)
set(TOLVANE_CROSS_TRIPLE m68k-linux-gnu)
set(TOLVANE_CROSS_QEMU m68k)
set(TOLVANE_CROSS_QEMU_CPU m68020)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
