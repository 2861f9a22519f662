#!/usr/bin/env bash
# `lampctl red on` handed to the running tray program against
# `lampctl --direct red on`, each a whole process, on the same emulated lamp
# and a private session bus, in one hyperfine run. Through the tray, lampctl
# skips the HID enumeration (the tray still does it); the target is a ratio
# of at most 1.05.
# Usage: bench/handover_vs_direct.sh [BUILD_DIR]   (default build/dev)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/dev}
for f in cli/lampctl qt/tavirel tests/umockdev/with_emulated_lamp; do
  [ -x "$build/$f" ] || { echo "missing $build/$f: build the dev preset first" >&2; exit 1; }
done
if [ "${HANDOVER_BENCH_INSIDE:-}" != 1 ]; then
  export TMPDIR=/tmp  # umockdev's socket paths must stay short
  # One emulated lamp for the tray and for lampctl --direct; the tray and
  # hyperfine both run under it.
  HANDOVER_BENCH_INSIDE=1 exec dbus-run-session --config-file=tests/qt/session-bus.conf -- \
    "$build/tests/umockdev/with_emulated_lamp" -- "$0" "$@"
fi

csv=$(mktemp /tmp/handover-bench.XXXXXX)
QT_QPA_PLATFORM=offscreen "$build/qt/tavirel" 2>/dev/null &
tray=$!
trap 'kill $tray; wait $tray 2>/dev/null; rm -f "$csv"' EXIT
for _ in $(seq 200); do
  busctl --user status example.varnor.Tavirel1 >/dev/null 2>&1 && break
  sleep 0.05
done
hyperfine -N --warmup 20 --runs "${RUNS:-300}" --export-csv "$csv" \
  -n "through the tray" "$build/cli/lampctl red on" \
  -n "direct" "$build/cli/lampctl --direct red on" >&2
# CSV columns: command,mean,stddev,median,user,system,min,max (seconds).
awk -F, 'NR > 1 { mean[$1] = $2; median[$1] = $4 }
  END {
    printf "through the tray: mean %.2f ms, median %.2f ms\n", mean["through the tray"] * 1e3, median["through the tray"] * 1e3
    printf "direct:           mean %.2f ms, median %.2f ms\n", mean["direct"] * 1e3, median["direct"] * 1e3
    printf "ratio (median): %.3f  (target <= 1.05)\n", median["through the tray"] / median["direct"]
  }' "$csv"
