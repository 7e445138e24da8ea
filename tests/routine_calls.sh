#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fails unless the built program keeps the workload's routines apart: each is
# a routine of its own in the program, and each caller calls it, as the
# disassembly shows. Above all the calibration round stays a call of
# rawclock, whatever flags the build was given: inlined, the read would cost
# less than a call and the calibration would size a longer run.
set -euo pipefail
objdump=${1:?usage: routine_calls.sh OBJDUMP PROGRAM}
program=${2:?usage: routine_calls.sh OBJDUMP PROGRAM}

# caller: the routines it must call.
expected_calls=(
  "run: test"
  "time_passes: rawclock pass"
  "test: rawclock"
  "pass: rawclock srand rand core stat copy sort insert trans compute"
  "core: powi pow10"
  "stat: powi"
  "sort: swap"
)

# One line per routine of the program: its name, then every routine it
# refers to. A reference to another routine (not a label inside the caller)
# is a call or a jump to it. 64-bit PowerPC calls the local entry point,
# eight bytes in, hence the offset that is dropped; its big-endian ABI (ELFv1)
# names code with a leading dot.
references=$("$objdump" -d -C --no-show-raw-insn "$program" | awk '
  /^[0-9a-f]+ <.*>:$/ {
    if (name != "") print name refs
    name = $0; sub(/^[0-9a-f]+ <\.?tolvane::/, "", name)
    if (name == $0) { name = ""; next }
    sub(/\(.*/, "", name); refs = " "; next
  }
  name != "" && match($0, /<\.?tolvane::[a-z0-9_]+\(/) {
    callee = substr($0, RSTART, RLENGTH - 1); sub(/^<\.?tolvane::/, "", callee)
    if (callee != name) refs = refs callee " "
  }
  END { if (name != "") print name refs }')

# The routines that the caller refers to, and those that its helpers refer
# to: an inline helper (stat's statistics) is a routine of its own only in an
# unoptimised build, and then the calls are the helper's. The workload's own
# routines are not looked into.
workload=" ${expected_calls[*]//:/} "
calls_of() {
  local refs ref helper
  refs=$(grep -E "^$1 " <<<"$references" | cut -d' ' -f2-)
  for ref in $refs; do
    if [[ $workload != *" $ref "* ]]; then
      helper=$(grep -E "^$ref " <<<"$references" | cut -d' ' -f2- || true)
      refs+=" $helper"
    fi
  done
  echo " $refs "
}

failed=0
for entry in "${expected_calls[@]}"; do
  caller=${entry%%:*}
  if ! grep -qE "^$caller " <<<"$references"; then
    echo "MISSING: $caller is not a routine of its own in $program"
    failed=1
    continue
  fi
  reached=$(calls_of "$caller")
  for callee in ${entry#*:}; do
    if [[ $reached == *" $callee "* ]]; then
      echo "ok: $caller calls $callee"
    else
      echo "MISSING: $caller does not call $callee (inlined or dropped)"
      failed=1
    fi
  done
done
exit "$failed"
