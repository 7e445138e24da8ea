#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Fails unless the sinks of compute cost nothing on the program's processor.

usage: sink_check.py OBJDUMP TRIPLE PROGRAM

Disassembles compute (and its block, where the compiler keeps it apart) with
the objdump of TRIPLE's processor, and follows the floating-point result register of every
library call up to the next call: a sink that costs an instruction reads the
result there (a move to a general register, a store, a spill), while the set-up
of the next call's arguments only overwrites it. On 32-bit x86 the result comes
on the x87 stack and must be popped; the plain pop is all that may read it.
"""
import re
import sys

sys.dont_write_bytecode = True  # nothing compiled beside the sources
import disassembly  # noqa: E402

FUNCTIONS = ("tolvane::compute(float*)",
             "tolvane::(anonymous namespace)::block(float&, float const&)")
CALL_COUNT = 5  # library calls in a block

# Per processor: the mnemonics of a call, the result register, whether the
# destination is the first operand (else the last, AT&T), which mnemonics
# store their first operand, and which only write their destination.
ARCHES = {
    "x86_64": dict(call=r"call", result=r"%xmm0\b", dest_first=False,
                   store=None, write=r"v?(mov|cvt)"),
    "i686": dict(call=r"call", result=r"%st\b|%st\(0\)", dest_first=False,
                 store=None, write=None, x87=True),
    "aarch64": dict(call=r"bl", result=r"\b[bhsdqv]0\b", dest_first=True,
                    store=r"st", write=r"(?!fcm|cmp|tst)"),
    "riscv64": dict(call=r"jalr?|call", result=r"\bfa0\b", dest_first=True,
                    store=r"fs[dwh]$|s[bhwd]$", write=r"(?!f(eq|lt|le|class))"),
    "powerpc64le": dict(call=r"bl", result=r"\b(f|vs)1\b", dest_first=True,
                        store=r"st", write=r"(?!fcmp)"),
    "s390x": dict(call=r"brasl|basr", result=r"%f0\b", dest_first=True,
                  store=r"st", write=r"l(?!t)"),
    "arm": dict(call=r"blx?", result=r"\b(d0|s0|s1|q0)\b", dest_first=True,
                store=r"vst|vpush|str|stm|push", write=r"(?!vcmp|cmp|tst)"),
    "mips64el": dict(call=r"jalr?|bal", result=r"\$f0\b", dest_first=True,
                     store=r"s[bhwd]$|s[wd]c1$|s[wd]xc1$",
                     write=r"(?!c\.)", delay_slot=True),
}


def arch_of(triple):
    name = triple.split("-")[0]
    if re.fullmatch(r"i[3-6]86", name):
        return "i686"
    if name.startswith("arm"):
        return "arm"
    return name


def in_execution_order(instructions, call):
    """The instruction in a jump's delay slot runs before the jump."""
    ordered, i = [], 0
    while i < len(instructions):
        if i + 1 < len(instructions) and call.match(instructions[i].mnemonic):
            ordered += [instructions[i + 1], instructions[i]]
            i += 2
        else:
            ordered.append(instructions[i])
            i += 1
    return ordered


def operands(text):
    parts, depth, word = [], 0, ""
    for char in text:
        if char in "([{":
            depth += 1
        elif char in ")]}":
            depth -= 1
        if char == "," and depth == 0:
            parts.append(word.strip())
            word = ""
        else:
            word += char
    if word.strip():
        parts.append(word.strip())
    return parts


def reads_result(arch, mnemonic, args):
    """'read', 'write' (the result is dead from here) or None."""
    target = ARCHES[arch]
    result = re.compile(target["result"])
    ops = operands(args)
    if target.get("x87"):
        if mnemonic.startswith("f"):
            # Only the pop that discards st(0) is free.
            return "write" if mnemonic == "fstp" and args == "%st(0)" else "read"
        return None
    hits = [i for i, op in enumerate(ops) if result.search(op)]
    if not hits:
        return None
    if arch == "x86_64" and hits == [len(ops) - 1] and (
            re.match(r"v", mnemonic) and len(ops) == 3):
        return "write"  # AVX arithmetic does not read its destination
    if arch == "x86_64" and re.match(r"v?p?xor", mnemonic) and len(set(ops)) == 1:
        return "write"  # zeroing
    dest = 0 if target["dest_first"] else len(ops) - 1
    if target["store"] and re.match(target["store"], mnemonic):
        return "read"
    if hits == [dest] and re.match(target["write"], mnemonic):
        return "write"
    return "read"


def main():
    if len(sys.argv) != 4:
        sys.exit("usage: sink_check.py OBJDUMP TRIPLE PROGRAM")
    objdump, triple, program = sys.argv[1:]
    arch = arch_of(triple)
    if arch not in ARCHES:
        sys.exit(f"sink_check.py: no rules for the processor of {triple}")
    target = ARCHES[arch]
    call = re.compile(rf"(?:{target['call']})$")
    functions = {name: code for name, code in
                 disassembly.routines(objdump, program).items()
                 if name in FUNCTIONS}
    if not functions:
        sys.exit(f"sink_check.py: no compute in {program}")
    calls, costs = 0, []
    for name, code in functions.items():
        if target.get("delay_slot"):
            code = in_execution_order(code, call)
        for i, instruction in enumerate(code):
            if not call.match(instruction.mnemonic):
                continue
            calls += 1
            for later in code[i + 1:]:
                if call.match(later.mnemonic):
                    break
                state = reads_result(arch, later.mnemonic, later.operands)
                if state == "read":
                    costs.append(f"{name}: {later.line}")
                if state is not None:
                    break
    if calls < CALL_COUNT:
        sys.exit(f"sink_check.py: {calls} calls in compute, expected at "
                 f"least {CALL_COUNT}")
    if costs:
        print(f"FAILED: sinks cost instructions in {program} ({triple}):")
        print("\n".join(costs))
        sys.exit(1)
    print(f"ok: sinks cost nothing ({triple}, {calls} calls followed)")


main()
