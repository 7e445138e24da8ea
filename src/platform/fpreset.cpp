// SPDX-License-Identifier: MIT
#include <cfenv>

#include "platform.h"

namespace tolvane {

unsigned int _clear87() {
  const int flags = std::fetestexcept(FE_ALL_EXCEPT);
  std::feclearexcept(FE_ALL_EXCEPT);
  return static_cast<unsigned int>(flags);
}

// The default environment rounds to nearest with every exception masked:
// invalid operations give NaN, divisions by zero infinities, nothing traps.
// MinGW's fesetenv restores only the x87 unit, not the rounding of the SSE
// unit where float and double arithmetic is done: rounding and flags are set
// again, for both units.
void _fpreset() {
  std::fesetenv(FE_DFL_ENV);
  std::fesetround(FE_TONEAREST);
  std::feclearexcept(FE_ALL_EXCEPT);
}

}  // namespace tolvane
