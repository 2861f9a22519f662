#!/usr/bin/env bash
# A host-timed blink's phases on an emulated blink(1), sent by the lamp
# service at its HostTiming's times, against the emulated kernel's time stamps
# of each report: how late the median phase is against the blink's own
# schedule (target: at most 10 ms). Usage: bench/host_blink.sh [BUILD_DIR]
#   (default build/dev); PHASES=41 (20 s of blinking).
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=lib/report.sh
source bench/lib/report.sh
build=${1:-build/dev}
program=$build/bench/host_blink_timing
[ -x "$program" ] || { echo "missing $program: build the dev preset first" >&2; exit 1; }
export TMPDIR=/tmp  # umockdev's socket paths must stay short
read -r phases median worst < <("$program" "${PHASES:-41}")
echo "$phases phases; lateness median $median ms, worst $worst ms"
bench_row "host-timed blink phase lateness (median, $phases phases)" "$median" ms - - "<= 10"
