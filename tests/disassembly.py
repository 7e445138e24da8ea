# SPDX-License-Identifier: MIT
"""The program's machine code as objdump shows it, routine by routine: the
one reader of disassembly that the checks of the built program share."""
import re
import subprocess
from typing import NamedTuple

HEADER = re.compile(r"^[0-9a-f]+ <(.*)>:$")
SYMBOL = re.compile(r"<([^>]*)>")


class Instruction(NamedTuple):
    mnemonic: str
    operands: str
    refers_to: str  # the symbol named in angle brackets, or ""
    line: str


def code_name(symbol):
    """64-bit big-endian POWER (ELFv1) names code with a leading dot."""
    return symbol[1:] if symbol.startswith(".") else symbol


def routines(objdump, program, comments="#;@"):
    """{demangled name: [Instruction]} for every routine of the program.

    An instruction's operands end where a comment starts, at one of
    `comments` (the processor's own: SH-4's @ is part of an operand). The
    symbol that it refers to is the one objdump names between angle
    brackets, after the operands or in the comment (where RISC-V's jalr has
    it)."""
    instruction = re.compile(
        rf"^\s+[0-9a-f]+:\s+(\S+)\s*([^{re.escape(comments)}<]*)")
    text = subprocess.run([objdump, "-d", "-C", "--no-show-raw-insn", program],
                          check=True, capture_output=True, text=True).stdout
    found, current = {}, None
    for line in text.splitlines():
        header = HEADER.match(line)
        if header:
            current = found.setdefault(code_name(header.group(1)), [])
            continue
        match = instruction.match(line)
        if current is not None and match:
            mnemonic, operands = match.groups()
            symbol = SYMBOL.search(line, match.end())
            current.append(Instruction(
                mnemonic, operands.strip(),
                code_name(symbol.group(1)) if symbol else "", line.strip()))
    return found
