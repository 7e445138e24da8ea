# SPDX-License-Identifier: MIT
# IBM Z Linux (64-bit, big-endian).
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(TOLVANE_CROSS_TRIPLE s390x-linux-gnu)
set(TOLVANE_CROSS_QEMU s390x)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
