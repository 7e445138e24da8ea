// SPDX-License-Identifier: MIT
#include <cstdint>

#include "platform.h"

namespace tolvane {

namespace {

std::uint64_t state = 0;

}  // namespace

// The seed becomes the whole state, zero-extended.
void srand(std::uint32_t seed) { state = seed; }

// state = state * 6364136223846793005 + 1 modulo 2^64; the draw is bits 21
// to 51 of the new state, 0 to 2147483647. After srand(0) the first draw is 0.
int rand() {
  state = state * 6364136223846793005ULL + 1U;
  return static_cast<int>((state >> 21U) & 0x7FFFFFFFU);
}

}  // namespace tolvane
