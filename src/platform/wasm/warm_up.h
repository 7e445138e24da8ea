// SPDX-License-Identifier: MIT
// The WebAssembly engine's tiers, brought up before the run.
#pragma once

namespace tolvane {

// Starts the tick clock and runs untimed passes through the timed loop's own
// code, so that the run times the engine's optimized code.
void warm_up_engine();

}  // namespace tolvane
