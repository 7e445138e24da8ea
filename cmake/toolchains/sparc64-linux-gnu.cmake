# SPDX-License-Identifier: MIT
# 64-bit SPARC Linux (UltraSPARC, V9), big-endian.
set(CMAKE_SYSTEM_PROCESSOR sparc64)
set(TOLVANE_CROSS_TRIPLE sparc64-linux-gnu)
set(TOLVANE_CROSS_QEMU sparc64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
