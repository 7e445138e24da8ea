#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fails unless the program is hardened: PIE, full RELRO, a stack that cannot
# run, the stack protector (where GCC has one: not for PA-RISC or Alpha) and
# fortified C library calls.
#   hardening_check.sh PROGRAM               dynamically linked
#   hardening_check.sh --static-pie PROGRAM  statically linked,
#                                            position-independent
#   hardening_check.sh --static PROGRAM      statically linked, where the C
#                                            library has no static-pie
# A static program has no dynamic symbols, so its symbol table (not stripped)
# is searched instead, for fortified calls that only the program makes (the
# C library's own code brings __stack_chk_fail and fortified memcpy along,
# so those prove nothing: the stack protector is checked on the dynamically
# linked program, built from the same objects). It has nothing to bind at
# run time unless it is position-independent, when it relocates itself.
set -euo pipefail
mode=dynamic
case ${1:-} in
  --static | --static-pie) mode=${1#--}; shift ;;
esac
program=${1:?usage: hardening_check.sh [--static | --static-pie] PROGRAM}

header=$(readelf -hW "$program")
segments=$(readelf -lW "$program")
dynamic=$(readelf -dW "$program")
if [[ $mode == dynamic ]]; then
  symbols=$(readelf --dyn-syms -W "$program")
else
  symbols=$(readelf -sW "$program")
fi
failed=0
check() {
  if eval "$2"; then
    echo "ok: $1"
  else
    echo "MISSING: $1"
    failed=1
  fi
}
if [[ $mode != dynamic ]]; then
  check "statically linked" \
    '! grep -q INTERP <<<"$segments" && ! grep -q NEEDED <<<"$dynamic"'
fi
if [[ $mode != static ]]; then
  check "position-independent executable" \
    'grep -q "Type: *DYN" <<<"$header"'
  check "bind now (full RELRO)" 'grep -qE "BIND_NOW|FLAGS.*NOW" <<<"$dynamic"'
fi
check "RELRO" 'grep -q GNU_RELRO <<<"$segments"'
check "non-executable stack" \
  'grep -E "GNU_STACK" <<<"$segments" | grep -qv "RWE"'
if [[ $mode == dynamic ]] && grep -qE "Machine: *(HPPA|Alpha)$" <<<"$header"; then
  echo "ok: no stack protector, which GCC does not have for this processor"
elif [[ $mode == dynamic ]]; then
  check "stack protector" 'grep -q __stack_chk_fail <<<"$symbols"'
  check "fortified C library calls" 'grep -qE "__[a-z]+_chk" <<<"$symbols"'
else
  check "fortified C library calls" 'grep -qE "__[a-z]*printf_chk" <<<"$symbols"'
fi
exit "$failed"
