#!/usr/bin/env bash
# The local webhook's own cost (bench/webhook_bench.cpp): a PUT from libcurl
# on a kept connection to the host's call, and the whole round trip; the
# median of 10 repetitions, wall-clock time.
# REPETITIONS and MIN_TIME (seconds a run lasts at least) change how long.
# Usage: bench/webhook_bench.sh [BUILD_DIR]   (default build/dev)
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=lib/report.sh
source bench/lib/report.sh
build=${1:-build/dev}
[ -x "$build/bench/webhook_bench" ] || { echo "missing $build/bench/webhook_bench: build the dev preset first" >&2; exit 1; }
csv=$(TMPDIR=/tmp "$build/bench/webhook_bench" --benchmark_format=csv --benchmark_repetitions="${REPETITIONS:-10}" \
  ${MIN_TIME:+--benchmark_min_time=$MIN_TIME} \
  --benchmark_report_aggregates_only=true --benchmark_time_unit=us 2>/dev/null)
# CSV columns: name,iterations,real_time,cpu_time,time_unit,...
median() {
  awk -F, -v name="\"$1_median\"" '$1 == name { print $3 }' <<<"$csv"
}
to_host=$(median "requestToHostCall/manual_time")
round_trip=$(median "requestRoundTrip/real_time")
[ -n "$to_host" ] && [ -n "$round_trip" ] || { echo "webhook_bench gave no medians" >&2; exit 1; }
bench_row "webhook: PUT /signals/NAME to the host's call (libcurl, kept connection)" "$to_host" us - - -
bench_row "webhook: PUT /signals/NAME round trip, answer read" "$round_trip" us - - -
