# SPDX-License-Identifier: MIT
# Linux on another processor with Debian's cross compiler for
# TOLVANE_CROSS_TRIPLE, and its tests under qemu-user (qemu-TOLVANE_CROSS_QEMU)
# with the sysroot that Debian's cross libc packages install. Each target's
# toolchain file sets those two and CMAKE_SYSTEM_PROCESSOR, then includes
# this one.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${TOLVANE_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${TOLVANE_CROSS_TRIPLE}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${TOLVANE_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR
    /usr/bin/qemu-${TOLVANE_CROSS_QEMU} -L /usr/${TOLVANE_CROSS_TRIPLE})
