// SPDX-License-Identifier: MIT
// The wide type of powi and the index formula: the widest precision that each
// processor computes in hardware, kept through every step of powi.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "kernels.h"

namespace {

using tolvane::wide;

// Significand bits that wide has on each processor.
constexpr int promised_digits =
#if defined(__x86_64__) || defined(__i386__) || defined(__m68k__)
    64;  // x87 and 68881 extended precision
#elif defined(__s390x__)
    113;  // IEEE binary128, in hardware
#else
    53;  // double: long double is double, or done in software
#endif

TEST(Wide, IsTheWidestPrecisionOfTheHardware) {
  EXPECT_EQ(std::numeric_limits<wide>::digits, promised_digits);
}

TEST(Wide, PowiKeepsEveryBitOfIt) {
  // (1 + 2^-k)^2 = 1 + 2^(1-k) + 2^-2k takes 2k + 1 bits: exact in wide when
  // they fit, and its lowest bit lost if any step rounds to double.
  const int k = std::min(52, (std::numeric_limits<wide>::digits - 1) / 2);
  const double v = 1 + std::ldexp(1.0, -k);
  const wide square = tolvane::powi(v, 2);
  EXPECT_EQ(square - (1 + std::ldexp(wide{1}, 1 - k)),
            std::ldexp(wide{1}, -2 * k));
}

}  // namespace
