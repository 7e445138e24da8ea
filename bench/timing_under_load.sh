#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# How the tests that measure time fare on a busy machine: runs the tests
# labelled `timing` of a build N times on two cores that stress-ng keeps
# busy with two workers, and prints each run's result and the tests that
# failed. For a cross build the tests run through its emulator (Wine, qemu)
# as CTest runs them.
#   bench/timing_under_load.sh build/release 10,11 20
set -euo pipefail
build=$1 cores=${2:-0,1} runs=${3:-20}
taskset -c "$cores" stress-ng --cpu 2 --quiet &
stress=$!
trap 'kill "$stress" 2>/dev/null || true' EXIT
passed=0
for run in $(seq 1 "$runs"); do
  log=$(mktemp)
  if taskset -c "$cores" ctest --test-dir "$build" -L timing --parallel 2 \
      --output-on-failure >"$log" 2>&1; then
    passed=$((passed + 1))
    echo "run $run: passed"
  else
    echo "run $run: failed: $(grep -E '^\s+[0-9]+ - ' "$log" | awk '{print $3}' | tr '\n' ' ')"
  fi
  rm -f "$log"
done
echo "$passed of $runs runs passed beside stress-ng --cpu 2 on cores $cores"
