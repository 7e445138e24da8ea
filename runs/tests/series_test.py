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
import pty
import re
import select
import signal
import stat
import subprocess
import sys
import time

import jsonschema

CASES = {}
UMASK = os.umask(0o022)
os.umask(UMASK)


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
        # Ended when the case ends, passed or failed, so that a fault in
        # ending a run leaves no hung fixture behind.
        self.started = []
        self.others = []  # PIDs of programs that a series ran
        self.grandchildren = os.path.join(workdir, "grandchild")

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
            command += ["--program",
                        self.program if program is True else program]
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

    def start(self, arguments, plan, **popen):
        """A series in the background, its output left to the caller."""
        if os.path.exists(self.state):
            os.remove(self.state)
        command = [self.runs, "--program", popen.pop("program", self.program)]
        command += list(arguments)
        print("$", " ".join(command), "&")
        child = subprocess.Popen(command, env=self.env(plan), **popen)
        self.started.append(child)
        return child

    def end_what_was_started(self):
        pids = [child.pid for child in self.started] + self.others
        if os.path.exists(self.grandchildren):
            with open(self.grandchildren, encoding="utf-8") as f:
                pids += [int(line) for line in f.read().split()]
        for pid in pids:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass

    def wait_runs(self, count, within=20):
        """Until the fixture's run `count` has started."""
        deadline = time.monotonic() + within
        while self.runs_done() < count:
            expect(time.monotonic() < deadline, f"run {count} never started")
            time.sleep(0.02)

    def script(self, name, body):
        """A --program that is a shell script."""
        path = self.path(name)
        with open(path, "w", encoding="utf-8") as f:
            f.write("#!/bin/sh\n" + body)
        os.chmod(path, 0o755)
        return path

    def runs_done(self):
        if not os.path.exists(self.state):
            return 0
        with open(self.state, encoding="utf-8") as f:
            return int(f.read().strip() or 0)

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


def children_of(pid):
    with open(f"/proc/{pid}/task/{pid}/children", encoding="utf-8") as f:
        return [int(word) for word in f.read().split()]


def ends_within(pid, seconds):
    """Whether the process is gone (or a zombie) within `seconds`."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            with open(f"/proc/{pid}/stat", encoding="utf-8") as f:
                if f.read().rsplit(")", 1)[1].split()[0] == "Z":
                    return True
        except FileNotFoundError:
            return True
        time.sleep(0.02)
    return False


def one_error_line(result, status, *words):
    lines = result.stderr.splitlines()
    expect(result.returncode == status,
           f"status {result.returncode}, not {status}")
    expect(len(lines) == 1 and lines[0].startswith("tolvane-runs: "),
           f"not one tolvane-runs: line on stderr: {lines}")
    expect(re.search("[\x00-\x1f\x7f-\x9f\ufffd]", lines[0]) is None,
           f"a control character on stderr: {lines[0]!r}")
    for word in words:
        expect(word in lines[0], f"{word!r} not in {lines[0]!r}")


@case
def SeriesOfSixByDefault(c):
    export = c.path("series.json")
    plan = ["4650", "4600", "4700", "4650", "4620", "4680"]
    result = c.run(["--export-json", export], plan)
    expect(result.returncode == 0, "a good series exits 0")
    expect(result.stderr == "", "nothing on stderr")
    expect("\r" not in result.stdout, "overwrites in a pipe")
    expect([line.split(",")[0] for line in result.stdout.splitlines()
            if line.startswith("run ")] ==
           [f"run {k} of 6: index {i}" for k, i in enumerate(plan, 1)],
           "one plain line a run")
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
    expect(sorted(os.listdir(c.workdir)) == ["runs-done", "series.json"],
           f"a temporary file or the lock left: {os.listdir(c.workdir)}")
    expect(stat.S_IMODE(os.stat(export).st_mode) == 0o666 & ~UMASK,
           "the mode that the umask leaves")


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
    with open("/proc/cpuinfo", encoding="utf-8") as f:
        flags = [line.split(":", 1)[1].split() for line in f
                 if line.startswith("flags")]
    if flags:
        expect(machine["virtual_machine"] is ("hypervisor" in flags[0]),
               "a hypervisor, as the processor's flags say")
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
    child = c.start(["--runs", "3", "--export-json", export],
                    ["4650", "hang", "4650"], stdout=subprocess.PIPE,
                    stderr=subprocess.PIPE)
    c.wait_runs(2)
    child.send_signal(signal.SIGINT)
    out, err = child.communicate(timeout=20)
    print(out.decode(), err.decode(), file=sys.stderr)
    expect(child.returncode == 130, f"status {child.returncode}, not 130")
    series = c.series(export)
    expect(series["complete"] is False and
           "Ctrl-C" in series["ended_by"], "interrupted")
    expect([r["index"] for r in series["runs"]] == [4650],
           "the run measured before is kept")
    expect(c.runs_done() == 2, "no run after")
    expect(any(f["code"] == "ended-early" for f in
               series["summary"]["flags"]), "unfit for comparing")


@case
def AKilledSeriesKeepsItsRunsInTheExport(c):
    export = c.path("killed.json")
    child = c.start(["--runs", "3", "--export-json", export],
                    ["4650", "4600", "hang"], stdout=subprocess.DEVNULL,
                    stderr=subprocess.DEVNULL)
    c.wait_runs(3)
    time.sleep(0.1)  # the fixture past its own start
    program = children_of(child.pid)
    c.others += program
    expect(len(program) == 1, f"one program running: {program}")
    child.kill()
    child.wait(timeout=20)
    expect(ends_within(program[0], 10), "the program outlived tolvane-runs")
    series = c.series(export)
    expect(series["complete"] is False and
           series["ended_by"] == "the series was still running after run 2 "
           "of 3", f"marked incomplete: {series['ended_by']}")
    expect([r["index"] for r in series["runs"]] == [4650, 4600],
           "the runs measured before it was killed")
    # The lock's file is left, and holds no lock: the next series exports.
    expect(sorted(os.listdir(c.workdir)) ==
           [".killed.json.tolvane-runs-lock", "killed.json", "runs-done"],
           f"a temporary file left: {os.listdir(c.workdir)}")
    result = c.run(["--runs", "1", "--export-json", export], ["4650"])
    expect(result.returncode == 0, "a killed series left its lock held")
    expect(sorted(os.listdir(c.workdir)) == ["killed.json", "runs-done"],
           f"the lock's file left: {os.listdir(c.workdir)}")


@case
def BadInputIsRefusedBeforeAnyRun(c):
    os.mkdir(c.path("folder"))
    os.mkfifo(c.path("fifo"))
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
        (["--export-json", ""], "an empty name"),
        (["--export-json", c.path("fifo")], "not a regular file"),
        (["--export-json", c.path("new/")], "a folder's name"),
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
        "nul-then-text.json": json.dumps(good_series([4650, 4600])) +
        "\0 this is not json {{{{",
        "text-after.json": json.dumps(good_series([4650, 4600])) + " x",
        "repeated-key.json": json.dumps(good_series([4650, 4600]))[:-1] +
        ', "runs": []}',
        "repeated-nested-key.json": json.dumps(good_series([4650, 4600]))
        .replace('"index": 4600,', '"index": 4600, "index": -1e300,'),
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
    # A FIFO that no one writes would block a reader for ever.
    fifo = c.path("fifo.json")
    os.mkfifo(fifo)
    result = c.run(["table", fifo], program=False, timeout=10)
    one_error_line(result, 2, fifo, "not a regular file")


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
def ProgressOnATerminalOverwritesItsLine(c):
    if os.path.exists(c.state):
        os.remove(c.state)
    main, side = pty.openpty()
    child = subprocess.Popen(
        [c.runs, "--runs", "2", "--program", c.program],
        env=c.env(["4650", "4600"]), stdout=side, stderr=subprocess.PIPE)
    os.close(side)
    seen = b""
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        ready, _, _ = select.select([main], [], [], 1)
        try:
            piece = os.read(main, 4096) if ready else b""
        except OSError:  # the terminal's other side closed
            break
        if ready and not piece:
            break
        seen += piece
    os.close(main)
    child.wait(timeout=20)
    seen = seen.decode()
    expect(child.returncode == 0, "exits 0")
    for k in (1, 2):
        expect(f"run {k} of 2: Initializing...\r" in seen,
               f"run {k}'s calibration was not shown")
        expect(f"run {k} of 2: Testing... please wait.\r" in seen,
               f"run {k}'s timed phase was not shown")
    expect("run 2 of 2: index 4600, " in seen, "run 2's index")


def hang_in_a_grandchild(c):
    """A --program that runs the fixture as its own child and waits, as a
    script that does not exec does; the fixture's PIDs in a file, a line a
    run."""
    grandchild = c.grandchildren
    return c.script("wrapper", f'"{c.program}" &\necho $! >> "{grandchild}"\n'
                    "wait\n"), grandchild


def pid_of_run(path, run, within=20):
    """The PID that the wrapper wrote for its run `run`."""
    deadline = time.monotonic() + within
    while True:
        if os.path.exists(path):
            with open(path, encoding="utf-8") as f:
                lines = [line for line in f.read().split("\n") if line]
            if len(lines) >= run:
                return int(lines[run - 1])
        expect(time.monotonic() < deadline, f"no run {run} in {path}")
        time.sleep(0.02)


SIGNALS = {
    signal.SIGINT: "interrupted (Ctrl-C) during run 2 of 3",
    signal.SIGTERM: "terminated during run 2 of 3",
    signal.SIGHUP: "hung up (its terminal or session closed) during run 2 "
                   "of 3",
}


@case
def SignalsEndTheWholeGroupAndExport(c):
    wrapper, grandchild = hang_in_a_grandchild(c)
    for number, ended_by in SIGNALS.items():
        export = c.path(f"{number.name}.json")
        if os.path.exists(grandchild):
            os.remove(grandchild)
        child = c.start(["--runs", "3", "--export-json", export],
                        ["4650", "hang", "4650"], program=wrapper,
                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        c.wait_runs(2)
        pid = pid_of_run(grandchild, 2)
        child.send_signal(number)
        out, err = child.communicate(timeout=20)
        print(out.decode(), err.decode(), file=sys.stderr)
        expect(child.returncode == 128 + number,
               f"{number.name}: status {child.returncode}")
        expect(ends_within(pid, 10), f"{number.name}: the grandchild runs on")
        series = c.series(export)
        expect(series["complete"] is False and
               series["ended_by"].startswith(ended_by),
               f"{number.name}: {series['ended_by']}")
        expect([r["index"] for r in series["runs"]] == [4650],
               f"{number.name}: the run measured before is kept")
        expect(b"The series is in" in out, f"{number.name}: said")


@case
def TheHangLimitEndsTheWholeGroup(c):
    wrapper, grandchild = hang_in_a_grandchild(c)
    start = time.monotonic()
    result = c.run(["--runs", "2", "--limit", "1"], ["hang"], program=wrapper)
    expect(time.monotonic() - start < 15, "the limit held")
    expect(result.returncode == 1, f"status {result.returncode}")
    expect("it was still running after 1.0 s" in result.stderr, "why")
    expect(ends_within(pid_of_run(grandchild, 1), 10),
           "the grandchild runs on")


@case
def ASecondSeriesOnTheSameExportIsRefused(c):
    export = c.path("s.json")
    first = c.start(["--runs", "3", "--export-json", export],
                    ["4650", "hang"], stdout=subprocess.DEVNULL,
                    stderr=subprocess.DEVNULL)
    c.wait_runs(2)
    result = c.run(["--runs", "1", "--export-json", export], ["4650"])
    one_error_line(result, 2, "--export-json", export,
                   "another series is exporting to it")
    expect(c.runs_done() == 0, "the second series ran")
    first.terminate()
    expect(first.wait(timeout=20) == 128 + signal.SIGTERM, "the first ends")
    expect([r["index"] for r in c.series(export)["runs"]] == [4650],
           "the first series' run kept")
    result = c.run(["--runs", "1", "--export-json", export], ["4700"])
    expect(result.returncode == 0, "the lock ended with its series")


@case
def TheExportIsReplacedWhole(c):
    # A link is replaced, not written through; the temporary file is made
    # beside the export, which here is on another filesystem than the
    # working folder and the temporary folder, so that a rename from either
    # would fail.
    target = c.path("target.json")
    with open(target, "w", encoding="utf-8") as f:
        f.write("kept")
    link = c.path("link.json")
    os.symlink(target, link)
    elsewhere = f"/dev/shm/tolvane-runs-{os.getpid()}"
    os.makedirs(elsewhere, exist_ok=True)
    try:
        env = c.env(["4650", "4600"])
        env["TMPDIR"] = elsewhere
        result = subprocess.run(
            [c.runs, "--program", c.program, "--runs", "2", "--export-json",
             link], env=env, cwd=elsewhere, timeout=20, capture_output=True,
            check=False)
        expect(result.returncode == 0, f"status {result.returncode}")
        expect(os.listdir(elsewhere) == [], "a file left elsewhere")
    finally:
        shutil.rmtree(elsewhere)
    with open(target, encoding="utf-8") as f:
        expect(f.read() == "kept", "written through the link")
    expect(not os.path.islink(link), "the link was not replaced")
    expect(len(c.series(link)["runs"]) == 2, "the series")
    for mask in (0o077, 0o002):
        os.umask(mask)  # for the series, which inherits it
        try:
            c.run(["--runs", "1", "--export-json", link], ["4650"])
        finally:
            os.umask(UMASK)
        expect(stat.S_IMODE(os.stat(link).st_mode) == 0o666 & ~mask,
               f"umask {mask:o}: mode {os.stat(link).st_mode:o}")


@case
def AFailedExportEndsInAFault(c):
    folder = c.path("gone")
    os.mkdir(folder)
    export = os.path.join(folder, "s.json")
    # The program takes the export's folder away during the last run.
    wrapper = c.script("wrapper", f'rm -rf "{folder}"\nexec "{c.program}"\n')
    result = c.run(["--runs", "1", "--export-json", export], ["4650"],
                   program=wrapper)
    expect(result.returncode == 1, f"status {result.returncode}, not 1")
    expect(f"cannot write {export}" in result.stderr, "said")
    expect("The series is in" not in result.stdout, "claimed")


@case
def VersionAndDefaultLimit(c):
    result = c.run(["--version"], program=False)
    expect(result.returncode == 0 and
           re.fullmatch(r"tolvane-runs \d+\.\d+\n", result.stdout),
           f"the version: {result.stdout!r}")
    result = c.run(["--help"], program=False)
    expect("--limit SECONDS" in result.stdout and "1800" in result.stdout,
           "the default hang limit")


@case
def TheTableShowsEveryGoodFileAndNamesEachBadOne(c):
    good = c.write("good.json",
                   good_series([4650, 4600, 4700, 4650, 4620, 4680]))
    other = c.write("other.json", good_series([4000, 4010]))
    bad = c.write("bad.json", "{")
    result = c.run(["table", good, bad, other, c.path("absent.json")],
                   program=False)
    expect(result.returncode == 1, f"status {result.returncode}, not 1")
    lines = result.stdout.splitlines()
    expect(len(lines) == 3 and good in lines[1] and other in lines[2],
           f"both good files: {lines}")
    errors = result.stderr.splitlines()
    expect(len(errors) == 2 and bad in errors[0] and
           "absent.json" in errors[1], f"each bad file named: {errors}")
    # Of 6 runs the interval is the range, 4600 to 4700 about 4650: 50
    # from the median is 1.1% of it.
    expect("4600-4700 (+-1.1%)" in lines[1],
           f"+- half the interval: {lines[1]}")
    expect(fit_column(lines[1]) == "yes", "fit")
    for form in ("markdown", "csv", "json"):
        result = c.run(["table", "--format", form, good, bad], program=False)
        expect(result.returncode == 1 and good in result.stdout and
               bad in result.stderr, f"{form}: status {result.returncode}, "
               f"the good file shown and the bad one named")


def fit_column(line):
    return re.search(r" (yes|no) ", line).group(1)


FITNESS = {
    "spread": lambda s: [run.update(index=i, report=str(i)) for run, i in
                         zip(s["runs"], [4650, 4000, 4700, 4300, 4620, 4900])],
    "one-run": lambda s: s.update(runs=s["runs"][:1]),
    "interrupted": lambda s: s.update(
        complete=False, ended_by="interrupted (Ctrl-C) during run 3 of 3"),
    "warned": lambda s: s["runs"][0].update(
        comparable=False, warnings=["tolvane: warning: ..."]),
}


@case
def TheTableHonoursASeriesUnfitness(c):
    for name, change in [("none", lambda s: None), *FITNESS.items()]:
        series = good_series([4650, 4600, 4700, 4650, 4620, 4680])
        change(series)
        result = c.run(["table", c.write(f"{name}.json", series)],
                       program=False)
        expect(result.returncode == 0, f"{name}: status")
        expect(fit_column(result.stdout.splitlines()[1]) ==
               ("yes" if name == "none" else "no"),
               f"{name}: fitness shown: {result.stdout}")


@case
def OneRunIsUnfit(c):
    export = c.path("one.json")
    result = c.run(["--runs", "1", "--export-json", export], ["4650"])
    expect("Not for comparing:" in result.stdout, "one run said fit")
    expect(c.series(export)["summary"]["flags"] != [], "one run not flagged")


@case
def CompareNamesADifferenceOfBuilds(c):
    a = good_series([4650, 4600, 4700, 4650, 4620, 4680])
    b = good_series([4650, 4600, 4700, 4650, 4620, 4680])
    b["program"]["build"] = "dynamic"
    result = c.run(["compare", c.write("a.json", a), c.write("b.json", b)],
                   program=False)
    expect(result.returncode == 0, "compare exits 0")
    expect("A's build is static and B's dynamic" in result.stdout,
           "the builds' difference")


@case
def AnAllZeroSeriesPrintsNoNan(c):
    export = c.path("zero.json")
    result = c.run(["--runs", "3", "--export-json", export], ["0", "0", "0"])
    outputs = [result.stdout + result.stderr]
    for command in (["table", export], ["compare", export, export]):
        result = c.run(command, program=False)
        outputs.append(result.stdout + result.stderr)
    for output in outputs:
        expect(re.search(r"\bnan\b", output, re.IGNORECASE) is None,
               f"a nan: {output}")


@case
def EveryStringFromAFileIsShownEscaped(c):
    for key in ("source", "build", "processor"):
        series = good_series([4650, 4600])
        text = "\x1b[2J\x1b]0;owned\x07\u009b31m"
        if key == "processor":
            series["machine"]["processor"] = text
        elif key == "build":
            series["program"]["build"] = text
        else:
            series["source"] = text
        path = c.write(f"{key}.json", series)
        for command in (["table", path], ["compare", path, path]):
            result = c.run(command, program=False)
            both = result.stdout + result.stderr
            expect(re.search("[\x00-\x09\x0b-\x1f\x7f-\x9f]", both) is None,
                   f"{key}: a control character written: {both!r}")
            expect("\\x1b[2J" in both, f"{key}: not shown escaped: {both!r}")


@case
def AFileNameThatIsNotUtf8IsShownEscaped(c):
    # Bytes throughout: the name is not text in any encoding.
    name = os.path.join(os.fsencode(c.workdir), b"s\xff\x1b.json")
    with open(name, "w", encoding="utf-8") as f:
        json.dump(good_series([4650, 4600, 4700, 4650, 4620, 4680]), f)
    commands = [[b"table", b"--format", form, name]
                for form in (b"text", b"markdown", b"csv", b"json")]
    commands += [[b"compare", b"--format", form, name, name]
                 for form in (b"text", b"json")]
    for command in commands:
        result = subprocess.run([os.fsencode(c.runs), *command],
                                capture_output=True, timeout=50, check=False)
        said = (f"{command[:3]}: {result.returncode} {result.stdout!r} "
                f"{result.stderr!r}")
        expect(result.returncode == 0 and result.stderr == b"", said)
        expect(b"s\\xff\\x1b.json" in result.stdout.replace(b"\\\\", b"\\"),
               f"the name not shown escaped: {said}")
        expect(b"\xff" not in result.stdout and b"\x1b" not in result.stdout,
               f"a byte of the name written as it is: {said}")


@case
def AStaticPieProgramIsStatic(c):
    # PROGRAM is the fixture linked -static-pie: of the ELF type that a
    # dynamic program has, with no interpreter.
    with open(c.program, "rb") as f:
        header = f.read(18)
    expect(header[16] == 3, "the fixture is not position-independent")
    export = c.path("static-pie.json")
    c.run(["--runs", "1", "--export-json", export], ["4650"])
    expect(c.series(export)["program"]["build"] == "static", "not static")
    expect("(static build)" in c.run(["--runs", "1"], ["4650"]).stdout,
           "not said static")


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
    # A run that had too little of its processor is not for comparing, as
    # on a loaded machine it should not be: the summary is of the fit runs,
    # whichever they are.
    fit = [r for r in runs if r["comparable"]]
    if fit:
        expect(f"median of {len(fit)} run{'s' if len(fit) > 1 else ''}:"
               in result.stdout, "the median of the fit runs")
    else:
        expect("No run gave an index fit for comparing." in result.stdout,
               "no median of runs that warned")


def main():
    if sys.argv[1:] == ["--list"]:
        print("\n".join(CASES))
        return 0
    name, runs, program, schema, workdir = sys.argv[1:]
    shutil.rmtree(workdir, ignore_errors=True)
    os.makedirs(workdir)
    check = Check(runs, program, schema, workdir)
    try:
        CASES[name](check)
    except AssertionError as error:
        print(f"FAILED: {error}", file=sys.stderr)
        return 1
    finally:
        check.end_what_was_started()
    return 0


if __name__ == "__main__":
    sys.exit(main())
