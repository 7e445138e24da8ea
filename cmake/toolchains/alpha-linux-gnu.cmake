# SPDX-License-Identifier: MIT
# Alpha Linux, at Debian's baseline (EV4: no BWX, FIX or CIX extensions).
set(CMAKE_SYSTEM_PROCESSOR alpha)
set(TOLVANE_CROSS_TRIPLE alpha-linux-gnu)
set(TOLVANE_CROSS_QEMU alpha)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
