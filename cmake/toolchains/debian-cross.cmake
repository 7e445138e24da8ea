# SPDX-License-Identifier: MIT
# Linux on another processor with Debian's cross compiler for
# TOLVANE_CROSS_TRIPLE, and its tests under qemu-user (qemu-TOLVANE_CROSS_QEMU)
# with the sysroot that Debian's cross libc packages install. Each target's
# toolchain file sets those two and CMAKE_SYSTEM_PROCESSOR, then includes
# this one; one whose build assumes an older processor than qemu's default
# names it in TOLVANE_CROSS_QEMU_CPU, so that the tests run on it.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${TOLVANE_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${TOLVANE_CROSS_TRIPLE}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${TOLVANE_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# The guest's loader reads this machine's /etc/ld.so.cache, and qemu's -L
# falls back to this machine's files for a path that the sysroot lacks: an
# i686 program would load the host's own 32-bit C library (libc6-i386, which
# clang's runtime packages bring) beside the sysroot's loader, a pair from
# two builds whose thread lists do not agree, and its first fork or thread
# spins for ever. The library path puts the sysroot's libraries first.
set(CMAKE_CROSSCOMPILING_EMULATOR
    /usr/bin/qemu-${TOLVANE_CROSS_QEMU} -L /usr/${TOLVANE_CROSS_TRIPLE}
    -E LD_LIBRARY_PATH=/usr/${TOLVANE_CROSS_TRIPLE}/lib)
if(TOLVANE_CROSS_QEMU_CPU)
  list(APPEND CMAKE_CROSSCOMPILING_EMULATOR -cpu ${TOLVANE_CROSS_QEMU_CPU})
endif()
