# SPDX-License-Identifier: MIT
# 64-bit RISC-V Linux (RV64GC, hardware double precision).
set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(TOLVANE_CROSS_TRIPLE riscv64-linux-gnu)
set(TOLVANE_CROSS_QEMU riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
