#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""tolvane-runs end to end: series_test.py CASE TOLVANE_RUNS PROGRAM SCHEMA
WORKDIR runs one case in WORKDIR (made afresh). PROGRAM is the fixture that
plays tolvane (fake_tolvane.cpp), or the real program for RealSeries. Every
file that tolvane-runs writes is read back and validated against the
format's schema. --list names the cases."""

import hashlib
import json
import os
import shutil
import signal
import subprocess
import sys
import time

import jsonschema

CASES = {}


def case(function):
    CASES[function.__name__] = function
    return function


class Check:
    def __init__(self, runs, program, schema, workdir):
        self.runs = runs
        self.program = program
        with open(schema, encoding="utf-8") as f:
            self.schema = json.load(f)
        self.workdir = workdir
        self.state = os.path.join(workdir, "runs-done")

    def env(self, plan):
        env = dict(os.environ)
        env["TOLVANE_FIXTURE_PLAN"] = ",".join(plan)
        env["TOLVANE_FIXTURE_STATE"] = self.state
        return env

    def run(self, arguments, plan=(), program=True, timeout=50):
        if os.path.exists(self.state):
            os.remove(self.state)
        command = [self.runs]
        if program:
            command += ["--program", self.program]
        command += list(arguments)
        # Bytes, decoded here: text mode would turn the status texts' CRs
        # into line feeds.
        result = subprocess.run(command, env=self.env(plan), timeout=timeout,
                                capture_output=True, check=False)
        result.stdout = result.stdout.decode("utf-8", "replace")
        result.stderr = result.stderr.decode("utf-8", "replace")
        print("$", " ".join(command), "->", result.returncode)
        print(result.stdout, end="")
        print(result.stderr, end="", file=sys.stderr)
        return result

    def runs_done(self):
        if not os.path.exists(self.state):
            return 0
        with open(self.state, encoding="utf-8") as f:
            return int(f.read() or 0)

    def series(self, path):
        with open(path, encoding="utf-8") as f:
            series = json.load(f)
        jsonschema.validate(series, self.schema)
        return series

    def path(self, name):
        return os.path.join(self.workdir, name)

    def write(self, name, document):
        path = self.path(name)
        with open(path, "w", encoding="utf-8") as f:
            if isinstance(document, str):
                f.write(document)
            else:
                json.dump(document, f)
        return path


def expect(condition, what):
    if not condition:
        raise AssertionError(what)


def one_error_line(result, status, *words):
    lines = result.stderr.splitlines()
    expect(result.returncode == status,
           f"status {result.returncode}, not {status}")
    expect(len(lines) == 1 and lines[0].startswith("tolvane-runs: "),
           f"not one tolvane-runs: line on stderr: {lines}")
    for word in words:
        expect(word in lines[0], f"{word!r} not in {lines[0]!r}")


@case
def SeriesOfSixByDefault(c):
    export = c.path("series.json")
    plan = ["4650", "4600", "4700", "4650", "4620", "4680"]
    result = c.run(["--export-json", export], plan)
    expect(result.returncode == 0, "a good series exits 0")
    expect(result.stderr == "", "nothing on stderr")
    for k in range(1, 7):
        expect(f"run {k} of 6: Initializing...\r" in result.stdout,
               f"run {k}'s calibration was not shown")
        expect(f"run {k} of 6: Testing... please wait.\r" in result.stdout,
               f"run {k}'s timed phase was not shown")
    expect("run 3 of 6: index 4700, " in result.stdout, "run 3's index")
    expect("median of 6 runs:  4650" in result.stdout, "the median")
    expect("interval  4600 to 4700 (95%, +-1.1%, order statistics)" in
           result.stdout, "the median's interval")
    expect("Fit for comparing" in result.stdout, "no flag")
    series = c.series(export)
    expect(series["version"] == 2, "the format's version")
    expect(series["complete"] is True and series["ended_by"] is None,
           "complete")
    expect([r["index"] for r in series["runs"]] == [int(i) for i in plan],
           "every index, in order")
    expect(all(r["comparable"] and r["exit_status"] == 0 and
               r["warnings"] == [] and r["report"] == str(r["index"])
               for r in series["runs"]), "each run as measured")
    s = series["summary"]
    # Of 6 runs, the lowest and the highest hold the median with 96.9 %
    # confidence; the deviations from 4650 are 0, 0, 30, 30, 50, 50.
    expect((s["runs"], s["median"], s["low"], s["high"], s["min"], s["max"])
           == (6, 4650, 4600, 4700, 4600, 4700), f"the summary: {s}")
    expect(abs(s["plus_minus_percent"] - 50 / 4650 * 100) < 1e-9,
           "the interval's half-width")
    expect(abs(s["spread_percent"] - 1.4826 * 30 / 4650 * 100) < 1e-9,
           "the spread")
    expect(s["flags"] == [] and s["fit"] is True, "no flag")
    expect(series["program"]["version"] == "2.3", "the banner's version")
    expect(series["program"]["build"] == "dynamic", "the fixture's build")
    with open(c.program, "rb") as f:
        expect(series["program"]["sha256"] ==
               hashlib.sha256(f.read()).hexdigest(), "the program's SHA-256")
    comment = subprocess.run(["readelf", "-p", ".comment", c.program],
                             capture_output=True, text=True, check=True)
    texts = [line.split("]", 1)[1].strip() for line in
             comment.stdout.splitlines() if line.strip().startswith("[")]
    expect(series["program"]["compiler"] == "; ".join(texts),
           f"what built it: {series['program']['compiler']} {texts}")
    expect(series["machine"]["pinned_cpu"] is None, "not pinned")
    expect(os.listdir(c.workdir) == ["series.json", "runs-done"] or
           sorted(os.listdir(c.workdir)) == ["runs-done", "series.json"],
           f"a temporary file left: {os.listdir(c.workdir)}")


@case
def PinnedToOneCpu(c):
    cpu = max(os.sched_getaffinity(0))
    export = c.path("pinned.json")
    result = c.run(["--runs", "2", "--cpu", str(cpu), "--export-json", export],
                   ["4650", "4660"])
    expect(result.returncode == 0, "exits 0")
    expect(f"every run to logical CPU {cpu}" in result.stdout, "says which")
    series = c.series(export)
    expect(series["machine"]["pinned_cpu"] == cpu, "exported")
    expect(all(isinstance(r["others_percent"], (int, float)) and
               0 <= r["others_percent"] <= 100 for r in series["runs"]),
           "the share of the pinned processor that others took")


@case
def MachineFactsAreReadNotGuessed(c):
    export = c.path("machine.json")
    c.run(["--runs", "1", "--export-json", export], ["4650"])
    machine = c.series(export)["machine"]
    expect(machine["architecture"] == os.uname().machine, "architecture")
    expect(machine["kernel"] == f"Linux {os.uname().release}", "kernel")
    expect(machine["logical_cpus"] == os.sysconf("SC_NPROCESSORS_ONLN"),
           "logical CPUs")
    with open("/proc/cpuinfo", encoding="utf-8") as f:
        info = [[part.strip() for part in line.split(":", 1)] for line in f
                if ":" in line]
    names = [value for key in ("model name", "Processor", "cpu model", "cpu",
                               "uarch", "vendor_id")
             for name, value in info if name == key and value]
    expect(machine["processor"] == (names[0] if names else None),
           "the processor's name, or null")
    with open("/proc/meminfo", encoding="utf-8") as f:
        kib = next(int(line.split()[1]) for line in f
                   if line.startswith("MemTotal:"))
    expect(machine["memory_mib"] == kib / 1024, "the memory")
    smt = "/sys/devices/system/cpu/smt/active"
    if os.path.exists(smt):
        with open(smt, encoding="utf-8") as f:
            expect(machine["smt"] == (f.read().strip() == "1"), "SMT")
    isolated = "/sys/devices/system/cpu/isolated"
    if os.path.exists(isolated):
        with open(isolated, encoding="utf-8") as f:
            expect(machine["isolated_cpus"] == f.read().strip(), "isolated")
    runs = c.series(export)["runs"]
    expect(all(r["load_start"] >= 0 and r["load_end"] >= 0 and
               r["others_percent"] is None for r in runs),
           "the load at each end of a run; no share when not pinned")
    governor = "/sys/devices/system/cpu/cpu0/cpufreq/scaling_governor"
    if os.path.exists(governor):
        with open(governor, encoding="utf-8") as f:
            expect(machine["governor"] == f.read().strip(), "governor")
    else:
        expect(machine["governor"] is None, "no governor: unknown")
    maximum = "/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq"
    if not os.path.exists(maximum):
        expect(machine["max_frequency_mhz"] is None, "no maximum: unknown")


@case
def FlagsWarningsAndSpread(c):
    export = c.path("flags.json")
    result = c.run(["--runs", "4", "--export-json", export],
                   ["4650", "4600w", "4000", "nan"])
    expect(result.returncode == 0, "every run was measured: exits 0")
    expect("  tolvane: warning: the benchmark had 41% of a processor" in
           result.stdout, "the warning under its run")
    series = c.series(export)
    runs = series["runs"]
    expect([r["comparable"] for r in runs] == [True, False, True, False],
           "the warned runs are not comparable")
    expect(runs[3]["index"] is None and runs[3]["report"] == "NaN",
           "NaN is no index")
    expect(series["summary"]["runs"] == 2, "two runs fit for comparing")
    flags = series["summary"]["flags"]
    expect([f["code"] for f in flags] == ["warned", "too-few", "spread"],
           f"the flags: {flags}")
    expect(flags[0]["text"].startswith("runs 2 and 4 warned"),
           f"the warned runs named: {flags}")
    expect("more than 3.5%" in flags[2]["text"], f"the spread: {flags}")
    expect(series["summary"]["fit"] is False, "not fit")
    expect("Not for comparing:" in result.stdout, "said")


@case
def SpreadWithinTheLimitIsNotFlagged(c):
    # Deviations from the median of 4650: 0, 0, 100, 100, 110, 110, whose
    # median, scaled, is 3.19 %; with 110 four times, 3.51 %.
    for plan, flagged in ((["4650", "4550", "4750", "4650", "4540", "4760"],
                           False),
                          (["4650", "4540", "4760", "4650", "4540", "4760"],
                           True)):
        export = c.path("spread.json")
        c.run(["--export-json", export], plan)
        flags = c.series(export)["summary"]["flags"]
        expect([f["code"] for f in flags] == (["spread"] if flagged else []),
               f"{plan}: {flags}")


@case
def RunsUntilPrecise(c):
    # Of 9 runs, the second lowest and the second highest hold the median:
    # 4650 and 4650, so the series stops there.
    plan = ["4000", "4650", "4650", "4650", "4650", "5300"] + ["4650"] * 10
    export = c.path("precise.json")
    result = c.run(["--precision", "1%", "--export-json", export], plan)
    expect(result.returncode == 0, "exits 0")
    expect("Series:     6 to 30 runs of " in result.stdout, "the most")
    expect(c.runs_done() == 9, f"{c.runs_done()} runs, not 9")
    expect("Precision:  +-0.0% after 9 runs, within the +-1.0% asked for." in
           result.stdout, "how far it got")
    series = c.series(export)
    expect(series["complete"] and len(series["runs"]) == 9, "complete")
    result = c.run(["--precision", "1%", "--runs", "7"],
                   ["4000", "4650", "4650", "4650", "4650", "5300", "4700"])
    expect(result.returncode == 0 and c.runs_done() == 7, "the most runs")
    expect("Precision:  +-14.0% after 7 runs, the most asked for: not within "
           "+-1.0%" in result.stdout, "not within")


FAULTS = {
    "exit1": "it exited with status 1: tolvane: the tick clock cannot run",
    "kill": "it was killed by signal 9 (SIGKILL)",
    "hang": "it was still running after 2.0 s, so it was stopped",
    "garbage": "it wrote what is not the program's stream",
    "stderr": "it wrote on standard error what is not the program's",
    "short": "it wrote what is not the program's stream (it ended before "
             "its report)",
}


@case
def FailedRunsEndTheSeriesAndKeepTheRest(c):
    for fault, reason in FAULTS.items():
        export = c.path(f"{fault}.json")
        start = time.monotonic()
        result = c.run(["--runs", "5", "--limit", "2", "--export-json",
                        export], ["4650", "4600", fault, "4650", "4650"])
        expect(result.returncode == 1, f"{fault}: exits 1")
        expect(time.monotonic() - start < 20, f"{fault}: ends soon")
        expect(f"tolvane-runs: run 3 of 5 failed: {reason}" in result.stderr,
               f"{fault}: which run and why")
        expect(c.runs_done() == 3, f"{fault}: no run after the failed one")
        series = c.series(export)
        expect(series["complete"] is False, f"{fault}: incomplete")
        expect(series["ended_by"].startswith("run 3 of 5 failed: "),
               f"{fault}: why it ended")
        runs = series["runs"]
        expect([r["index"] for r in runs] == [4650, 4600, None],
               f"{fault}: the runs before are kept")
        expect(reason in runs[2]["failure"] and not runs[2]["comparable"],
               f"{fault}: the failed run")
        expect(any(f["code"] == "failed" and
                   f["text"].startswith("run 3 failed") for f in
                   series["summary"]["flags"]), f"{fault}: flagged")
        if fault == "kill" or fault == "hang":
            expect(runs[2]["exit_status"] is None, f"{fault}: no status")


@case
def CtrlCEndsTheRunAndExports(c):
    export = c.path("interrupted.json")
    if os.path.exists(c.state):
        os.remove(c.state)
    child = subprocess.Popen(
        [c.runs, "--runs", "3", "--export-json", export, "--program",
         c.program], env=c.env(["4650", "hang", "4650"]),
        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    seen = b""
    while b"run 2 of 3: Initializing..." not in seen:
        byte = child.stdout.read(1)
        expect(byte, "the second run's calibration never showed")
        seen += byte
    child.send_signal(signal.SIGINT)
    out, err = child.communicate(timeout=20)
    print((seen + out).decode(), err.decode(), file=sys.stderr)
    expect(child.returncode == 130, f"status {child.returncode}, not 130")
    series = c.series(export)
    expect(series["complete"] is False and
           "Ctrl-C" in series["ended_by"], "interrupted")
    expect([r["index"] for r in series["runs"]] == [4650],
           "the run measured before is kept")
    expect(c.runs_done() == 2, "no run after")


@case
def AKilledSeriesKeepsItsRunsInTheExport(c):
    export = c.path("killed.json")
    if os.path.exists(c.state):
        os.remove(c.state)
    # A session of its own, so that the kill takes the hanging run too.
    child = subprocess.Popen(
        [c.runs, "--runs", "3", "--export-json", export, "--program",
         c.program], env=c.env(["4650", "4600", "hang"]),
        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
        start_new_session=True)
    seen = b""
    while b"run 3 of 3: Initializing..." not in seen:
        byte = child.stdout.read(1)
        expect(byte, "the third run's calibration never showed")
        seen += byte
    os.killpg(child.pid, signal.SIGKILL)
    child.wait(timeout=20)
    series = c.series(export)
    expect(series["complete"] is False and
           series["ended_by"] == "the series was still running after run 2 "
           "of 3", f"marked incomplete: {series['ended_by']}")
    expect([r["index"] for r in series["runs"]] == [4650, 4600],
           "the runs measured before it was killed")
    expect(sorted(os.listdir(c.workdir)) == ["killed.json", "runs-done"],
           f"a temporary file left: {os.listdir(c.workdir)}")


@case
def BadInputIsRefusedBeforeAnyRun(c):
    os.mkdir(c.path("folder"))
    locked = c.path("locked")
    os.mkdir(locked)
    os.chmod(locked, 0o500)
    cases = [
        (["--runs", "0"], "--runs 0"),
        (["--runs", "x"], "--runs x"),
        (["--runs", "-1"], "--runs -1"),
        (["--runs=5x"], "--runs 5x"),
        (["--runs"], "--runs needs a value"),
        (["--bogus"], "unknown option --bogus"),
        (["extra"], "unknown option extra"),
        (["--cpu", "x"], "--cpu x"),
        (["--cpu", "100000"], "--cpu 100000"),
        (["--limit", "0"], "--limit 0"),
        (["--limit", "1e300"], "--limit 1e300"),
        (["--limit", "nan"], "--limit nan"),
        (["--precision", "0%"], "--precision 0%"),
        (["--precision", "1"], "--precision 1"),
        (["--precision", "101%"], "--precision 101%"),
        (["--precision", "1%", "--runs", "5"], "--runs 5 with --precision"),
        (["--export-json", c.path("no/such/folder.json")],
         "cannot be written"),
        (["--export-json", c.path("folder")], "it is a folder"),
    ]
    if os.geteuid() != 0:  # root writes anywhere
        cases.append((["--export-json", os.path.join(locked, "x.json")],
                      "cannot be written"))
    for arguments, words in cases:
        result = c.run(arguments, ["4650"] * 5)
        one_error_line(result, 2, words)
        expect(result.stdout == "", "nothing on stdout")
        expect(c.runs_done() == 0, f"{arguments}: a run started")
    result = c.run(["--program", c.path("no-such-program")], program=False)
    one_error_line(result, 2, "no-such-program")


def good_series(indices, source="tolvane-runs"):
    n = len(indices)
    return {
        "format": "tolvane-series", "version": 1, "source": source,
        "date": "2026-12-24T21:50:00Z", "complete": True, "ended_by": None,
        "program": {"version": "2.3", "build": "static", "path": None},
        "machine": {"processor": "A processor", "logical_cpus": 4,
                    "architecture": "x86_64", "os": "Debian GNU/Linux",
                    "os_version": "12 (bookworm)", "virtual_machine": False},
        "runs": [{"index": i, "report": str(i), "seconds": 22.5,
                  "exit_status": 0, "warnings": [], "comparable": True,
                  "failure": None} for i in indices],
        "summary": {"runs": n, "median": None, "min": None, "max": None,
                    "mean": None, "ci95_low": None, "ci95_high": None,
                    "cv_percent": None, "flags": []},
    }


def page_series(indices):
    series = good_series(indices, "page")
    series["program"] = {"version": "2.3", "build": "webassembly"}
    series["machine"] = {"processor": None, "logical_cpus": 8,
                         "architecture": None, "os": None, "os_version": None,
                         "virtual_machine": None,
                         "browser": "Mozilla/5.0 (X11; Linux x86_64)"}
    for k, run in enumerate(series["runs"]):
        run["first"] = k == 0
        run["hidden"] = False
        del run["failure"]
    return series


@case
def TheReaderRefusesWhatIsNotASeries(c):
    def changed(change):
        series = good_series([4650, 4600])
        change(series)
        return series

    files = {
        "not-json.json": "this is not JSON",
        "truncated.json": json.dumps(good_series([4650, 4600]))[:-20],
        "array.json": [1, 2, 3],
        "other-format.json": {"format": "something else", "version": 1},
        "newer.json": changed(lambda s: s.update(version=3)),
        "version-text.json": changed(lambda s: s.update(version="1")),
        "no-runs.json": changed(lambda s: s.pop("runs")),
        "no-machine.json": changed(lambda s: s.pop("machine")),
        "no-index.json": changed(lambda s: s["runs"][1].pop("index")),
        "negative-index.json": changed(
            lambda s: s["runs"][0].update(index=-5)),
        "huge-index.json": changed(lambda s: s["runs"][0].update(index=1e300)),
        "text-index.json": changed(lambda s: s["runs"][0].update(index="4650")),
        "long-run.json": changed(lambda s: s["runs"][0].update(seconds=1e12)),
        "null-seconds.json": changed(
            lambda s: s["runs"][0].update(seconds=None)),
        "no-cpus.json": changed(
            lambda s: s["machine"].update(logical_cpus=0)),
        "bad-build.json": changed(
            lambda s: s["program"].update(build="turbo")),
        "bad-source.json": changed(lambda s: s.update(source="me")),
        "deep.json": "[" * 100000 + "]" * 100000,
        "huge.json": " " * (9 * 1024 * 1024) + "{}",
        "empty.json": "",
        "nul.json": "\0\0\0",
    }
    for name, document in files.items():
        path = c.write(name, document)
        for command in (["table", path], ["compare", path, path]):
            result = c.run(command, program=False)
            one_error_line(result, 2, path)
            expect(result.stdout == "", f"{name}: nothing on stdout")
    result = c.run(["table", c.path("no-such-file.json")], program=False)
    one_error_line(result, 2, "no-such-file.json")
    result = c.run(["table", c.workdir], program=False)
    one_error_line(result, 2, c.workdir)


@case
def ThePagesFilesAreRead(c):
    page = page_series([2728, 2832, 2797, 2810, 2790, 2805, 2000])
    # The last run ran hidden, and the page of old called it comparable.
    page["runs"][-1]["hidden"] = True
    jsonschema.validate(page, c.schema)
    page_path = c.write("page.json", page)
    native_path = c.write("native.json",
                          good_series([3998, 4006, 4025, 4010, 4001, 4015]))
    result = c.run(["table", page_path, native_path], program=False)
    expect(result.returncode == 0, "table reads the page's file")
    lines = result.stdout.splitlines()
    expect(native_path in lines[1] and page_path in lines[2],
           f"sorted by median, fastest first: {lines}")
    expect("webassembly (page)" in lines[2], "the page's build")
    expect(lines[2].split()[:4] == ["2801", "2728-2832", "(+-1.9%)", "6"]
           and " no " in lines[2], f"the hidden run left out: {lines[2]}")
    page["runs"].pop()
    page_path = c.write("page.json", page)
    result = c.run(["compare", native_path, page_path], program=False)
    expect(result.returncode == 0, "compare reads the page's file")
    expect("B is 30.2% slower than A (95% interval -31.7% to -29.6%, "
           "Mann-Whitney U test, p = 0.0022)." in result.stdout,
           "the page is slower")
    expect("A's build is static and B's webassembly" in result.stdout,
           "builds differ")


SIX_A = ["4650", "4600", "4700", "4650", "4620", "4680"]


@case
def CompareSeriesThatDiffer(c):
    a = c.path("a.json")
    b = c.path("b.json")
    c.run(["--export-json", a], SIX_A)
    c.run(["--export-json", b], ["4800", "4790", "4850", "4810", "4760",
                                 "4830"])
    result = c.run(["compare", a, b], program=False)
    expect(result.returncode == 0, "compare exits 0")
    # Every run of B above every run of A: U = 36, 1 order of the 924, so
    # p = 2 / 924. The 6th of the 36 differences is 110, less 1 for the
    # indices' resolution: 109 / 4650 = 2.3 %.
    expect("B is 3.3% faster than A (95% interval +2.3% to +4.3%, "
           "Mann-Whitney U test, p = 0.0022)." in result.stdout,
           "the difference and its interval")
    result = c.run(["compare", b, a], program=False)
    expect("B is 3.2% slower than A (95% interval -4.2% to -2.3%, "
           "Mann-Whitney U test, p = 0.0022)." in result.stdout,
           "the other way round")
    for limit, status in (("2%", 1), ("5%", 0), ("3.2%", 1)):
        result = c.run(["compare", "--fail-if-slower", limit, b, a],
                       program=False)
        expect(result.returncode == status,
               f"--fail-if-slower {limit}: status {result.returncode}")
    result = c.run(["compare", "--fail-if-slower=2%", a, b], program=False)
    expect(result.returncode == 0, "faster passes")
    result = c.run(["compare", "--format", "json", "--fail-if-slower", "2%",
                    b, a], program=False)
    out = json.loads(result.stdout)
    expect(result.returncode == 1 and out["status"] == 1 and
           out["verdict"] == "slower" and out["p"] == 2 / 924 and
           out["a"]["median"] == 4805 and out["b"]["fit"] is True and
           out["text"] == "B is 3.2% slower than A (95% interval -4.2% to "
           "-2.3%, Mann-Whitney U test, p = 0.0022).", f"as JSON: {out}")


@case
def CompareSeriesThatDoNotDiffer(c):
    a = c.path("a.json")
    b = c.path("b.json")
    c.run(["--export-json", a], SIX_A)
    c.run(["--export-json", b], ["4600", "4550", "4650", "4600", "4570",
                                 "4630"])
    result = c.run(["compare", "--fail-if-slower", "0.5%", a, b],
                   program=False)
    expect(result.returncode == 0, "not slower beyond the noise: exits 0")
    expect("B does not differ from A beyond the noise: -1.1% (95% interval "
           "-2.2% to +0.0%, Mann-Whitney U test, p = 0.0649)." in
           result.stdout, "within the noise")
    result = c.run(["table", a, b], program=False)
    expect(result.returncode == 0 and len(result.stdout.splitlines()) == 3,
           "a heading and a line a file")


@case
def TableForOtherTools(c):
    a = c.path('a,"1".json')
    b = c.path("b|2.json")
    c.run(["--export-json", a], SIX_A)
    c.run(["--runs", "2", "--export-json", b], ["4600", "4550"])
    result = c.run(["table", "--format", "csv", a, b], program=False)
    lines = result.stdout.splitlines()
    expect(lines[0] == "median,low,high,plus_minus_percent,spread_percent,"
           "runs,fit,flags,machine,file", f"the CSV's heading: {lines}")
    expect(lines[1].startswith("4650.0,4600.0,4700.0,1.08,0.96,6,yes,,") and
           lines[1].endswith(',"' + a.replace('"', '""') + '"'),
           f"a quoted file name: {lines[1]}")
    expect(lines[2].startswith("4575.0,,,,0.81,2,no,too-few,"), lines[2])
    result = c.run(["table", "--format=markdown", a, b], program=False)
    lines = result.stdout.splitlines()
    expect(lines[0].startswith("| median |") and
           lines[1].startswith("|---:|") and
           lines[3].endswith(b.replace("|", "\\|") + " |"),
           f"Markdown, the bar escaped: {lines}")
    result = c.run(["table", "--format", "json", a, b], program=False)
    rows = json.loads(result.stdout)
    expect([(r["file"], r["runs"], r["fit"], [f["code"] for f in r["flags"]])
            for r in rows] == [(a, 6, True, []), (b, 2, False, ["too-few"])],
           f"as JSON: {rows}")


@case
def CompareNeedsSixRunsFitForComparing(c):
    a = c.path("a.json")
    b = c.path("b.json")
    c.run(["--runs", "2", "--export-json", a], ["4650", "4600w"])
    c.run(["--runs", "3", "--export-json", b], ["4650", "4600", "4620"])
    result = c.run(["compare", a, b], program=False)
    expect(result.returncode == 3, "no verdict: status 3")
    expect("Not compared: A is not fit for comparing." in result.stdout,
           "a warned run")
    expect("  A: run 2 warned" in result.stdout, "why")
    result = c.run(["compare", b, b], program=False)
    expect(result.returncode == 3, "no verdict: status 3")
    expect("Cannot tell with 3 runs of A and 3 of B: a comparison needs 6 "
           "runs fit for comparing in each series." in result.stdout,
           "too few")


@case
def BadOptionsOfCompareAndTable(c):
    a = c.write("a.json", good_series([4650, 4600]))
    for arguments, words in (
            (["compare", "--format", "csv", a, a], "--format csv"),
            (["compare", "--fail-if-slower", "2", a, a], "--fail-if-slower 2"),
            (["compare", "--fail-if-slower", "-1%", a, a], "--fail-if-slower"),
            (["compare", "--fail-if-slower", "x%", a, a], "--fail-if-slower"),
            (["compare", "--fail-if-slower"], "needs a value"),
            (["compare", "--bogus", "1", a, a], "unknown option --bogus"),
            (["compare", a], "two files"),
            (["table", "--format", "xml", a], "--format xml"),
            (["table", "--fail-if-slower", "2%", a], "--fail-if-slower"),
            (["table", "--format", "csv"], "one file or more")):
        result = c.run(arguments, program=False)
        one_error_line(result, 2, words)
        expect(result.stdout == "", f"{arguments}: nothing on stdout")


@case
def AnOutputThatCannotBeWrittenIsAFault(c):
    path = c.write("good.json", good_series([4650, 4600]))
    with open("/dev/full", "wb") as full:
        result = subprocess.run([c.runs, "table", path], stdout=full,
                                stderr=subprocess.PIPE, timeout=20,
                                check=False)
    result.stderr = result.stderr.decode("utf-8", "replace")
    one_error_line(result, 1, "cannot write standard output")


@case
def RealSeries(c):
    export = c.path("real.json")
    result = c.run(["--runs", "2", "--export-json", export], timeout=280)
    expect(result.returncode == 0, "the real program's series exits 0")
    series = c.series(export)
    runs = series["runs"]
    expect(len(runs) == 2 and all(r["index"] and r["index"] > 0 and
                                  r["exit_status"] == 0 for r in runs),
           "two indices")
    expect(all(5 < r["seconds"] < 240 for r in runs), "runs of their length")
    expect(series["program"]["version"] and series["complete"], "whole")
    expect("median of 2 runs:" in result.stdout, "the median")


def main():
    if sys.argv[1:] == ["--list"]:
        print("\n".join(CASES))
        return 0
    name, runs, program, schema, workdir = sys.argv[1:]
    shutil.rmtree(workdir, ignore_errors=True)
    os.makedirs(workdir)
    try:
        CASES[name](Check(runs, program, schema, workdir))
    except AssertionError as error:
        print(f"FAILED: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
