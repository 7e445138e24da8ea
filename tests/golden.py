#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Derives the expected bit patterns of golden_test.cpp without the code under
test: float32 rounding with the struct module, exact products with fractions,
and the library routines of the C library itself through ctypes (another
platform's library may differ in the last bit). Writes golden_values.h:
    python3 tests/golden.py > tests/golden_values.h"""
import ctypes
import ctypes.util
import math
import struct
from fractions import Fraction

libm = ctypes.CDLL(ctypes.util.find_library("m"))


def routine(name, arity):
    f = getattr(libm, name)
    f.restype = ctypes.c_double
    f.argtypes = [ctypes.c_double] * arity
    return f


INF = math.inf
NAN = math.nan


def f32(x):
    """A double rounded to the nearest float32, ties to even."""
    try:
        return struct.unpack("<f", struct.pack("<f", x))[0]
    except OverflowError:
        return math.copysign(INF, x)


def bits(x):
    if math.isnan(x):
        return "ANY_NAN"
    return "0x%08X" % struct.unpack("<I", struct.pack("<f", x))[0]


def div(a, b):
    """IEEE division of doubles, which Python refuses for a zero divisor."""
    if b == 0:
        if a == 0 or math.isnan(a):
            return NAN
        return math.copysign(INF, a) * math.copysign(1.0, b)
    return a / b


# Float arithmetic: the exact result of two float32 operands rounded once to
# double and then to float32 is the correctly rounded float32 result, since
# 53 >= 2 * 24 + 2.
def fadd(a, b):
    return f32(a + b)


def fsub(a, b):
    return f32(a - b)


def fmul(a, b):
    return f32(a * b)


def fdiv(a, b):
    return f32(div(a, b))


def round_fraction(q, precision, emin):
    """An exact rational rounded to `precision` significant bits, ties to
    even, with gradual underflow below 2**emin."""
    if q == 0:
        return Fraction(0)
    sign = -1 if q < 0 else 1
    q = abs(q)
    e = q.numerator.bit_length() - q.denominator.bit_length()
    if Fraction(2) ** e > q:
        e -= 1
    e = max(e, emin)
    scale = Fraction(2) ** (precision - 1 - e)
    m = q * scale
    whole = m.numerator // m.denominator
    rest = m - whole
    if rest > Fraction(1, 2) or (rest == Fraction(1, 2) and whole % 2 == 1):
        whole += 1
    return sign * whole / scale


def powi3_x87(x):
    """x * (x * x) in the 64-bit significand of the x87, then float32."""
    sq = Fraction(x) * Fraction(x)  # exact in 64 bits: 48 bits at most
    cube = round_fraction(sq * Fraction(x), 64, -16382)
    return f32(float(round_fraction(cube, 24, -126)))


def core(x, y):
    sin, asin, cos, acos, tan, atan, exp, log, exp10, log10 = (
        routine(n, 1) for n in
        "sin asin cos acos tan atan exp log exp10 log10".split())
    sqrt, cbrt, log2, expm1 = (routine(n, 1) for n in
                               "sqrt cbrt log2 expm1".split())
    pow_, atan2, hypot = (routine(n, 2) for n in "pow atan2 hypot".split())
    return [f32(v) for v in (
        sin(x), asin(x), cos(x), acos(x), tan(x), atan(x), exp(x), log(x),
        exp10(x), log10(x), pow_(x, y), pow_(x, div(1.0, y)), x * x, sqrt(x),
        powi3_x87(x), cbrt(x), fdiv(1.0, x), atan2(y, x), hypot(x, y),
        log2(x), expm1(x), fadd(x, y), fsub(x, y), fmul(x, y), fdiv(x, y))]


def insert(src):
    dst = []
    for i in range(24):
        dst += [src[i], f32((src[i] + src[i + 1]) / 2.0)]
    return dst + [src[24]]


def runs_sorted(v):
    """Each run between NaNs sorted ascending, stably; NaNs stay put."""
    out, run = [], []
    for value in v + [NAN]:
        if math.isnan(value):
            out += sorted(run) + [value]
            run = []
        else:
            run.append(value)
    return out[:-1]


def compute(m):
    m = list(m)

    def block(e, p):
        v = fdiv(fmul(fsub(fadd(m[e], m[p]), m[p]), m[p]), m[p])
        m[e] = v

    for i in range(7):
        for j in range(7):
            for k in range(7):
                if k != j:
                    block(7 * i + j, 7 * i + k)
                if k != i:
                    block(7 * i + j, 7 * k + j)
    return m


def draws(seed, count):
    """The generator: state = state * 6364136223846793005 + 1 modulo 2**64,
    each draw bits 21 to 51 of the new state."""
    state, out = seed, []
    for _ in range(count):
        state = (state * 6364136223846793005 + 1) % 2 ** 64
        out.append((state >> 21) % 2 ** 31)
    return out


DRAW_SEEDS = [0, 4242, 123456789, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF]
DRAWS = [(seed, draws(seed, 8)) for seed in DRAW_SEEDS]
every_bit = 0
for _, values in DRAWS:
    for value in values:
        every_bit |= value
# Draws across the whole range: every one of the 31 bits set in some draw,
# and draws in the top 1/32 of the range.
assert every_bit == 2 ** 31 - 1
assert max(max(values) for _, values in DRAWS) >= 2 ** 31 - 2 ** 26


def add_square(sq, d):
    """sq + d * d in the wide type, rounded to float32. The square of a float
    is exact; the sum is rounded to the wide type first, 64 bits on the x87,
    53 where wide is double: the cases are chosen so that both agree."""
    if not (math.isfinite(sq) and math.isfinite(d)):
        return f32(sq + d * d)
    exact = Fraction(sq) + Fraction(d) ** 2
    results = {f32(float(round_fraction(round_fraction(exact, p, emin), 24, -126)))
               for p, emin in ((64, -16382), (53, -1022))}
    assert len(results) == 1, (sq, d)
    return results.pop()


def sqrt(x):
    return x if math.isnan(x) or x == INF else math.sqrt(x)


def stat(v, divisor_less=0, mean_in_double=False, sq_in_double=False,
         cv_inverted=False):
    """Mean, population standard deviation and coefficient of variation, each
    step rounded to float32. The keyword arguments give faulty variants."""
    n = len(v)
    total = 0.0
    for value in v:
        total = fadd(total, value)
    mean = div(total, n) if mean_in_double else fdiv(total, float(n))
    sq = 0.0
    for value in v:
        d = f32(value - mean)
        sq = sq + d * d if sq_in_double else add_square(sq, d)
    sd = f32(sqrt(div(sq, n - divisor_less)))
    cv = f32(div(mean, sd) if cv_inverted else div(sd, mean))
    return [f32(mean), sd, cv]


# Mean 0, so the coefficient is infinite; the 22 squares of 1 are lost
# against the 2^25 of the first two, where a float's step is 4.
LOST_SQUARES = [4096.0, -4096.0] + [1.0, -1.0] * 11
STAT_CASES = [
    ("divisor n, not n - 1", [2.0, 4.0, 4.0, 4.0, 5.0, 5.0, 7.0, 9.0]),
    ("a mean that is rounded, and deviations below its step",
     [1.0, 1.0, 1.0 + 2.0 ** -22]),
    ("sums of floats: 2^24 + 1 is 2^24", [2.0 ** 24] + [1.0] * 7),
    ("squares lost against the sum, mean 0", LOST_SQUARES),
    ("25 ones", [1.0] * 25),
    ("zeros: 0 / 0", [0.0] * 25),
    ("an infinite element", [1.0, INF, 3.0]),
]


def same(a, b):
    return all(x == y or (math.isnan(x) and math.isnan(y)) for x, y in zip(a, b))


BELOW_ONE = f32(1.0 - 2.0 ** -24)
MAX = f32(3.4028234663852886e38)

CORE_INPUTS = [
    ("0", 0.0, "0.5", 0.5),
    ("1", 1.0, "1", 1.0),
    ("largest below 1", BELOW_ONE, "0.5", 0.5),
    ("0.5", 0.5, "0", 0.0),
    ("0.3", f32(0.3), "0.7", f32(0.7)),
    ("2^-20", 2.0 ** -20, "largest below 1", BELOW_ONE),
]

VECTOR = [0.0, -0.0, 1.0, BELOW_ONE, MAX, MAX, -MAX, 2.5, INF, 7.0, -INF,
          -INF, NAN, 3.0, f32(1.0 + 2.0 ** -23), f32(1.0 + 2.0 ** -22),
          2.0 ** -149, -2.0 ** -149, 1e-3, f32(1e-3), -5.0, 100.0, f32(0.1),
          -0.0, 42.0]
VECTOR = [f32(v) for v in VECTOR]

# Magnitudes up to 2^18 apart across rows and columns: m + p - p loses low
# digits of 31 of the 49 results, yet no element reaches 0 or NaN.
DEGRADING = [f32((7 * r + c + 1) * 2.0 ** (3 * (c - r)) * (-1) ** c / 3)
             for r in range(7) for c in range(7)]


def pass_matrix(x, y):
    return insert(core(x, y))


def words(values):
    return "{" + ", ".join(bits(v) for v in values) + "}"


def vector_cases(name, cases):
    print("inline const VectorCase %s[] = {" % name)
    for label, values, result in cases:
        print('    {"%s",\n     %s,\n     %s},' % (label, words(values), words(result)))
    print("};\n")


PASS_03 = pass_matrix(f32(0.3), f32(0.7))
STAT_CASES += [("the 25 values of a pass", core(f32(0.3), f32(0.7))),
               ("the 49 values of a pass", PASS_03)]
# Each fault of the kind named changes a value of some case.
for fault in [{"divisor_less": 1}, {"mean_in_double": True},
              {"sq_in_double": True}, {"cv_inverted": True}]:
    assert any(not same(stat(v), stat(v, **fault)) for _, v in STAT_CASES), fault
PASS_BELOW_ONE = pass_matrix(BELOW_ONE, 0.5)

print("// SPDX-License-Identifier: MIT")
print("// Generated by golden.py, independently of the code under test: float32")
print("// rounding by the struct module, exact products by fractions, and the library")
print("// routines' values from this machine's C library through ctypes (another")
print("// platform's library may differ in the last bit).")
print("#pragma once\n")
print("#include \"golden_types.h\"\n")
print("inline const CoreCase core_cases[] = {")
for a, x, b, y in CORE_INPUTS:
    print('    {"x = %s, y = %s", %s, %s,\n     %s},' % (a, b, bits(x), bits(y), words(core(x, y))))
print("};\n")
vector_cases("insert_cases", [("edge values", VECTOR, insert(VECTOR))])
vector_cases("sort_cases", [("edge values", VECTOR, runs_sorted(VECTOR)),
                            ("the 49 values of a pass", PASS_03, runs_sorted(PASS_03))])
vector_cases("compute_cases", [
    ("the matrix of a pass, x = 0.3, y = 0.7", PASS_03, compute(PASS_03)),
    ("the matrix of a pass, x = largest below 1, y = 0.5", PASS_BELOW_ONE,
     compute(PASS_BELOW_ONE)),
    ("magnitudes far apart, lost by m + p - p", DEGRADING, compute(DEGRADING))])
print("inline const StatCase stat_cases[] = {")
for label, values in STAT_CASES:
    print('    {"%s",\n     %s,\n     %s},' % (label, words(values), words(stat(values))))
print("};\n")
print("inline const DrawCase draw_cases[] = {")
for seed, values in DRAWS:
    print("    {0x%08X, {%s}}," % (seed, ", ".join(str(v) for v in values)))
print("};")
