#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Whether a run under tolvane-runs gives the same index as a run alone: whole
# runs of one program, pinned to one logical CPU with taskset (tolvane-runs
# and its child both), interleaved in pairs, each pair starting with the
# other way than the one before. Prints every pair, the medians of each way
# and the median of the pairs' ratios (under tolvane-runs / alone). It
# reports and never fails on a number; it fails when a run fails.
#
#   bench/runs_overhead.sh [PAIRS] [BUILD] [CPU]
#     (5 pairs, build/release, the last logical CPU this process may use)
#
# The build needs tolvane and tolvane-runs: cmake --workflow --preset test,
# or cmake --preset release && cmake --build --preset release --target
# tolvane tolvane-runs.
set -euo pipefail
cd "$(dirname "$0")/.."
pairs=${1:-5}
build=${2:-build/release}
[[ $pairs =~ ^[1-9][0-9]*$ ]] ||
  { echo "usage: runs_overhead.sh [PAIRS] [BUILD] [CPU], PAIRS a whole number > 0" >&2; exit 2; }
fail() { echo "runs_overhead.sh: $*" >&2; exit 1; }
for tool in taskset python3; do
  command -v "$tool" >/dev/null || fail "$tool is needed and not installed"
done
program=$build/tolvane
runs=$build/tolvane-runs
[[ -x $program && -x $runs ]] || fail "no $program or $runs: build them first"
cpu=${3:-$(python3 -c 'import os; print(max(os.sched_getaffinity(0)))')}
[[ $cpu =~ ^[0-9]+$ ]] || fail "CPU $cpu: not a logical CPU's number"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

alone() {
  local out
  out=$(taskset -c "$cpu" "$program") || fail "a run alone failed"
  [[ $out =~ CPU\ performance\ index:\ ([0-9]+)$ ]] ||
    fail "a run alone printed no index"
  echo "${BASH_REMATCH[1]}"
}
under_runs() {
  taskset -c "$cpu" "$runs" --runs 1 --cpu "$cpu" --program "$program" \
    --export-json "$work/one.json" >/dev/null || fail "a run under tolvane-runs failed"
  python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["runs"][0]["index"])' \
    "$work/one.json"
}

echo "$(date -u '+%Y-%m-%d %H:%M UTC'), commit $(git rev-parse --short HEAD 2>/dev/null || echo unknown), logical CPU $cpu, $pairs pairs"
printf '%-5s %8s %12s %7s\n' pair alone under-runs ratio
results=()
for ((pair = 1; pair <= pairs; pair++)); do
  if ((pair % 2 == 1)); then
    a=$(alone); u=$(under_runs)
  else
    u=$(under_runs); a=$(alone)
  fi
  results+=("$a $u")
  printf '%-5d %8d %12d %7.4f\n' "$pair" "$a" "$u" "$(python3 -c "print($u / $a)")"
done
printf '%s\n' "${results[@]}" | python3 -c '
import statistics, sys
pairs = [tuple(map(int, line.split())) for line in sys.stdin]
alone = statistics.median(a for a, _ in pairs)
under = statistics.median(u for _, u in pairs)
ratio = statistics.median(u / a for a, u in pairs)
print(f"median alone {alone:g}, under tolvane-runs {under:g}, "
      f"median ratio {ratio:.4f}")'
