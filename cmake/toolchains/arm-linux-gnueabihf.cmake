# SPDX-License-Identifier: MIT
# 32-bit ARM Linux (ARMv7 with a VFP unit, hard-float calling convention).
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(TOLVANE_CROSS_TRIPLE arm-linux-gnueabihf)
set(TOLVANE_CROSS_QEMU arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
