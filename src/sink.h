// SPDX-License-Identifier: MIT
// Sinks for work whose results nobody reads. An empty asm statement that takes
// a value makes the compiler compute it without emitting any instruction of
// its own, so an unread result can neither be dropped nor merged.
#pragma once

namespace tolvane {

// The floating-point register class, so that a result is taken where the
// arithmetic or the library call left it: asking for a general register or
// memory would cost a move or a store for every result, so only a processor
// without floating-point registers takes it from there. 32-bit x86 computes in
// SSE registers but gets a library result on the x87 stack: taken from there,
// it only needs the pop that any call returning a double needs.
#if defined(__x86_64__)
#define TOLVANE_FLOAT_REGISTER "x"
#elif (defined(__i386__) && !defined(__SSE2_MATH__)) || \
    (defined(__m68k__) && !defined(__mc68040__) && !defined(__mc68060__))
// The x87 and the 68881 keep 80-bit intermediates, so these builds take
// -ffloat-store, which stores every floating-point value that is assigned, a
// sink's too: taken from where that store put it, a result costs the store
// alone (on the x87 the store that pops it, in place of the pop), where a
// register would load it back.
#define TOLVANE_FLOAT_REGISTER "r,m"
#elif defined(__i386__)
#define TOLVANE_FLOAT_REGISTER "x,t"
#elif defined(__aarch64__)
#define TOLVANE_FLOAT_REGISTER "w"
#elif defined(__arm__) && defined(__ARM_FP)
#define TOLVANE_FLOAT_REGISTER "w"
#elif defined(__riscv) && defined(__riscv_flen)
#define TOLVANE_FLOAT_REGISTER "f"
#elif defined(__powerpc__) && !defined(_SOFT_FLOAT)
#define TOLVANE_FLOAT_REGISTER "d"
#elif defined(__s390x__)
#define TOLVANE_FLOAT_REGISTER "f"
#elif defined(__mips__) && defined(__mips_hard_float)
#define TOLVANE_FLOAT_REGISTER "f"
#elif defined(__sparc__) && !defined(_SOFT_FLOAT)
// "e": any of the FPU's registers, each a double.
#define TOLVANE_FLOAT_REGISTER "e"
#elif defined(__alpha__) || defined(__hppa__) || \
    (defined(__m68k__) && defined(__HAVE_68881__)) || \
    (defined(__sh__) && defined(__SH_FPU_DOUBLE__))
#define TOLVANE_FLOAT_REGISTER "f"
#elif defined(__wasm32__)
// WebAssembly's "r" takes a value in a local, of any type.
#define TOLVANE_FLOAT_REGISTER "r"
#else
#define TOLVANE_FLOAT_REGISTER "r,m"
#endif

inline void keep(float value) {
  asm volatile("" : : TOLVANE_FLOAT_REGISTER(value));
}

inline void keep(double value) {
  asm volatile("" : : TOLVANE_FLOAT_REGISTER(value));
}

// Makes every store into the buffer count as read.
inline void keep_memory(const void *buffer) {
  asm volatile("" : : "r"(buffer) : "memory");
}

// Returns v unchanged, but the compiler can no longer tell that it is v, so
// two library calls on the same argument stay two calls (GCC would otherwise
// fuse sin and cos of one value into a single sincos).
inline double opaque(double v) {
  asm("" : "+" TOLVANE_FLOAT_REGISTER(v));
  return v;
}

}  // namespace tolvane
