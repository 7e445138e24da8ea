# SPDX-License-Identifier: MIT
# 32-bit big-endian MIPS Linux (o32, MIPS32r2, hardware FPU).
set(CMAKE_SYSTEM_PROCESSOR mips)
set(TOLVANE_CROSS_TRIPLE mips-linux-gnu)
set(TOLVANE_CROSS_QEMU mips)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
