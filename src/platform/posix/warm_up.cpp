// SPDX-License-Identifier: MIT
#include "platform.h"

namespace tolvane {

// Native code runs at its full speed from the first pass.
void warm_up_engine() {}

}  // namespace tolvane
