#!/usr/bin/env bash
# `lampctl red on` as a whole process against an emulated lamp, next to the
# minimal hidapi program that sends the same reports, in one hyperfine run.
# Usage: bench/lampctl_vs_floor.sh [BUILD_DIR]   (default build/dev)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/dev}
for f in cli/lampctl bench/hidapi_floor tests/umockdev/with_emulated_lamp; do
  [ -x "$build/$f" ] || { echo "missing $build/$f: build the dev preset first" >&2; exit 1; }
done
csv=$(mktemp /tmp/lampctl-bench.XXXXXX)
trap 'rm -f "$csv"' EXIT
export TMPDIR=/tmp  # umockdev's socket paths must stay short
"$build/tests/umockdev/with_emulated_lamp" -- \
  hyperfine -N --warmup 20 --runs "${RUNS:-300}" --export-csv "$csv" \
    -n "lampctl red on" "$build/cli/lampctl red on" \
    -n "hidapi floor" "$build/bench/hidapi_floor"
# CSV columns: command,mean,stddev,median,user,system,min,max (seconds).
awk -F, 'NR > 1 { mean[$1] = $2; median[$1] = $4 }
  END {
    printf "lampctl red on: mean %.2f ms, median %.2f ms\n", mean["lampctl red on"] * 1e3, median["lampctl red on"] * 1e3
    printf "hidapi floor:   mean %.2f ms, median %.2f ms\n", mean["hidapi floor"] * 1e3, median["hidapi floor"] * 1e3
    printf "ratio (median): %.3f  (target <= 1.2)\n", median["lampctl red on"] / median["hidapi floor"]
  }' "$csv"
