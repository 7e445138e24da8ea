// Where the C library is a shared one, a wrapper sees only the calls that
// the kernel library makes, so it can also count exp10 and the long double
// routines. (A C library linked in statically, as on Windows, makes calls
// of its own from pow, log2l among them, that no wrapper can tell apart.)
#include "call_wrappers.h"

// NOLINTBEGIN: the linker's names for wrapped and real symbols.
WRAP_FAMILY_1(exp10)
WRAP_1(long double, exp10l)
WRAP_1(long double, sinl)
WRAP_1(long double, cosl)
WRAP_1(long double, tanl)
WRAP_1(long double, asinl)
WRAP_1(long double, acosl)
WRAP_1(long double, atanl)
WRAP_1(long double, expl)
WRAP_1(long double, logl)
WRAP_1(long double, log10l)
WRAP_1(long double, sqrtl)
WRAP_1(long double, cbrtl)
WRAP_1(long double, log2l)
WRAP_1(long double, expm1l)
WRAP_2(long double, powl)
WRAP_2(long double, atan2l)
WRAP_2(long double, hypotl)
WRAP_2(long double, fmodl)
// NOLINTEND
