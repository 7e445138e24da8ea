#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Fails unless the built program keeps the workload's routines apart: each
is a routine of its own in the program, and each caller calls it, as the
disassembly shows. Above all the calibration round stays a call of
rawclock, whatever flags the build was given: inlined, the read would cost
less than a call and the calibration would size a longer run.

The math library's routines stay calls too: no routine of the benchmark holds
an instruction that computes one of them in place of the library, as the
x87's fprem does fmod, calling the library only on a side path (for errno)
where the result is NaN. Such code runs another workload than the one the
index is defined by, though a call still stands in it. sqrt alone may be an
instruction: it rounds correctly, as the library's does, and the library
computes it with the same instruction.

usage: routine_calls.py OBJDUMP PROGRAM
"""
import re
import subprocess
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
# Per file format of objdump's: the instructions that compute a math routine
# of the workload's (not sqrt), by their mnemonic less any size suffix.
INLINE_MATH = {
    # The x87's remainder, trigonometry, logarithms and powers of two.
    "x86": {"fprem": "fmod", "fprem1": "fmod", "fsin": "sin", "fcos": "cos",
            "fsincos": "sin and cos", "fptan": "tan", "fpatan": "atan",
            "fyl2x": "log", "fyl2xp1": "log", "f2xm1": "exp",
            "fscale": "exp"},
    # The 68881's.
    "m68k": {"fmod": "fmod", "frem": "fmod", "fsin": "sin", "fcos": "cos",
             "fsincos": "sin and cos", "ftan": "tan", "fasin": "asin",
             "facos": "acos", "fatan": "atan", "fetox": "exp",
             "fetoxm1": "expm1", "ftentox": "pow10", "ftwotox": "pow",
             "flogn": "log", "flognp1": "log", "flog10": "log10",
             "flog2": "log2"},
}
FORMATS = {"elf64-x86-64": "x86", "elf32-i386": "x86", "pei-x86-64": "x86",
           "elf32-m68k": "m68k"}
# The 68881's mnemonics take the operands' size as a suffix (fmodx, fmod.x).
SIZE_SUFFIX = re.compile(r"\.?[bwlsdxp]$")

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


def file_format(objdump, program):
    header = subprocess.run([objdump, "-f", program], check=True,
                            capture_output=True, text=True).stdout
    found = re.search(r"file format (\S+)", header)
    return found.group(1) if found else ""


def inline_math(objdump, program):
    """[(routine, instruction, math routine)] for every instruction of the
    benchmark's routines that computes a math routine in place."""
    forms = INLINE_MATH.get(FORMATS.get(file_format(objdump, program)), {})
    found = []
    for name, code in disassembly.routines(objdump, program).items():
        if not name.startswith("tolvane::"):
            continue
        for instruction in code:
            mnemonic = instruction.mnemonic
            routine = forms.get(mnemonic) or forms.get(
                SIZE_SUFFIX.sub("", mnemonic))
            if routine:
                found.append((name, mnemonic, routine))
    return found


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
    inline = inline_math(objdump, program)
    for name, mnemonic, routine in inline:
        print(f"INLINE: {name} computes {routine} with {mnemonic} instead of "
              "calling the library")
    if inline:
        failed = True
    else:
        print("ok: no math routine of the workload is computed inline")
    sys.exit(1 if failed else 0)


main()
