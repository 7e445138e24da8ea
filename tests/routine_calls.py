#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Fails unless the built program keeps the workload's routines apart: each
is a routine of its own in the program, and each caller calls it, as the
disassembly shows. Above all the calibration round stays a call of
rawclock, whatever flags the build was given: inlined, the read would cost
less than a call and the calibration would size a longer run.

usage: routine_calls.py OBJDUMP PROGRAM
"""
import re
import sys

sys.dont_write_bytecode = True  # nothing compiled beside the sources
import disassembly  # noqa: E402

# caller: the routines it must call.
EXPECTED_CALLS = {
    "run": "test",
    "time_passes": "rawclock pass",
    "test": "rawclock",
    "pass": "rawclock srand rand core stat copy sort insert trans compute",
    "core": "powi pow10",
    "stat": "powi",
    "sort": "swap",
}
# A routine of the benchmark's namespace, by its short name. 64-bit PowerPC
# calls the local entry point, eight bytes in, hence no end to the match.
ROUTINE = re.compile(r"^tolvane::([a-z0-9_]+)\(")


def references(objdump, program):
    """{routine: the routines that it refers to}: a reference to another
    routine, not a label inside the caller, is a call or a jump to it."""
    found = {}
    for name, code in disassembly.routines(objdump, program).items():
        routine = ROUTINE.match(name)
        if not routine:
            continue
        short = routine.group(1)
        refs = found.setdefault(short, set())
        for instruction in code:
            callee = ROUTINE.match(instruction.refers_to)
            if callee and callee.group(1) != short:
                refs.add(callee.group(1))
    return found


def reached(caller, refs):
    """What the caller refers to, and what its helpers refer to: an inline
    helper (stat's statistics) is a routine of its own only in an
    unoptimised build, and then the calls are the helper's. The workload's
    own routines are not looked into."""
    direct = refs.get(caller, set())
    calls = set(direct)
    for ref in direct:
        if ref not in EXPECTED_CALLS:
            calls |= refs.get(ref, set())
    return calls


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: routine_calls.py OBJDUMP PROGRAM")
    objdump, program = sys.argv[1:]
    refs = references(objdump, program)
    failed = False
    for caller, callees in EXPECTED_CALLS.items():
        if caller not in refs:
            print(f"MISSING: {caller} is not a routine of its own in {program}")
            failed = True
            continue
        calls = reached(caller, refs)
        for callee in callees.split():
            if callee in calls:
                print(f"ok: {caller} calls {callee}")
            else:
                print(f"MISSING: {caller} does not call {callee} "
                      "(inlined or dropped)")
                failed = True
    sys.exit(1 if failed else 0)


main()
