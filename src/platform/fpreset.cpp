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
void _fpreset() { std::fesetenv(FE_DFL_ENV); }

}  // namespace tolvane
