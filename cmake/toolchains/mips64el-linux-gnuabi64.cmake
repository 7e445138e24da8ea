# SPDX-License-Identifier: MIT
# 64-bit little-endian MIPS Linux (n64, hardware FPU).
set(CMAKE_SYSTEM_PROCESSOR mips64el)
set(TOLVANE_CROSS_TRIPLE mips64el-linux-gnuabi64)
set(TOLVANE_CROSS_QEMU mips64el)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
