// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

// Sets the 256 consecutive tick counts, 1000 to 1255, that are stepped through.
inline constexpr std::uint32_t FIRST_TICK = 1000;
inline constexpr std::uint32_t TICKS_STEPPED = 256;
