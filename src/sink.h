// Sinks for work whose results nobody reads. An empty asm statement that takes
// a value makes the compiler compute it without emitting any instruction of
// its own, so an unread result can neither be dropped nor merged.
#pragma once

namespace tolvane {

template <class T>
inline void keep(const T &value) {
  asm volatile("" : : "r,m"(value));
}

// Makes every store into the buffer count as read.
inline void keep_memory(const void *buffer) {
  asm volatile("" : : "r"(buffer) : "memory");
}

// Returns v unchanged, but the compiler can no longer tell that it is v, so
// two library calls on the same argument stay two calls (GCC would otherwise
// fuse sin and cos of one value into a single sincos).
inline double opaque(double v) {
  asm("" : "+r,m"(v));
  return v;
}

}  // namespace tolvane
