// Wrappers that the linker puts in front of a routine (-Wl,--wrap=NAME): a
// call of NAME from the kernel library reaches __wrap_NAME, which counts it
// and calls the routine itself, __real_NAME.
#pragma once

// Counts one call of the routine of that name.
void count_call(const char *name);

// A C library linked in statically (WebAssembly's) calls wrapped routines
// from inside wrapped routines (its atan2 calls atan, its hypot sqrt): those
// calls are the library's, not the workload's, so only the outermost counts.
inline int wrapped_call_depth = 0;
struct WrappedCall {
  explicit WrappedCall(const char *name) {
    if (wrapped_call_depth++ == 0) {
      count_call(name);
    }
  }
  ~WrappedCall() { --wrapped_call_depth; }
  WrappedCall(const WrappedCall &) = delete;
  WrappedCall &operator=(const WrappedCall &) = delete;
};

// NOLINTBEGIN: the linker's names for wrapped and real symbols.
#define WRAP_1(type, name)                \
  extern "C" type __real_##name(type);    \
  extern "C" type __wrap_##name(type a) { \
    const WrappedCall call(#name);        \
    return __real_##name(a);              \
  }
#define WRAP_2(type, name)                        \
  extern "C" type __real_##name(type, type);      \
  extern "C" type __wrap_##name(type a, type b) { \
    const WrappedCall call(#name);                \
    return __real_##name(a, b);                   \
  }
#define WRAP_FAMILY_1(name) WRAP_1(double, name) WRAP_1(float, name##f)
#define WRAP_FAMILY_2(name) WRAP_2(double, name) WRAP_2(float, name##f)
// NOLINTEND
