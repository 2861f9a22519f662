#!/usr/bin/env bash
# Signals to the lamp with the real tavireld on an emulated lamp
# (bench/lib/signals_latency.py): a cctray feed's change to the first report
# (from the change, and from the server's first answer with it), a webhook
# PUT to the first report against `lampctl --direct` from exec to its first
# report, and tavireld's idle wake-ups with one feed configured. Medians.
# Usage: bench/signals_latency.sh [BUILD_DIR]   (default build/dev); SAMPLES=6 feed changes
#   (five times as many webhook and lampctl pairs), IDLE_SECONDS=20
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=lib/report.sh
source bench/lib/report.sh
build=${1:-build/dev}
for f in daemon/tavireld cli/lampctl tests/umockdev/with_emulated_lamp; do
  [ -x "$build/$f" ] || { echo "missing $build/$f: build the dev preset first" >&2; exit 1; }
done
reports=$(mktemp)
trap 'rm -f "$reports"' EXIT
figures=$(TMPDIR=/tmp DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus \
  "$build/tests/umockdev/with_emulated_lamp" --report-log "$reports" -- \
  python3 bench/lib/signals_latency.py "$build" "$reports" "${SAMPLES:-6}" "${IDLE_SECONDS:-20}")
read -r feed_change feed_answer webhook direct idle_per_s idle_per_reading interval <<<"$figures" || true
[ -n "${interval:-}" ] || { echo "signals_latency.py gave no figures: $figures" >&2; exit 1; }
bench_row "feed change to the first report (read every ${interval} s; median)" "$feed_change" ms - - -
bench_row "feed's first answer with the change to the first report (median)" "$feed_answer" ms - - -
bench_row "webhook PUT to the first report, tavireld (median)" "$webhook" ms "lampctl --direct, exec to first report" \
  "$direct" -
bench_row "tavireld idle with one feed: context switches per second (every ${interval} s)" "$idle_per_s" "" - - -
bench_row "tavireld idle with one feed: context switches per reading" "$idle_per_reading" "" - - -
