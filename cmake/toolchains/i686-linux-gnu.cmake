# SPDX-License-Identifier: MIT
# 32-bit x86 Linux at Debian i386's baseline, an i686 without SSE2, tested on
# qemu's Pentium II. Its x87 keeps 80-bit intermediates, so the build takes
# -ffloat-store (cmake/workload_rules.cmake).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TOLVANE_CROSS_TRIPLE i686-linux-gnu)
set(TOLVANE_CROSS_QEMU i386)
set(TOLVANE_CROSS_QEMU_CPU pentium2)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
