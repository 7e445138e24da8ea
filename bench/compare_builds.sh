#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Measures the builds of the program side by side on this machine, so that
# the index of one build can be read against another's: the dynamically and
# the statically linked Release program, the Windows program under Wine on
# the UCRT's math and on MinGW's, and the WebAssembly program under Node.js.
# Whole runs, pinned to one core, interleaved: each round runs every build
# once, each round starting with the next build, and a build's ratio is the
# median of its rounds' ratios to the static program's index of the same
# round. Then callgrind counts the instructions of one pass of the static and
# the dynamic program and names the routines they go to, which shows a change
# of the C library's wrappers at once. It reports and never fails on a
# number; it fails when a build is missing or a run fails.
#
#   bench/compare_builds.sh [ROUNDS]    (5 rounds; CI runs 1)
#
# The builds it needs, from the source folder:
#   cmake --workflow --preset package                      build/package
#   cmake -S . -B build/x86_64-w64-mingw32 \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/x86_64-w64-mingw32.cmake
#   cmake -S . -B build/x86_64-w64-mingw32-mingw-math -DBUILD_TESTING=OFF \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/x86_64-w64-mingw32.cmake \
#     -DTOLVANE_UCRT_MATH=OFF
#   cmake --build DIR for each; optional: cmake --workflow --preset wasm
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-5}
[[ $rounds =~ ^[1-9][0-9]*$ ]] ||
  { echo "usage: compare_builds.sh [ROUNDS], ROUNDS a whole number > 0" >&2; exit 2; }

fail() { echo "compare_builds.sh: $*" >&2; exit 1; }
for tool in taskset valgrind callgrind_annotate python3; do
  command -v "$tool" >/dev/null || fail "$tool is needed and not installed"
done

# The builds: a name, then the command that runs it.
names=(static dynamic windows-ucrt windows-mingw)
declare -A commands=(
  [static]=build/package/static/tolvane
  [dynamic]=build/package/tolvane
  [windows-ucrt]="cmake/wine-run build/x86_64-w64-mingw32/tolvane.exe"
  [windows-mingw]="cmake/wine-run build/x86_64-w64-mingw32-mingw-math/tolvane.exe")
for name in "${names[@]}"; do
  program=${commands[$name]##* }
  [[ -x $program ]] || fail "$program is not built (see the top of this script)"
done
ucrt_math_is() {
  grep -qx "TOLVANE_UCRT_MATH:BOOL=$2" "$1/CMakeCache.txt" ||
    fail "$1 is not built with TOLVANE_UCRT_MATH=$2"
}
ucrt_math_is build/x86_64-w64-mingw32 ON
ucrt_math_is build/x86_64-w64-mingw32-mingw-math OFF
if [[ -f build/wasm/tolvane.js ]]; then
  command -v node >/dev/null || fail "node is needed for build/wasm and not installed"
  names+=(wasm-node)
  commands[wasm-node]="node build/wasm/tolvane.js"
  wasm_note=
else
  wasm_note="wasm-node: skipped, build/wasm/tolvane.js is not built (cmake --workflow --preset wasm)"
fi

# The last processor this script may run on: the one least likely to take
# the system's interrupts.
core=$(python3 -c 'import os; print(max(os.sched_getaffinity(0)))')
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Runs one build once on the core; prints its index, with '*' when the
# program warned of the run (a disturbed machine, a misbehaving clock).
run_once() {
  local name=$1 out=$work/out err=$work/err index
  # shellcheck disable=SC2086 # the command is words by design
  taskset -c "$core" ${commands[$name]} >"$out" 2>"$err" </dev/null ||
    fail "$name: the run failed: $(tr -d '\r' <"$err" | tail -n 1)"
  index=$(grep -ao 'CPU performance index: [0-9.]*' "$out" | tail -n 1 | cut -d' ' -f4)
  [[ -n $index ]] || fail "$name: no index in its output"
  grep -q '^tolvane: warning' "$err" && index+='*'
  echo "$index"
}

echo "machine: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) processors; pinned to $core"
echo "date: $(date -u '+%Y-%m-%d %H:%M UTC'); $rounds round(s), builds: ${names[*]}"
[[ -n $wasm_note ]] && echo "$wasm_note"
for ((round = 0; round < rounds; round++)); do
  line="round $((round + 1)):"
  for ((i = 0; i < ${#names[@]}; i++)); do
    name=${names[(round + i) % ${#names[@]}]}
    index=$(run_once "$name")
    echo "$round $name $index" >>"$work/indices"
    line+=" $name $index"
  done
  echo "$line"
done

echo
python3 - "$work/indices" "${names[@]}" <<'EOF'
import statistics, sys
from collections import defaultdict
path, names = sys.argv[1], sys.argv[2:]
rounds = defaultdict(dict)
disturbed = defaultdict(int)
for line in open(path):
    r, name, index = line.split()
    disturbed[name] += index.endswith('*')
    rounds[int(r)][name] = float(index.rstrip('*'))
print(f"{'build':<14} {'median index':>12} {'ratio to static':>16}  runs  warned")
for name in names:
    indices = [rounds[r][name] for r in rounds]
    ratios = [rounds[r][name] / rounds[r]['static'] for r in rounds]
    print(f"{name:<14} {statistics.median(indices):>12.0f} "
          f"{statistics.median(ratios):>16.3f}  {len(indices):>4}  {disturbed[name]:>6}")
EOF
echo "(ratio: the median over the rounds of each round's index over the static"
echo " program's; 'warned' counts runs that warned, of a disturbed machine or clock)"

# The instructions of one pass: callgrind collects inside the pass only, and
# the passes are the calls of it that the output records.
per_pass() {
  local name=$1 program=$2 out=$work/$1.cg passes total
  taskset -c "$core" valgrind --tool=callgrind --callgrind-out-file="$out" \
    '--toggle-collect=tolvane::pass(*' "$program" >/dev/null 2>"$work/vg" </dev/null ||
    fail "$name: the callgrind run failed: $(tail -n 1 "$work/vg")"
  passes=$(awk '
    /^c?fn=/ { id = $1; sub(/^c?fn=/, "", id); if ($2 != "") names[id] = $2 }
    /^cfn=/ { cfn = id; next }
    /^calls=/ { if (names[cfn] ~ /^tolvane::pass\(/) { sub(/^calls=/, ""); n += $1 } }
    END { print n + 0 }' "$out")
  total=$(sed -n 's/^summary: //p;s/^totals: //p' "$out" | head -n 1)
  ((passes > 0)) || fail "$name: callgrind saw no pass"
  echo "$name: $passes passes, $((total / passes)) instructions a pass; the most of them:"
  callgrind_annotate "$out" 2>/dev/null | sed -n '/file:function/,$p' | sed 1,2d |
    head -n 8 | awk -v p="$passes" '
      { f = $0; sub(/^ *[0-9,]+ +\([^)]*\) +/, "", f); sub(/^[^:]*:/, "", f)
        sub(/ \[.*/, "", f); gsub(/,/, "", $1); printf "  %9.0f  %s\n", $1 / p, f }'
  echo "$total $passes" >"$work/$name.ir"
}
echo
per_pass static build/package/static/tolvane
per_pass dynamic build/package/tolvane
read -r static_ir static_passes <"$work/static.ir"
read -r dynamic_ir dynamic_passes <"$work/dynamic.ir"
python3 -c "print(f'dynamic over static, instructions a pass: {($dynamic_ir / $dynamic_passes) / ($static_ir / $static_passes):.3f}')"
