# SPDX-License-Identifier: MIT
# 32-bit big-endian PowerPC Linux. Built only: qemu-ppc 7.2 has no processor
# with the POWER9 mffscrni that Debian's libm uses.
set(CMAKE_SYSTEM_PROCESSOR ppc)
set(TOLVANE_CROSS_TRIPLE powerpc-linux-gnu)
set(TOLVANE_CROSS_QEMU ppc)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
