# SPDX-License-Identifier: MIT
"""The program's machine code as objdump shows it, routine by routine: the
one reader of disassembly that the checks of the built program share."""
import re
import subprocess
from typing import NamedTuple

HEADER = re.compile(r"^[0-9a-f]+ <(.*)>:$")
# An instruction: its mnemonic and its operands up to a comment. The symbol
# that it refers to is the one objdump names between angle brackets, after
# the operands or in the comment (where RISC-V's jalr has it).
INSTRUCTION = re.compile(r"^\s+[0-9a-f]+:\s+(\S+)\s*([^#;@<]*)")
SYMBOL = re.compile(r"<([^>]*)>")


class Instruction(NamedTuple):
    mnemonic: str
    operands: str
    refers_to: str  # the symbol named in angle brackets, or ""
    line: str


def routines(objdump, program):
    """{demangled name: [Instruction]} for every routine of the program."""
    text = subprocess.run([objdump, "-d", "-C", "--no-show-raw-insn", program],
                          check=True, capture_output=True, text=True).stdout
    found, current = {}, None
    for line in text.splitlines():
        header = HEADER.match(line)
        if header:
            current = found.setdefault(header.group(1), [])
            continue
        instruction = INSTRUCTION.match(line)
        if current is not None and instruction:
            mnemonic, operands = instruction.groups()
            symbol = SYMBOL.search(line, instruction.end())
            current.append(Instruction(mnemonic, operands.strip(),
                                       symbol.group(1) if symbol else "",
                                       line.strip()))
    return found
