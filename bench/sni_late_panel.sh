#!/usr/bin/env bash
# How soon the icon reaches a StatusNotifierItem panel that starts after
# tavirel (the usual order at login), on a private session bus and Xvfb with
# the watcher already up. tavirel starts on XEmbed with no tray, hears the host
# register and restarts itself in place. Per run, from dbus-monitor's
# timestamps:
#   host start      the panel process started -> the item registered
#   host registered the host registered with the watcher -> the item registered
# The first includes the panel's own start-up (about 0.5 s for this host).
# tavirel runs on the real hidapi with no lamp present.
# Usage: bench/sni_late_panel.sh [BUILD_DIR]   (default build/dev); RUNS=10
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=lib/report.sh
source bench/lib/report.sh
build=${1:-build/dev}
tavirel=$build/qt/tavirel
[ -x "$tavirel" ] || { echo "missing $tavirel: build the dev preset first" >&2; exit 1; }

if [ -z "${SNI_BENCH_PRIVATE_BUS:-}" ]; then
    SNI_BENCH_PRIVATE_BUS=1 exec dbus-run-session --config-file=tests/qt/session-bus.conf -- "$0" "$@" \
        2> >(grep -v -e 'Failed to set fd limit' -e 'onitor' >&2)
fi

runs=${RUNS:-10}
# shellcheck source=lib/scratch.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib/scratch.sh"

unset QT_QPA_PLATFORM
export NO_AT_BRIDGE=1
export XDG_RUNTIME_DIR="$work/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
until [ -s "$work/display" ]; do sleep 0.01; done
export DISPLAY=":$(cat "$work/display")"
status-notifier-watcher >/dev/null 2>&1 &
pids+=($!)
until gdbus introspect --session -d org.kde.StatusNotifierWatcher -o /StatusNotifierWatcher >/dev/null 2>&1; do
    sleep 0.01
done
dbus-monitor --session "type='signal',interface='org.kde.StatusNotifierWatcher'" >"$work/signals" 2>/dev/null &
pids+=($!)
sleep 0.2

# Seconds (with fraction) of the n-th signal of that name.
signal_time() { grep "member=$1\$" "$work/signals" | sed -n "$2p" | sed 's/.*time=\([0-9.]*\) .*/\1/'; }
count() { grep -c "member=$1\$" "$work/signals" || true; }

for ((i = 1; i <= runs; i++)); do
    "$tavirel" 2>"$work/stderr" &
    program=$!
    until grep -q "no system tray" "$work/stderr"; do sleep 0.01; done
    start=$(date +%s.%N)
    gtk-sni-tray-standalone --top --end --size 24 >/dev/null 2>&1 &
    host=$!
    until (($(count StatusNotifierItemRegistered) >= i)); do sleep 0.01; done
    echo "$start $(signal_time StatusNotifierHostRegistered "$i") $(signal_time StatusNotifierItemRegistered "$i")" >>"$work/times"
    kill "$program" "$host"
    wait "$program" "$host" 2>/dev/null || true
done

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
from_start=$(awk '{ printf "%d\n", ($3 - $1) * 1000 }' "$work/times" | median)
from_host=$(awk '{ printf "%d\n", ($3 - $2) * 1000 }' "$work/times" | median)
worst=$(awk '{ printf "%d\n", ($3 - $1) * 1000 }' "$work/times" | sort -n | tail -1)
bench_row "icon on an SNI panel started after tavirel: host registered -> item (median of $runs)" "$from_host" ms - - -
bench_row "icon on an SNI panel started after tavirel: host start -> item (median of $runs, worst $worst ms)" \
    "$from_start" ms - - -
