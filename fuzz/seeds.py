#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the seed corpora of the fuzz targets: the interesting floats (0, -0,
1, the largest below 1, both infinities, NaN, subnormals, huge and negative
values) laid out as each target reads its input.
and, for the reader of series, series as tolvane-runs and the page write
them and near misses.
    python3 fuzz/seeds.py DIR   ->  DIR/kernels/*, DIR/sort/*, DIR/series/*"""
import json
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


def series_seeds(top):
    folder = os.path.join(top, "series")
    os.makedirs(folder, exist_ok=True)
    runs = [{"index": i, "report": str(i), "seconds": 21.5, "exit_status": 0,
             "warnings": [], "comparable": True, "failure": None}
            for i in (4650, 4600, 4700)]
    runs.append({"index": None, "report": None, "seconds": 3.0,
                 "exit_status": 1, "warnings": ["tolvane: warning: x"],
                 "comparable": False, "failure": "it exited with status 1"})
    series = {
        "format": "tolvane-series", "version": 1, "source": "tolvane-runs",
        "date": "2026-12-24T21:50:00Z", "complete": False,
        "ended_by": "run 4 of 5 failed",
        "program": {"version": "2.3", "build": "static", "path": "/bin/x"},
        "machine": {"processor": "P", "logical_cpus": 2,
                    "architecture": "x86_64", "os": "Debian GNU/Linux",
                    "os_version": "12", "kernel": "Linux 6.1",
                    "c_library": "glibc 2.36", "virtual_machine": True,
                    "governor": None, "frequency_mhz": 2600.5,
                    "max_frequency_mhz": None, "pinned_cpu": 1},
        "runs": runs,
        "summary": {"runs": 3, "median": 4650, "min": 4600, "max": 4700,
                    "mean": 4650, "ci95_low": 4525.8, "ci95_high": 4774.2,
                    "cv_percent": 1.07, "flags": ["run 4 failed"]}}
    page = json.loads(json.dumps(series))
    page["source"] = "page"
    page["program"] = {"version": "2.3", "build": "webassembly"}
    page["machine"]["browser"] = "Mozilla/5.0"
    for k, run in enumerate(page["runs"]):
        run["first"] = k == 0
        run["hidden"] = k == 2
    write(os.path.join(folder, "series.json"), json.dumps(series).encode())
    write(os.path.join(folder, "page.json"), json.dumps(page).encode())
    write(os.path.join(folder, "newer.json"),
          json.dumps(dict(series, version=2)).encode())
    write(os.path.join(folder, "nested.json"), b"[" * 40 + b"]" * 40)


main(sys.argv[1])
series_seeds(sys.argv[1])
