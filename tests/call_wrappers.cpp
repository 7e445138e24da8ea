// The double and float routines, sincos, and the kernel library's own swap
// and powi.
#include "call_wrappers.h"

#include "kernels.h"

// NOLINTBEGIN: the linker's names for wrapped and real symbols.
WRAP_FAMILY_1(sin)
WRAP_FAMILY_1(cos)
WRAP_FAMILY_1(tan)
WRAP_FAMILY_1(asin)
WRAP_FAMILY_1(acos)
WRAP_FAMILY_1(atan)
WRAP_FAMILY_1(exp)
WRAP_FAMILY_1(log)
WRAP_FAMILY_1(log10)
WRAP_FAMILY_1(sqrt)
WRAP_FAMILY_1(cbrt)
WRAP_FAMILY_1(log2)
WRAP_FAMILY_1(expm1)
WRAP_FAMILY_2(pow)
WRAP_FAMILY_2(atan2)
WRAP_FAMILY_2(hypot)
WRAP_FAMILY_2(fmod)

extern "C" void __real_sincos(double, double *, double *);
extern "C" void __wrap_sincos(double a, double *s, double *c) {
  const WrappedCall call("sincos");
  __real_sincos(a, s, c);
}
extern "C" void __real__ZN7tolvane4swapEPfS0_(float *, float *);
extern "C" void __wrap__ZN7tolvane4swapEPfS0_(float *a, float *b) {
  const WrappedCall call("swap");
  __real__ZN7tolvane4swapEPfS0_(a, b);
}
extern "C" tolvane::wide __real__ZN7tolvane4powiEdi(double, int);
extern "C" tolvane::wide __wrap__ZN7tolvane4powiEdi(double v, int n) {
  const WrappedCall call("powi");
  return __real__ZN7tolvane4powiEdi(v, n);
}
// NOLINTEND
