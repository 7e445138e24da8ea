# SPDX-License-Identifier: MIT
# 64-bit little-endian POWER Linux (POWER8 and later).
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(TOLVANE_CROSS_TRIPLE powerpc64le-linux-gnu)
set(TOLVANE_CROSS_QEMU ppc64le)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
