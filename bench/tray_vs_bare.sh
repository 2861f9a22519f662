#!/usr/bin/env bash
# tavirel against a bare Qt 6 tray program on the same X server and XEmbed
# tray (Xvfb + trayer, no session bus):
#   start-up   from exec to the icon docked in the tray, median of RUNS starts
#              of each, the two programs in turn
#   idle       context switches of all threads over IDLE_SECONDS (60) once docked
#              (every wake-up is one), both programs side by side
#   memory     resident set once docked
# tavirel runs on the real hidapi with no lamp present (as at a login without
# the lamp plugged in): its start-up probe enumerates and finds nothing. It
# runs with no signals configured, and beside that (start-up in the same
# turns, memory once docked) with a feed (served on 127.0.0.1) and a webhook
# in signals.toml: what the signals part costs.
# Usage: bench/tray_vs_bare.sh [BUILD_DIR]   (default build/dev)
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=lib/report.sh
source bench/lib/report.sh
build=${1:-build/dev}
runs=${RUNS:-15}
idle_seconds=${IDLE_SECONDS:-60}
tavirel=$build/qt/tavirel
bare=$build/bench/bare_tray
for f in "$tavirel" "$bare"; do
    [ -x "$f" ] || { echo "missing $f: build the dev preset first" >&2; exit 1; }
done

# shellcheck source=lib/scratch.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib/scratch.sh"

unset DBUS_SESSION_BUS_ADDRESS QT_QPA_PLATFORM
export XDG_RUNTIME_DIR="$work/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
# No signals.toml for the plain runs, whatever this user has.
export XDG_CONFIG_HOME="$work/plain"

# The signals runs' configuration: a feed on a local server, and the webhook.
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
mkdir -p "$work/feed" "$work/signals/tavirel"
printf '<Projects><Project name="api" activity="Sleeping" lastBuildStatus="Success"/></Projects>\n' \
    >"$work/feed/cc.xml"
feed_port=$(free_port)
python3 -m http.server --bind 127.0.0.1 --directory "$work/feed" "$feed_port" >/dev/null 2>&1 &
pids+=($!)
until curl -sf -o /dev/null "http://127.0.0.1:$feed_port/cc.xml"; do sleep 0.05; done
printf 'bench-token-0123456789abcdef\n' >"$work/signals/tavirel/webhook.token"
chmod 600 "$work/signals/tavirel/webhook.token"
cat >"$work/signals/tavirel/signals.toml" <<TOML
[webhook]
listen = "127.0.0.1:$(free_port)"

[[feed]]
name = "ci"
url = "http://127.0.0.1:$feed_port/cc.xml"
interval = "60s"
TOML
with_signals=(env XDG_CONFIG_HOME="$work/signals" "$tavirel")
Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
until [ -s "$work/display" ]; do sleep 0.01; done
export DISPLAY=":$(cat "$work/display")"
trayer --edge top --align right --widthtype pixel --width 120 --height 24 --SetDockType false >/dev/null 2>&1 &
pids+=($!)
until xdotool search --class trayer >/dev/null 2>&1; do sleep 0.01; done

# True once a visible window of the process sits in the tray (not at the root).
docked() {
    local window parent
    for window in $(xdotool search --onlyvisible --pid "$1" 2>/dev/null); do
        parent=$(xwininfo -tree -id "$window" 2>/dev/null | awk '/Parent window id/{print $4}')
        [ -n "$parent" ] && [ "$((parent))" != "$(xwininfo -root | awk '/Window id/{print $4}' | xargs printf '%d')" ] &&
            return 0
    done
    return 1
}

# Milliseconds from exec to docked, of the command given.
startup_ms() {
    local start pid
    start=$(date +%s%N)
    "$@" 2>/dev/null &
    pid=$!
    until docked "$pid"; do sleep 0.002; done
    echo $((($(date +%s%N) - start) / 1000000))
    kill "$pid"
    wait "$pid" 2>/dev/null || true
}
median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

switches() {
    cat /proc/"$1"/task/*/status | awk '/ctxt_switches/ {n += $2} END {print n}'
}
rss_kib() { awk '/VmRSS/ {print $2}' /proc/"$1"/status; }

# The two in turn, so that load coming and going on a shared machine falls on
# both alike.
for ((i = 0; i < runs; i++)); do
    startup_ms "$tavirel" >>"$work/tavirel-starts"
    startup_ms "$bare" >>"$work/bare-starts"
    startup_ms "${with_signals[@]}" >>"$work/signals-starts"
done
tavirel_start=$(median <"$work/tavirel-starts")
bare_start=$(median <"$work/bare-starts")
signals_start=$(median <"$work/signals-starts")
bench_row "tavirel start-up to docked in trayer, no signals configured (median of $runs)" "$tavirel_start" ms \
    "bare Qt 6 tray" "$bare_start" "ratio <= 1.10"
bench_row "tavirel start-up to docked in trayer, a feed and a webhook in signals.toml (median of $runs)" "$signals_start" ms \
    "bare Qt 6 tray" "$bare_start" -

"$tavirel" 2>/dev/null &
tavirel_pid=$!
pids+=("$tavirel_pid")
"$bare" 2>/dev/null &
bare_pid=$!
pids+=("$bare_pid")
until docked "$tavirel_pid" && docked "$bare_pid"; do sleep 0.01; done
# Let the first paint and the tray's embedding settle before counting.
# SETTLE_SECONDS=35 starts counting after the one single-shot 30 s timer Qt
# arms at start-up in every program (the bare one too).
settle=${SETTLE_SECONDS:-2}
sleep "$settle"
t0=$(switches "$tavirel_pid") b0=$(switches "$bare_pid")
sleep "$idle_seconds"
t1=$(switches "$tavirel_pid") b1=$(switches "$bare_pid")
tavirel_rss=$(rss_kib "$tavirel_pid")
bare_rss=$(rss_kib "$bare_pid")
bench_row "tavirel wake-ups over $idle_seconds s idle, from $settle s after docking" "$((t1 - t0))" "" \
    "bare Qt 6 tray" "$((b1 - b0))" "= 0"
bench_row "tavirel resident memory once docked, no signals configured" "$tavirel_rss" KiB "bare Qt 6 tray" "$bare_rss" \
    "ratio <= 1.15"

# The same with the signals: once docked and the feed read.
kill "$tavirel_pid"
wait "$tavirel_pid" 2>/dev/null || true
"${with_signals[@]}" 2>/dev/null &
signals_pid=$!
pids+=("$signals_pid")
until docked "$signals_pid"; do sleep 0.01; done
sleep "$settle"
bench_row "tavirel resident memory once docked, a feed and a webhook in signals.toml" "$(rss_kib "$signals_pid")" KiB \
    "bare Qt 6 tray" "$bare_rss" -
