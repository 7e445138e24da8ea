#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Fails unless each Windows program named takes every math routine of the
workload from the Universal C Runtime: its import table names the routine
under ucrtbase.dll and under no other DLL, and the routine's code in the
program is nothing but the jump through that import, so no copy of it
(MinGW's own, say) was linked in.

usage: ucrt_imports.py OBJDUMP NM 'ROUTINE...' PROGRAM...
"""
import re
import subprocess
import sys

sys.dont_write_bytecode = True  # nothing compiled beside the sources
import disassembly  # noqa: E402

DLL = re.compile(r"^\tDLL Name: (\S+)")
# An import: its address, its hint and its name; binutils 2.44 (Debian 13)
# puts a column of ordinals before the hint, in hex.
IMPORT = re.compile(r"^\t[0-9a-f]+\s+(?:<none>\s+)?[0-9a-f]+\s+(\S+)$")
# The address that an indirect jump reads, in objdump's comment.
SLOT = re.compile(r"#\s*([0-9a-f]+) <")


def output(*command):
    return subprocess.run(command, check=True, capture_output=True,
                          text=True).stdout


def imports(objdump, program):
    """{routine: the DLLs that the program imports it from, by name}"""
    found, dll = {}, None
    for line in output(objdump, "-p", program).splitlines():
        named = DLL.match(line)
        if named:
            dll = named.group(1).lower()
            continue
        if not line:
            dll = None
        entry = IMPORT.match(line)
        if dll and entry:
            found.setdefault(entry.group(1), set()).add(dll)
    return found


def addresses(nm, program):
    """{symbol: its address}"""
    fields = (line.split() for line in output(nm, program).splitlines())
    return {f[2]: int(f[0], 16) for f in fields if len(f) == 3}


def faults(objdump, nm, routines, program):
    imported = imports(objdump, program)
    if not imported:
        return ["objdump shows no imports"]
    code = disassembly.routines(objdump, program)
    symbols = addresses(nm, program)
    said = []
    for routine in routines:
        dlls = sorted(imported.get(routine, ()))
        if dlls != ["ucrtbase.dll"]:
            said.append(f"{routine} is imported from "
                        f"'{' '.join(dlls) or 'no DLL'}', not from "
                        "ucrtbase.dll")
        # The routine's first instruction, where every caller lands: the
        # jump through its import slot is all there is of it. (objdump may
        # name the slot by another symbol at its address.)
        first = code.get(routine, [None])[0]
        slot = symbols.get(f"__imp_{routine}")
        if first is None:
            said.append(f"{routine} is not code in the program")
            continue
        if slot is None:
            said.append(f"{routine} has no import slot: its code is linked "
                        "into the program")
            continue
        read = SLOT.search(first.line)
        if not (first.mnemonic == "jmp" and first.operands.startswith("*")
                and read and int(read.group(1), 16) == slot):
            said.append(f"{routine} is code of its own in the program, not "
                        f"the UCRT's: {first.line}")
    return said


def main():
    if len(sys.argv) < 5:
        sys.exit("usage: ucrt_imports.py OBJDUMP NM 'ROUTINE...' PROGRAM...")
    objdump, nm = sys.argv[1:3]
    routines, programs = sys.argv[3].split(), sys.argv[4:]
    failed = False
    for program in programs:
        said = faults(objdump, nm, routines, program)
        for fault in said:
            print(f"{program}: {fault}")
        if said:
            failed = True
        else:
            print(f"ok: {program} takes {len(routines)} routines from "
                  "ucrtbase.dll")
    sys.exit(1 if failed else 0)


main()
