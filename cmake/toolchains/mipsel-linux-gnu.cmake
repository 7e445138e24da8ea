# SPDX-License-Identifier: MIT
# 32-bit little-endian MIPS Linux (o32, MIPS32r2, hardware FPU).
set(CMAKE_SYSTEM_PROCESSOR mipsel)
set(TOLVANE_CROSS_TRIPLE mipsel-linux-gnu)
set(TOLVANE_CROSS_QEMU mipsel)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
