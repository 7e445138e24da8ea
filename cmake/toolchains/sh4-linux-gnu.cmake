# SPDX-License-Identifier: MIT
# SuperH SH-4 Linux, little-endian. Built only: under qemu-sh4 7.2 every
# program crashes, even one that prints hello.
set(CMAKE_SYSTEM_PROCESSOR sh4)
set(TOLVANE_CROSS_TRIPLE sh4-linux-gnu)
set(TOLVANE_CROSS_QEMU sh4)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
