#!/usr/bin/env bash
# The core's own cost of one whole lamp command (bench/command_bench.cpp, on
# the simulated bus, so no HID time in it), with the lamp behind 0, 16 and 256
# other interfaces: the median of 5 repetitions, processor time.
# REPETITIONS and MIN_TIME (seconds a run lasts at least) change how long.
# Usage: bench/command_bench.sh [BUILD_DIR]   (default build/dev)
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=lib/report.sh
source bench/lib/report.sh
build=${1:-build/dev}
[ -x "$build/bench/command_bench" ] || { echo "missing $build/bench/command_bench: build the dev preset first" >&2; exit 1; }
csv=$("$build/bench/command_bench" --benchmark_format=csv --benchmark_repetitions="${REPETITIONS:-5}" \
  ${MIN_TIME:+--benchmark_min_time=$MIN_TIME} \
  --benchmark_report_aggregates_only=true --benchmark_time_unit=us 2>/dev/null)
# CSV columns: name,iterations,real_time,cpu_time,time_unit,...
for others in 0 16 256; do
  cpu=$(awk -F, -v name="\"wholeCommand/$others""_median\"" '$1 == name { print $4 }' <<<"$csv")
  [ -n "$cpu" ] || { echo "command_bench gave no median for $others other interfaces" >&2; exit 1; }
  target=-
  [ "$others" = 256 ] && target="<= 25"
  bench_row "core: one command on the simulated bus, lamp behind $others other interfaces" "$cpu" us - - "$target"
done
