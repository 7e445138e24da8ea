# SPDX-License-Identifier: MIT
# 32-bit x86 Linux at Debian i386's baseline, an i686 without SSE2 (tested on
# qemu's Pentium II): x87 registers keep 80-bit intermediates, and
# -ffloat-store stores every assignment to a variable, so that each
# single-precision result is rounded where the workload stores it.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TOLVANE_CROSS_TRIPLE i686-linux-gnu)
set(TOLVANE_CROSS_QEMU i386)
set(TOLVANE_CROSS_QEMU_CPU pentium2)
set(CMAKE_C_FLAGS_INIT "-ffloat-store")
set(CMAKE_CXX_FLAGS_INIT "-ffloat-store")
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
