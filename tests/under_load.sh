#!/usr/bin/env bash
# With every core busy, the tick count still keeps time: the timed phase in
# ticks matches the steady clock's measure of it to within one tick, and the
# program completes with a sane index and status 0.
set -euo pipefail
index_accuracy=$1
program=$2

stress-ng --cpu "$(nproc)" --timeout 120s --quiet &
stress=$!
trap 'kill "$stress" 2>/dev/null || true; wait "$stress" 2>/dev/null || true' EXIT
sleep 1

line=$("$index_accuracy")
echo "$line"
ticks=$(sed -E 's/.* passes, ([0-9]+) ticks, [0-9.]+ s \(([0-9.]+) ticks\);.*/\1/' <<<"$line")
steady=$(sed -E 's/.* passes, ([0-9]+) ticks, [0-9.]+ s \(([0-9.]+) ticks\);.*/\2/' <<<"$line")
awk -v t="$ticks" -v s="$steady" 'BEGIN {
  d = t - s; if (d < 0) d = -d
  printf "ticks %d, steady clock %.3f ticks, apart %.3f\n", t, s, d
  exit (d <= 1 && t > 0) ? 0 : 1 }'

report=$("$program" | tr '\r' '\n' | tail -n 1)
echo "$report"
[[ $report =~ ^CPU\ performance\ index:\ [1-9][0-9]*$ ]]
