# SPDX-License-Identifier: MIT
# 32-bit ARM Linux without an FPU (ARMv5TE, soft float), tested on the ARM926
# that qemu has for Debian armel's baseline.
set(CMAKE_SYSTEM_PROCESSOR armv5tel)
set(TOLVANE_CROSS_TRIPLE arm-linux-gnueabi)
set(TOLVANE_CROSS_QEMU arm)
set(TOLVANE_CROSS_QEMU_CPU arm926)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
