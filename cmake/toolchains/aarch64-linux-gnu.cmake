# SPDX-License-Identifier: MIT
# 64-bit ARM Linux.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(TOLVANE_CROSS_TRIPLE aarch64-linux-gnu)
set(TOLVANE_CROSS_QEMU aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
