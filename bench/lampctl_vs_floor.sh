#!/usr/bin/env bash
# `lampctl red on` as a whole process against an emulated lamp, next to the
# minimal hidapi program that sends the same reports, run in turn pair by pair
# (bench/lib/paired_runs.py):
#   no session bus     as from a cron job or a build server
#   session bus, no tray  a desktop session (a session bus, XDG_RUNTIME_DIR)
#                      where the tray program is not running: lampctl learns
#                      that from the tray's lock and leaves the bus alone
# target for both: the ratio of the medians at most 1.10 and 1.05
# Usage: bench/lampctl_vs_floor.sh [BUILD_DIR]   (default build/dev); RUNS=300 pairs
#   after WARMUP=20 not counted
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=lib/report.sh
source bench/lib/report.sh
build=${1:-build/dev}
for f in cli/lampctl bench/hidapi_floor tests/umockdev/with_emulated_lamp; do
  [ -x "$build/$f" ] || { echo "missing $build/$f: build the dev preset first" >&2; exit 1; }
done
export TMPDIR=/tmp  # umockdev's socket paths must stay short
unset DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR

# Prints: lampctl's and the floor's median wall, then processor, milliseconds.
paired() {
  "$@" "$build/tests/umockdev/with_emulated_lamp" -- \
    python3 bench/lib/paired_runs.py --runs "${RUNS:-300}" --warmup "${WARMUP:-20}" "$build/cli/lampctl red on" "$build/bench/hidapi_floor"
}

read -r lampctl floor lampctl_cpu floor_cpu < <(paired)
bench_row "lampctl red on, no session bus (median, wall)" "$lampctl" ms "hidapi floor" "$floor" "ratio <= 1.10"
bench_row "lampctl red on, no session bus (median, processor)" "$lampctl_cpu" ms "hidapi floor" "$floor_cpu" -

runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
read -r lampctl floor lampctl_cpu floor_cpu < <(XDG_RUNTIME_DIR=$runtime paired \
  dbus-run-session --config-file=tests/qt/session-bus.conf --)
bench_row "lampctl red on, session bus, no tray (median, wall)" "$lampctl" ms "hidapi floor" "$floor" "ratio <= 1.05"
bench_row "lampctl red on, session bus, no tray (median, processor)" "$lampctl_cpu" ms "hidapi floor" "$floor_cpu" -
