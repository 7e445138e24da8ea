#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Counts the instructions that one benchmark pass takes on each emulated
# target, side by side: qemu runs one instruction a block (-singlestep) and
# logs every block that it runs, for a program that runs 0 passes and one
# that runs PASSES, built from the workload library of each target's build
# directory (.ci/cross-targets makes them). Prints instructions per pass.
#
# usage: pass_instructions.sh TOOLCHAIN...   (e.g. m68k-linux-gnu m68040/m68k-linux-gnu)
set -euo pipefail
cd "$(dirname "$0")/.."
(($# > 0)) || { echo "usage: pass_instructions.sh TOOLCHAIN..." >&2; exit 2; }
PASSES=${PASSES:-4}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/passes.cpp" <<'CPP'
#include <cstdlib>

#include "tolvane.h"

int main(int argc, char **argv) {
  static float coarse[25], coarse_sorted[25], fine[49], fine_sorted[49],
      mat[49];
  const int passes = argc > 1 ? std::atoi(argv[1]) : 0;
  for (int i = 0; i < passes; ++i) {
    tolvane::pass(coarse, coarse_sorted, fine, fine_sorted, mat);
  }
  return 0;
}
CPP

for toolchain in "$@"; do
  dir=build/${toolchain//\//-}
  [[ -f $dir/libtolvane_benchmark.a ]] ||
    { echo "no build in $dir: run .ci/cross-targets $toolchain" >&2; exit 1; }
  printf '%s\n' "include($PWD/cmake/toolchains/$toolchain.cmake)" \
    'message("${CMAKE_CXX_COMPILER}\n${CMAKE_CXX_FLAGS_INIT}")' \
    'message("${CMAKE_CROSSCOMPILING_EMULATOR}")' >"$work/toolchain.cmake"
  {
    read -r cxx
    read -r -a flags
    IFS=';' read -r -a emulator
  } < <(cmake -P "$work/toolchain.cmake" 2>&1)
  program=$work/passes-${toolchain//\//-}
  "$cxx" -std=c++20 -O2 -ffp-contract=off "${flags[@]}" -Isrc "$work/passes.cpp" \
    "$dir/libtolvane_benchmark.a" "$dir/libtolvane_clock.a" -lm -o "$program"
  counts=()
  for passes in 0 "$PASSES"; do
    "${emulator[@]}" -singlestep -d nochain,exec -D "$work/log" "$program" "$passes"
    counts+=("$(grep -c '^Trace' "$work/log")")
  done
  printf '%-28s %10d instructions a pass\n' "$toolchain" \
    $(((counts[1] - counts[0]) / PASSES))
done
