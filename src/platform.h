// What the benchmark needs from the machine it runs on: the tick clock, the
// floating-point reset and the runtime's pseudo-random generator.
#pragma once

#include <cstdint>

namespace tolvane {

// PC timer ticks since the program started: 1193182/65536 (about 18.2) a
// second, 32 bits wide, wrapping past 2^32 - 1. One plain read; callers take
// differences modulo 2^32.
std::uint32_t rawclock();

// Returns the floating-point exception flags as they were and clears them.
unsigned int _clear87();
// Restores the default floating-point environment: round to nearest, every
// exception masked, flags clear.
void _fpreset();

// The runtime's 64-bit linear congruential generator.
void srand(std::uint32_t seed);
int rand();

}  // namespace tolvane
