// SPDX-License-Identifier: MIT
// The workload: the kernels that one benchmark pass runs, the calibration,
// and the constants built into the run.
#pragma once

#include <cstdint>
#include <limits>
#include <type_traits>

namespace tolvane {

// Calibration rounds per timed pass.
inline constexpr std::int32_t PASS_DIVISOR = 7000;
// The nominal rate of the PC timer that the index formula assumes.
inline constexpr double TICKS_PER_SECOND = 18.2;
// Passes per second that score an index of 1.
inline constexpr double REFERENCE_RATE = 6.933;
// Length of the calibration span, in ticks.
inline constexpr std::uint32_t CALIBRATION_TICKS = 92;
// 2^31: turns a draw of the generator into an input in [0, 1].
inline constexpr float INPUT_SCALE = 2147483648.0F;

inline constexpr int COARSE_SIZE = 25;
inline constexpr int FINE_SIZE = 49;
inline constexpr int MATRIX_ORDER = 7;

// The widest floating-point type that the hardware computes in. long double
// where the processor has instructions for it: the extended format of the x87
// (x86, x86-64) and of the 68881 (68k), IEEE binary128 on IBM Z (mxbr, dxbr),
// or plain double (32-bit ARM, PA-RISC). double where long double is
// binary128 done in software (64-bit ARM, RISC-V, MIPS, SPARC, Alpha) or a
// double-double (POWER), which would turn the workload into a benchmark of a
// soft-float library.
#if defined(__s390x__)
inline constexpr bool LONG_DOUBLE_IN_HARDWARE = true;
#else
inline constexpr bool LONG_DOUBLE_IN_HARDWARE =
    std::numeric_limits<long double>::digits <= 64;
#endif
using wide = std::conditional_t<LONG_DOUBLE_IN_HARDWARE, long double, double>;

// v raised to the integer power n by square-and-multiply.
wide powi(double v, int n);
// 10 raised to the power v.
double pow10(double v);

// Clock reads that fit in the calibration span.
std::int64_t test();

void core(float x, float y, float *out);
void stat(const float *v, int n);
void copy(const float *src, float *dst, int n);
void insert(const float *src, float *dst);
void sort(float *v, int last);
void swap(float *a, float *b);
void trans(const float *src, float *dst);
void compute(float *m);

}  // namespace tolvane
