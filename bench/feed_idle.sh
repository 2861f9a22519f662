#!/usr/bin/env bash
# Idle wake-ups of a feed poller (bench/feed_idle.cpp): one feed on a local
# server (tests/signals/feed_server.py) read every INTERVAL_MS for SECONDS;
# the figure is the poller thread's context switches per reading, the
# request's own waits included. Nothing but the interval wakes it, so the
# figure stays the same whatever the interval.
# Usage: bench/feed_idle.sh [BUILD_DIR]   (default build/dev)
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=lib/report.sh
source bench/lib/report.sh
build=${1:-build/dev}
seconds=${SECONDS_RUN:-20}
interval=${INTERVAL_MS:-1000}
[ -x "$build/bench/feed_idle" ] || { echo "missing $build/bench/feed_idle: build the dev preset first" >&2; exit 1; }
line=$(python3 tests/signals/feed_server.py -- sh -c \
  "exec '$build/bench/feed_idle' \"\$TAVIREL_FEED_HTTP/etag.xml\" $seconds $interval")
figure=$(sed -n 's/.*switches_per_reading=\([0-9.]*\).*/\1/p' <<<"$line")
[ -n "$figure" ] || { echo "feed_idle gave no figure: $line" >&2; exit 1; }
bench_row "feed poller: context switches per reading (every ${interval} ms, 304 answers)" "$figure" "" - - -
