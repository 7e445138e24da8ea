# SPDX-License-Identifier: MIT
# 32-bit x86 Linux for a processor with SSE2 (Pentium 4, Athlon 64 and
# later): SSE2 arithmetic rounds every single-precision result where it is
# stored, with no store of its own.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TOLVANE_CROSS_TRIPLE i686-linux-gnu)
set(TOLVANE_CROSS_QEMU i386)
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
include(${CMAKE_CURRENT_LIST_DIR}/../debian-cross.cmake)
