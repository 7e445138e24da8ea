# SPDX-License-Identifier: MIT
# PA-RISC Linux (32-bit, PA-RISC 1.1), big-endian.
set(CMAKE_SYSTEM_PROCESSOR hppa)
set(TOLVANE_CROSS_TRIPLE hppa-linux-gnu)
set(TOLVANE_CROSS_QEMU hppa)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
