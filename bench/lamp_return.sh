#!/usr/bin/env bash
# A lamp pulled out and plugged back in as the next hidraw node, with the real
# tavireld, then the real tavirel-mqtt, holding a signal on an emulated lamp
# (bench/lib/lamp_return.py): from the moment it is plugged back in to its
# first report. Median.
# Usage: bench/lamp_return.sh [BUILD_DIR]   (default build/dev); SAMPLES=10
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=lib/report.sh
source bench/lib/report.sh
build=${1:-build/dev}
for f in daemon/tavireld mqtt/tavirel-mqtt tests/umockdev/with_emulated_lamp; do
  [ -x "$build/$f" ] || { echo "missing $build/$f: build the dev preset first" >&2; exit 1; }
done
samples=${SAMPLES:-10}
for program in tavireld tavirel-mqtt; do
  median=$(python3 bench/lib/lamp_return.py "$build" "$samples" "$program")
  [ -n "$median" ] || { echo "lamp_return.py gave no figure for $program" >&2; exit 1; }
  bench_row "lamp plugged back in to its signal shown again, $program (median of $samples)" "$median" ms - - \
    "<= 1000"
done
