# SPDX-License-Identifier: MIT
# 64-bit big-endian POWER Linux (ELFv1, whose code symbols start with a dot).
set(CMAKE_SYSTEM_PROCESSOR ppc64)
set(TOLVANE_CROSS_TRIPLE powerpc64-linux-gnu)
set(TOLVANE_CROSS_QEMU ppc64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
