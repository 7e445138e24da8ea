#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fails unless each Windows program named takes every math routine of the
# workload from the Universal C Runtime: its import table names the routine
# under ucrtbase.dll and under no other DLL, and the routine's code in the
# program is nothing but the jump through that import, so no copy of it
# (MinGW's own, say) was linked in.
set -euo pipefail
usage="usage: ucrt_imports.sh OBJDUMP NM 'ROUTINE...' PROGRAM..."
objdump=${1:?$usage}
nm=${2:?$usage}
read -ra routines <<<"${3:?$usage}"
shift 3
(($# > 0)) || { echo "$usage" >&2; exit 2; }

failed=0
fail() { echo "$program: $*" >&2; failed=1; }

for program; do
  # "DLL ROUTINE", one line per routine that the program imports by name.
  imports=$("$objdump" -p "$program" | awk '
    /^\tDLL Name: / { dll = tolower($3); next }
    dll != "" && /^\t[0-9a-f]+\t +[0-9]+  [^ ]+$/ { print dll, $3; next }
    /^$/ { dll = "" }')
  [[ -n $imports ]] || { fail "objdump shows no imports"; continue; }
  symbols=$("$nm" "$program")
  for routine in "${routines[@]}"; do
    from=$(awk -v r="$routine" '$2 == r { print $1 }' <<<"$imports" | sort -u |
      paste -sd ' ')
    [[ $from == ucrtbase.dll ]] ||
      fail "$routine is imported from '${from:-no DLL}', not from ucrtbase.dll"
    # The routine's first instruction, where every caller lands: the jump
    # through its import slot is all there is of it, six bytes.
    address=$(awk -v r="$routine" '$3 == r && $2 == "T" { print $1 }' <<<"$symbols")
    slot=$(awk -v r="__imp_$routine" '$3 == r { print $1 }' <<<"$symbols")
    if [[ -z $address ]]; then
      fail "$routine is not in the program's symbol table"
      continue
    fi
    if [[ -z $slot ]]; then
      fail "$routine has no import slot: its code is linked into the program"
      continue
    fi
    first=$("$objdump" -d --no-show-raw-insn --start-address="0x$address" \
      --stop-address=$((0x$address + 6)) "$program" |
      awk '/^ +[0-9a-f]+:/ { sub(/^ +[0-9a-f]+:\t*/, ""); print }')
    [[ $first =~ ^jmp\ +\*0x[0-9a-f]+\(%rip\)\ +#\ 0*${slot#"${slot%%[!0]*}"}\ \< ]] ||
      fail "$routine is code of its own in the program, not the UCRT's: ${first//$'\n'/; }"
  done
done
exit "$failed"
