// SPDX-License-Identifier: MIT
// The shape of the golden tables: inputs and results as float bit patterns.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

// Stands for any NaN: its sign and payload differ between processors.
inline constexpr std::uint32_t ANY_NAN = 0x7FC00000U;

struct CoreCase {
  const char *what;
  std::uint32_t x;
  std::uint32_t y;
  std::array<std::uint32_t, 25> expected;
};

struct VectorCase {
  const char *what;
  std::vector<std::uint32_t> input;
  std::vector<std::uint32_t> expected;
};

struct StatCase {
  const char *what;
  std::vector<std::uint32_t> input;
  // Mean, standard deviation, coefficient of variation.
  std::array<std::uint32_t, 3> expected;
};

struct DrawCase {
  std::uint32_t seed;
  std::array<int, 8> draws;
};
