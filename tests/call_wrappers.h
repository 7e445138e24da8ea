// SPDX-License-Identifier: MIT
// Wrappers that the linker puts in front of a routine (-Wl,--wrap=SYMBOL): a
// call of SYMBOL reaches __wrap_SYMBOL, which records it and calls the
// routine itself, __real_SYMBOL. Which routines are wrapped is listed once,
// in wrapped_routines.cmake; the build turns each entry into one line of
// wrappers.inc that names its shape below.
#pragma once

#include <string>
#include <vector>

#include "kernels.h"

// One call: the routine's name and its numeric arguments, widened to double
// (exact for float and double; pointers are left out).
struct Call {
  std::string name;
  std::vector<double> arguments;
  bool operator==(const Call &) const = default;
};

// Records one call. Defined by the test.
void record_call(Call call);

inline void add_argument(std::vector<double> &arguments, double value) {
  arguments.push_back(value);
}
inline void add_argument(std::vector<double> & /*arguments*/,
                         const void * /*pointer*/) {}

template <class... Arguments>
std::vector<double> numeric_arguments(Arguments... values) {
  std::vector<double> arguments;
  (add_argument(arguments, values), ...);
  return arguments;
}

// A C library linked in statically (WebAssembly's) calls wrapped routines
// from inside wrapped routines (its atan2 calls atan, its hypot sqrt): those
// calls are the library's, not the workload's, so only the outermost one is
// recorded.
inline int wrapped_call_depth = 0;
struct WrappedCall {
  WrappedCall() : outermost(wrapped_call_depth++ == 0) {}
  ~WrappedCall() { --wrapped_call_depth; }
  WrappedCall(const WrappedCall &) = delete;
  WrappedCall &operator=(const WrappedCall &) = delete;
  const bool outermost;
};

// NOLINTBEGIN: the linker's names for wrapped and real symbols.
// The wrapper of `symbol`, which records its calls under `label`.
#define WRAP(result, symbol, label, parameters, arguments)            \
  extern "C" result __real_##symbol parameters;                       \
  extern "C" result __wrap_##symbol parameters {                      \
    const WrappedCall call;                                           \
    if (call.outermost) {                                             \
      record_call({label, numeric_arguments arguments});              \
    }                                                                 \
    return __real_##symbol arguments;                                 \
  }

// The shapes of wrapped_routines.cmake, each given the routine's name and
// its linker symbol.
#define WRAP_math1(name, symbol)                   \
  WRAP(double, name, #name, (double a), (a))       \
  WRAP(float, name##f, #name "f", (float a), (a))
#define WRAP_math1l(name, symbol) \
  WRAP(long double, name##l, #name "l", (long double a), (a))
#define WRAP_math2(name, symbol)                                  \
  WRAP(double, name, #name, (double a, double b), (a, b))         \
  WRAP(float, name##f, #name "f", (float a, float b), (a, b))
#define WRAP_math2l(name, symbol)                                   \
  WRAP(long double, name##l, #name "l", (long double a, long double b), \
       (a, b))
#define WRAP_sincos(name, symbol) \
  WRAP(void, symbol, #name, (double a, double *s, double *c), (a, s, c))
#define WRAP_powi(name, symbol) \
  WRAP(tolvane::wide, symbol, #name, (double v, int n), (v, n))
#define WRAP_swap(name, symbol) \
  WRAP(void, symbol, #name, (float *a, float *b), (a, b))
// NOLINTEND
