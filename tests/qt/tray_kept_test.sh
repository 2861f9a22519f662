#!/usr/bin/env bash
# The tray keeps the signals set over D-Bus across a stop and a start: the
# installed program on the real hidapi and an emulated lamp (umockdev), on a
# private session bus. A signal with and without an end comes back (the lamp
# shows the holder again, the Signals property lists both with the time
# left); one whose end passed while the tray was down does not.
#
# Usage: tray_kept_test.sh WITH_EMULATED_LAMP TAVIREL
set -uo pipefail

. "$(dirname "$0")/offscreen_tray_lib.sh"
with_emulated_lamp=$1
tavirel=$2
command -v gdbus >/dev/null || { echo "gdbus is missing"; exit 77; }

kept=$XDG_STATE_HOME/tavirel/tavirel.state
report_log=$work/reports

tray_up() { gdbus introspect --session -d example.varnor.Tavirel1 -o /example/varnor/Tavirel1 >/dev/null 2>&1; }
start() {  # a run of its own on a fresh emulated lamp, its log in $work/stderr.N
    : >"$report_log"
    runs=$((${runs:-0} + 1))
    TMPDIR=/tmp "$with_emulated_lamp" --report-log "$report_log" -- "$tavirel" 2>"$work/stderr.$runs" &
    pid=$!
    wait_for 10 tray_up
}
stop() {
    kill -TERM "$(ps -o pid= --ppid "$pid" | tr -d ' ')"
    wait "$pid"
    pid=
}
set_signal() {  # NAME WORDS PRIORITY FOR
    gdbus call --session -d example.varnor.Tavirel1 -o /example/varnor/Tavirel1 \
        -m example.varnor.Tavirel1.SetSignal "$1" "$2" "$3" "$4" >/dev/null
}
signals() {
    gdbus call --session -d example.varnor.Tavirel1 -o /example/varnor/Tavirel1 \
        -m org.freedesktop.DBus.Properties.Get example.varnor.Tavirel1 Signals
}
reports() { cut -d' ' -f1-4 "$report_log" | paste -sd '|'; }
reports_are() { [ "$(reports)" = "$1" ]; }
green_blink="101 20 7 0|102 12 0 7|102 12 1 0|102 20 0 1"

check "the first run is on the bus" start
check "SetSignal with no end" set_signal busy "red on" 50 ""
check "SetSignal for 30s" set_signal lunch "green blink" 60 30s
check "SetSignal for 4s above them" set_signal brief "yellow blink" 70 4s
check "  ... all three kept in \$XDG_STATE_HOME/tavirel/tavirel.state" test "$(grep -c '^signal ' "$kept")" = 3
stop
check "stopped: the file still holds them" test "$(grep -c '^signal ' "$kept")" = 3
sleep 4.2  # past the brief one's end, while the tray is down

check "the second run is on the bus" start
check "  ... the lamp shows the kept holder again (green blink)" wait_for 5 reports_are "$green_blink"
listed=$(signals)
check "  ... Signals lists both, the one for 30s with its time left; not the one whose end passed" \
    test "$(sed -E "s/60, int64 [12][0-9]\)/60, int64 NN)/" <<<"$listed")" = "(<[('lunch', 'green blink', 60, int64 NN), ('busy', 'red on', 50, -1)]>,)"
check "  ... said in one line" grep -q "tavirel: restored 2 kept signals from" "$work/stderr.2"
stop
if ((failed > 0)); then cat "$work"/stderr.*; echo "$listed"; fi
finish_checks
