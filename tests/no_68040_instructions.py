#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Fails if a program for a 68020 with a 68881 or 68882 has an instruction
that only the 68040 and 68060 have: the arithmetic that rounds to single or
double precision in itself (fsadd, fdmul, fsmove, ...). qemu runs them on
any 68k it emulates, so only the disassembly shows them.

usage: no_68040_instructions.py OBJDUMP PROGRAM...
"""
import re
import sys

sys.dont_write_bytecode = True  # nothing compiled beside the sources
import disassembly  # noqa: E402

ROUNDING_ITSELF = re.compile(r"f[sd](add|sub|mul|div|sqrt|move?|abs|neg)"
                             r"[bwlsdxp]?")


def main():
    if len(sys.argv) < 3:
        sys.exit("usage: no_68040_instructions.py OBJDUMP PROGRAM...")
    objdump, programs = sys.argv[1], sys.argv[2:]
    failed = False
    for program in programs:
        found = [f"{name}: {instruction.line}"
                 for name, code in disassembly.routines(
                     objdump, program, comments="").items()
                 for instruction in code
                 if ROUNDING_ITSELF.fullmatch(instruction.mnemonic)]
        if found:
            print(f"68040-only instructions in {program}:")
            print("\n".join(found[:5]))
            failed = True
        else:
            print(f"ok: no 68040-only instruction in {program}")
    sys.exit(1 if failed else 0)


main()
