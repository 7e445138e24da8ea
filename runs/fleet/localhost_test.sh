#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The fleet playbook against this machine alone, with a local connection
# (no other host, no SSH): it unpacks the static tarball in TARBALLS, runs a
# series of one whole run, and fetches its JSON, which must be a valid
# series that `table` reads.
#   runs/fleet/localhost_test.sh TARBALLS SCHEMA TOLVANE_RUNS
set -euo pipefail
(($# == 3)) ||
  { echo "usage: localhost_test.sh TARBALLS SCHEMA TOLVANE_RUNS" >&2; exit 2; }
tarballs=$(realpath "$1")
schema=$(realpath "$2")
tolvane_runs=$(realpath "$3")
cd "$(dirname "$0")"
results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT
ansible-playbook -i localhost, -c local series.yml \
  -e tarballs="$tarballs" -e results="$results" -e runs=1
series=$results/localhost.json
python3 - "$series" "$schema" <<'PY'
import json, sys, jsonschema
series = json.load(open(sys.argv[1]))
jsonschema.validate(series, json.load(open(sys.argv[2])))
assert series["program"]["build"] == "static", series["program"]
assert series["complete"] and series["runs"][0]["index"] > 0, series["runs"]
PY
"$tolvane_runs" table "$series"
echo "the playbook ran a series on localhost and fetched it"
