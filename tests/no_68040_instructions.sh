#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fails if a program for a 68020 with a 68881 or 68882 has an instruction
# that only the 68040 and 68060 have: the arithmetic that rounds to single or
# double precision in itself (fsadd, fdmul, fsmove, ...). qemu runs them on
# any 68k it emulates, so only the disassembly shows them.
set -euo pipefail
objdump=${1:?usage: no_68040_instructions.sh OBJDUMP PROGRAM...}
shift
failed=0
for program in "$@"; do
  found=$("$objdump" -d --no-show-raw-insn "$program" |
    grep -E '^ *[0-9a-f]+:\s+f[sd](add|sub|mul|div|sqrt|move?|abs|neg)[bwlsdxp]?\s' |
    head -n 5 || true)
  if [[ -n $found ]]; then
    echo "68040-only instructions in $program:"
    echo "$found"
    failed=1
  else
    echo "ok: no 68040-only instruction in $program"
  fi
done
exit "$failed"
