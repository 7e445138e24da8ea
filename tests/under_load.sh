#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# With every core busy, the tick count still keeps time: the timed phase in
# ticks matches the steady clock's measure of it to within one tick, and the
# program completes with a sane index and status 0. Without stress-ng the
# test cannot make its load, and says it is skipped (status 77); a load that
# does not start is a failure.
set -euo pipefail
stress_ng=$1
index_accuracy=$2
program=$3

if [[ ! -x $stress_ng ]]; then
  echo "skipped: needs stress-ng, which was not found (apt-get install stress-ng)"
  exit 77
fi
"$stress_ng" --cpu "$(nproc)" --timeout 120s --quiet &
stress=$!
trap 'kill "$stress" 2>/dev/null || true; wait "$stress" 2>/dev/null || true' EXIT
still_loaded() {
  if ! kill -0 "$stress" 2>/dev/null; then
    wait "$stress" && status=0 || status=$?
    echo "stress-ng did not keep the cores busy: it ended with status $status"
    exit 1
  fi
}
sleep 1
still_loaded

line=$("$index_accuracy")
still_loaded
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
