# SPDX-License-Identifier: MIT
# 64-bit RISC-V Linux built by clang, on the headers, libraries and linker of
# Debian's GCC cross toolchain; tests run under qemu-user.
include(${CMAKE_CURRENT_LIST_DIR}/../riscv64-linux-gnu.cmake)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET riscv64-linux-gnu)
set(CMAKE_CXX_COMPILER_TARGET riscv64-linux-gnu)
