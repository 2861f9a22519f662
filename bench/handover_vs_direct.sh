#!/usr/bin/env bash
# `lampctl red on` handed to the running tray program against
# `lampctl --direct red on`, each a whole process, on the same emulated lamp
# and a private session bus, run in turn pair by pair (bench/lib/paired_runs.py).
# Through the tray, lampctl skips the HID stack and hands the command over the
# tray's run socket (handover/run_socket.h); the tray keeps its list of
# interfaces between commands and still opens the lamp afresh for each. The
# target is a ratio of at most 1.0: the tray's search is cheaper than a fresh
# process's (at most 1.10 while it was not).
# Usage: bench/handover_vs_direct.sh [BUILD_DIR]   (default build/dev); RUNS=300 pairs
#   after WARMUP=20 not counted
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=lib/report.sh
source bench/lib/report.sh
build=${1:-build/dev}
for f in cli/lampctl qt/tavirel tests/umockdev/with_emulated_lamp; do
  [ -x "$build/$f" ] || { echo "missing $build/$f: build the dev preset first" >&2; exit 1; }
done
if [ "${HANDOVER_BENCH_INSIDE:-}" != 1 ]; then
  export TMPDIR=/tmp  # umockdev's socket paths must stay short
  # The tray's lock lives here, where lampctl looks for it, as on a desktop.
  XDG_RUNTIME_DIR=$(mktemp -d)
  export XDG_RUNTIME_DIR
  # One emulated lamp for the tray and for lampctl --direct; the tray and
  # the timing both run under it.
  HANDOVER_BENCH_INSIDE=1 exec dbus-run-session --config-file=tests/qt/session-bus.conf -- \
    "$build/tests/umockdev/with_emulated_lamp" -- "$0" "$@"
fi

QT_QPA_PLATFORM=offscreen "$build/qt/tavirel" 2>/dev/null &
tray=$!
trap 'kill $tray; wait $tray 2>/dev/null; rm -rf "$XDG_RUNTIME_DIR"' EXIT
for _ in $(seq 200); do
  busctl --user status example.varnor.Tavirel1 >/dev/null 2>&1 && break
  sleep 0.05
done
read -r through direct through_cpu direct_cpu < <(
  python3 bench/lib/paired_runs.py --runs "${RUNS:-300}" --warmup "${WARMUP:-20}" \
    "$build/cli/lampctl red on" "$build/cli/lampctl --direct red on")
bench_row "lampctl red on through the tray (median, wall)" "$through" ms "lampctl --direct" "$direct" "ratio <= 1.0"
bench_row "lampctl red on through the tray (median, processor)" "$through_cpu" ms "lampctl --direct" "$direct_cpu" -
