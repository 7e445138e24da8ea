#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the seed corpora of the fuzz targets: the interesting floats (0, -0,
1, the largest below 1, both infinities, NaN, subnormals, huge and negative
values) laid out as each target reads its input.
    python3 fuzz/seeds.py DIR   ->  DIR/kernels/*, DIR/sort/*"""
import os
import struct
import sys

SPECIAL = [0.0, -0.0, 1.0, 0.99999994, float("inf"), float("-inf"),
           float("nan"), 1e-45, -1e-45, 1.17549435e-38, 3.4028235e38,
           -3.4028235e38, 0.5, -2.0, 1e30, 0.3, 0.7]


def floats(values):
    return struct.pack("<%df" % len(values), *values)


def write(path, blob):
    with open(path, "wb") as f:
        f.write(blob)


def main(top):
    kernels = os.path.join(top, "kernels")
    sort = os.path.join(top, "sort")
    os.makedirs(kernels, exist_ok=True)
    os.makedirs(sort, exist_ok=True)
    n = len(SPECIAL)
    for i, x in enumerate(SPECIAL):
        y = SPECIAL[(i * 7 + 3) % n]
        rest = [SPECIAL[(i + k) % n] for k in range(25 + 49)]
        write(os.path.join(kernels, "special-%02d" % i), floats([x, y] + rest))
    write(os.path.join(kernels, "ones"), floats([1.0] * 76))
    write(os.path.join(kernels, "ramp"), floats([k / 8.0 for k in range(76)]))
    for i in range(n):
        values = [SPECIAL[(i * 5 + k) % n] for k in range(n)]
        write(os.path.join(sort, "special-%02d" % i),
              bytes([255]) + floats(values))
    write(os.path.join(sort, "descending-49"),
          bytes([49]) + floats([float(49 - k) for k in range(49)]))
    write(os.path.join(sort, "zeros"),
          bytes([200]) + floats([0.0, -0.0, -0.0, 0.0, -1.0, 0.0]))


main(sys.argv[1])
