#!/usr/bin/env bash
# `lampctl --all red on` as a whole process against eight emulated lamps,
# next to the minimal hidapi program that enumerates once and opens, reads
# and writes the same eight lamps (bench/hidapi_floor --all), run in turn
# pair by pair (bench/lib/paired_runs.py), with no session bus (lampctl
# drives chosen lamps itself either way).
# target: the ratio of the medians at most 1.10
# Usage: bench/lampctl_all_vs_floor.sh [BUILD_DIR]   (default build/dev); RUNS=300 pairs, LAMPS=8
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=lib/report.sh
source bench/lib/report.sh
build=${1:-build/dev}
lamps=${LAMPS:-8}
for f in cli/lampctl bench/hidapi_floor tests/umockdev/with_emulated_lamp; do
  [ -x "$build/$f" ] || { echo "missing $build/$f: build the dev preset first" >&2; exit 1; }
done
export TMPDIR=/tmp  # umockdev's socket paths must stay short
unset DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR

read -r lampctl floor lampctl_cpu floor_cpu < <(
  "$build/tests/umockdev/with_emulated_lamp" --lamps "$lamps" -- \
    python3 bench/lib/paired_runs.py --runs "${RUNS:-300}" --warmup "${WARMUP:-20}" \
    "$build/cli/lampctl --all red on" "$build/bench/hidapi_floor --all")
bench_row "lampctl --all red on, $lamps lamps (median, wall)" "$lampctl" ms "hidapi floor, $lamps lamps" "$floor" \
  "ratio <= 1.10"
bench_row "lampctl --all red on, $lamps lamps (median, processor)" "$lampctl_cpu" ms "hidapi floor, $lamps lamps" \
  "$floor_cpu" -
