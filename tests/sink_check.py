#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Fails unless the sinks of compute cost nothing on the program's processor.

usage: sink_check.py [--float-store] OBJDUMP TRIPLE PROGRAM

Disassembles compute (and its block, where the compiler keeps it apart) with
the objdump of TRIPLE's processor, and follows the floating-point result register of every
library call up to the next call: a sink that costs an instruction reads the
result there (a move to a general register, a store, a spill), while the set-up
of the next call's arguments only overwrites it. On 32-bit x86 the result comes
on the x87 stack and must be popped; the plain pop is all that may read it.

--float-store: the program was built with -ffloat-store (the x87 and the 68881
without the 68040's single-precision instructions), which stores every
floating-point value that is assigned, a sink's too: one store of each
library result is allowed (on the x87 the store that pops it, one
instruction like the plain pop), and nothing else may read it, not even a
load back from there.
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
# store their first operand, and which only write their destination; and the
# characters that start a comment in its disassembly, where they are not
# part of an operand; and, where the constants that follow a function are
# disassembled as if they were code, its return, which ends the search.
ARCHES = {
    "x86_64": dict(call=r"call", result=r"%xmm0\b", dest_first=False,
                   store=None, write=r"v?(mov|cvt)"),
    "i686": dict(call=r"call", result=r"%st\b|%st\(0\)", dest_first=False,
                 store=None, write=None, x87=True),
    "aarch64": dict(call=r"bl", result=r"\b[bhsdqv]0\b", dest_first=True,
                    store=r"st", write=r"(?!fcm|cmp|tst)"),
    "riscv64": dict(call=r"jalr?|call", result=r"\bfa0\b", dest_first=True,
                    store=r"fs[dwh]$|s[bhwd]$", write=r"(?!f(eq|lt|le|class))"),
    "powerpc": dict(call=r"bl", result=r"\b(f|vs)1\b", dest_first=True,
                    store=r"st", write=r"(?!fcmp)"),
    "s390x": dict(call=r"brasl|basr", result=r"%f0\b", dest_first=True,
                  store=r"st", write=r"l(?!t)"),
    "arm": dict(call=r"blx?", result=r"\b(d0|s0|s1|q0)\b", dest_first=True,
                store=r"vst|vpush|str|stm|push", write=r"(?!vcmp|cmp|tst)"),
    "mips64el": dict(call=r"jalr?|bal", result=r"\$f0\b", dest_first=True,
                     store=r"s[bhwd]$|s[wd]c1$|s[wd]xc1$",
                     write=r"(?!c\.)", delay_slot=True),
    # o32: a double is the pair $f0, $f1.
    "mips": dict(call=r"jalr?|bal", result=r"\$f[01]\b", dest_first=True,
                 store=r"s[bhwd]$|s[wd]c1$|s[wd]xc1$", write=r"(?!c\.)",
                 delay_slot=True),
    # A double is the pair %f0, %f1; the store's register is its first operand.
    "sparc64": dict(call=r"call|jmpl", result=r"%f[01]\b", dest_first=False,
                    store=r"st", write=r"(?!fcmp)", delay_slot=True,
                    comments="!"),
    "alpha": dict(call=r"jsr|bsr", result=r"\$f0\b", dest_first=False,
                  store=r"st", write=r"(?!cmpt)"),
    # fr4 is the double result; fr4L and fr4R are its halves.
    "hppa": dict(call=r"b,l|bl|be,l|ble|bve?,l", result=r"\bfr4[LR]?\b",
                 dest_first=False, store=r"fst", write=r"(?!fcmp|ftest)",
                 delay_slot=True),
    # fmove both loads and stores: a result stored to memory is not the last
    # operand, so it reads.
    "m68k": dict(call=r"jsr|j?bsr[lw]?", result=r"%fp0\b", dest_first=False,
                 store=None, write=r"(?!fcmp|ftst)", comments=""),
    # A double is the pair fr0, fr1 (dr0).
    "sh4": dict(call=r"jsr|bsrf?", result=r"\b(fr[01]|dr0)\b", dest_first=False,
                store=None, write=r"(?!fcmp)", delay_slot=True, comments="!",
                ret=r"rts"),
}


def arch_of(triple):
    name = triple.split("-")[0]
    if re.fullmatch(r"i[3-6]86", name):
        return "i686"
    if name.startswith("arm"):
        return "arm"
    if name.startswith("powerpc"):
        return "powerpc"
    if name.startswith("mips") and not name.startswith("mips64"):
        return "mips"
    return name


def in_running_order(insns, call):
    """The instruction in a call's delay slot runs before the call: each call
    changes places with the one instruction after it, and only that once."""
    ordered, i = [], 0
    while i < len(insns):
        if call.match(insns[i].mnemonic) and i + 1 < len(insns):
            ordered += [insns[i + 1], insns[i]]
            i += 2
        else:
            ordered.append(insns[i])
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


def stores_result(arch, mnemonic, args):
    """Whether the instruction stores the result to memory, and nothing else."""
    ops = operands(args)
    if arch == "i686":
        return bool(re.fullmatch(r"fstp[slt]?", mnemonic)) and "%st" not in args
    if arch == "m68k":
        return (bool(re.fullmatch(r"fmove?[sdx]?", mnemonic)) and len(ops) == 2
                and re.fullmatch(r"%fp0", ops[0]) is not None
                and re.fullmatch(r"%fp[0-7]", ops[1]) is None)
    return False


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
    args = sys.argv[1:]
    float_store = args[:1] == ["--float-store"]
    if float_store:
        args = args[1:]
    if len(args) != 3:
        sys.exit("usage: sink_check.py [--float-store] OBJDUMP TRIPLE PROGRAM")
    objdump, triple, program = args
    arch = arch_of(triple)
    if arch not in ARCHES:
        sys.exit(f"sink_check.py: no rules for the processor of {triple}")
    target = ARCHES[arch]
    call = re.compile(rf"(?:{target['call']})$")
    functions = {name: code for name, code in disassembly.routines(
        objdump, program, target.get("comments", "#;@")).items()
                 if name in FUNCTIONS}
    if not functions:
        sys.exit(f"sink_check.py: no compute in {program}")
    calls, costs = 0, []
    for name, insns in functions.items():
        if target.get("delay_slot"):
            insns = in_running_order(insns, call)
        for i, (mnemonic, _, _, text) in enumerate(insns):
            # 32-bit x86 reads its own address with a call; it returns no
            # result.
            if not call.match(mnemonic) or "get_pc_thunk" in text:
                continue
            calls += 1
            stored_at = None  # by -ffloat-store, once
            for later, args, _, line in insns[i + 1:]:
                if call.match(later) or re.fullmatch(target.get("ret", "$^"),
                                                     later):
                    break
                if stored_at in operands(args):
                    costs.append(f"{name}: {line}")  # loaded back
                    break
                if stored_at is not None and arch == "i686":
                    continue  # the store popped the result
                state = reads_result(arch, later, args)
                if (state == "read" and float_store and stored_at is None
                        and stores_result(arch, later, args)):
                    stored_at = operands(args)[-1]
                    continue
                if state == "read":
                    costs.append(f"{name}: {line}")
                if state is not None:
                    break
    if calls < CALL_COUNT:
        sys.exit(f"sink_check.py: {calls} calls in compute, expected at "
                 f"least {CALL_COUNT}")
    if costs:
        print(f"FAILED: sinks cost instructions in {program} ({triple}):")
        print("\n".join(costs))
        sys.exit(1)
    beyond = " beyond -ffloat-store's store" if float_store else ""
    print(f"ok: sinks cost nothing{beyond} ({triple}, {calls} calls followed)")


main()
