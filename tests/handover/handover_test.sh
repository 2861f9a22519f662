#!/usr/bin/env bash
# The hand-over on Linux, with the real programs: the tray program (real
# hidapi, a lamp emulated by umockdev) owns the lamp on a private session bus,
# and lampctl hands it each command. Every report the lamp accepts goes to a
# log as "id command low high length"; the expected lines are written out.
# The picture is read twice: from the Indicator property, and from the icon
# docked in a real XEmbed tray (trayer under Xvfb; with no StatusNotifier
# watcher on this bus, Qt docks there).
#
# Usage: handover_test.sh WITH_EMULATED_LAMP TAVIREL LAMPCTL
set -uo pipefail

emulator=$1 tavirel=$2 lampctl=$3
bus_name=example.varnor.Tavirel1 object=/example/varnor/Tavirel1  # not "name": check() has a local of that name

if [ "${HANDOVER_TEST_INSIDE:-}" != 1 ]; then
    # A bus of our own, with no services to activate: nothing of the
    # desktop this runs on (a real tray, a StatusNotifier watcher) can answer.
    HANDOVER_TEST_INSIDE=1 timeout 100 dbus-run-session \
        --config-file="$(dirname "$0")/../qt/session-bus.conf" -- "$0" "$@"
    exit $?
fi

# shellcheck source=../checks.sh
. "$(dirname "$0")/../checks.sh"
# shellcheck source=../qt/tray_screen.sh
. "$(dirname "$0")/../qt/tray_screen.sh"
pictures="$(cd "$(dirname "$0")/../../res/icons/png" && pwd)"

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT

docked_count() { docked_icons | wc -l; }
one_icon_docked() { icon=$(docked_icons) && [ "$(docked_count)" -eq 1 ]; }
picture() { docked_picture; }
picture_is() { [ "$(picture)" = "$1" ]; }

unset QT_QPA_PLATFORM
export TMPDIR=/tmp XDG_RUNTIME_DIR="$work/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"

Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
wait_for 10 test -s "$work/display" || { echo "Xvfb did not start"; echo "0 passed, 1 failed"; exit 1; }
export DISPLAY=":$(cat "$work/display")"
trayer --edge top --align right --widthtype pixel --width 120 --height 24 --SetDockType false >/dev/null 2>&1 &
pids+=($!)
log="$work/reports"
: >"$log"

owner() { busctl --user call org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus GetNameOwner s "$bus_name" 2>/dev/null; }
tray_owns_name() { owner >/dev/null; }
indicator() { busctl --user get-property "$bus_name" "$object" "$bus_name" Indicator 2>/dev/null; }
indicator_is() { [ "$(indicator)" = "s \"$1\"" ]; }
auto_off_is() { [ "$(busctl --user get-property "$bus_name" "$object" "$bus_name" AutoOff 2>/dev/null)" = "b $1" ]; }
# The reports the lamp took after the first n, as "id cmd low high|...".
reports_since() { tail -n "+$(($1 + 1))" "$log" | cut -d' ' -f1-4 | paste -sd '|'; }
report_count() { wc -l <"$log"; }
# lampctl's exit status, stdout and stderr, each checked exactly.
run_lampctl() {
    "$lampctl" "$@" >"$work/out" 2>"$work/err"
    echo $? >"$work/status"
}
lampctl_gave() {  # STATUS STDOUT STDERR
    [ "$(cat "$work/status")" = "$1" ] && [ "$(cat "$work/out")" = "$2" ] && [ "$(cat "$work/err")" = "$3" ]
}

# --- the tray program takes the name; nothing is sent at start
"$emulator" --report-log "$log" --pull-on-usr1 -- "$tavirel" 2>"$work/tray.err" &
emulator_pid=$!
pids+=("$emulator_pid")
check "the tray program takes its name on the session bus" wait_for 20 tray_owns_name
tray_pid=$(ps -o pid= --ppid "$emulator_pid" | tr -d ' ')
pids=("$tray_pid" "${pids[@]}")  # ended before its emulator
check "  ... its picture is Off" indicator_is off
check "  ... its Auto Off is on" auto_off_is true
check "  ... and the start-up probe sent nothing" test "$(report_count)" -eq 0
check "its icon docks in the XEmbed tray" wait_for 20 one_icon_docked
check "  ... showing Off" wait_for 5 picture_is off

# Follows the properties as another desktop tool would.
gdbus monitor --session --dest "$bus_name" --object-path "$object" >"$work/signals" 2>&1 &
pids+=($!)
monitoring() { grep -q "owned by" "$work/signals"; }
wait_for 10 monitoring

# --- red on through the tray: its four reports once, picture red
run_lampctl red on
check "lampctl red on with the tray running exits 0, silent" lampctl_gave 0 "" ""
check "  ... the lamp got auto-off, stop flashing, red on, once" \
    test "$(reports_since 0)" = "101 20 7 0|102 12 0 7|102 20 2 0|102 12 2 0"
check "  ... and the tray's picture is red" indicator_is red
check "  ... on the icon too" wait_for 5 picture_is red
red_signal() { grep -qF "{'Indicator': <'red'>}" "$work/signals"; }
check "  ... announced with PropertiesChanged" wait_for 5 red_signal

# --- the auto-off flag travels with the command, the menu keeps its own
n=$(report_count)
run_lampctl --no-auto-off yellow blink
check "lampctl --no-auto-off yellow blink exits 0" lampctl_gave 0 "" ""
check "  ... the lamp got yellow on and flashing, without the auto-off prefix" \
    test "$(reports_since "$n")" = "102 12 4 0|102 20 0 4"
check "  ... the tray's picture is yellow" indicator_is yellow
check "  ... on the icon too" wait_for 5 picture_is yellow
check "  ... and the menu's Auto Off is still on" auto_off_is true

# --- status names the tray and its picture
run_lampctl status
check "lampctl status says the tray runs and shows yellow" \
    bash -c "head -1 '$work/out' | grep -qx 'tray     running, shows yellow, auto off on'"
run_lampctl --json status
check "  ... and --json status carries it as its tray member, after nothing else" \
    bash -c "grep -qF '\"tray\":{\"auto_off\":true,\"picture\":\"yellow\",\"running\":true}' '$work/out' && [ \$(wc -l <'$work/out') -eq 1 ]"

# --- malformed calls: a D-Bus error, nothing sent
n=$(report_count)
malformed() {  # dbus-send's typed arguments
    dbus-send --session --print-reply --dest="$bus_name" "$object" "$bus_name.Run" "$@" >"$work/reply" 2>&1
    [ $? -ne 0 ] && grep -q "org.freedesktop.DBus.Error.InvalidArgs" "$work/reply"
}
check "an unknown operation is refused with InvalidArgs" malformed string:red-flash boolean:true
check "an operation in lampctl's words is refused" malformed "string:red on" boolean:true
check "a string for the flag is refused" malformed string:red-on string:true
check "a missing flag is refused" malformed string:red-on
check "an extra argument is refused" malformed string:red-on boolean:true string:x
check "a number for the operation is refused" malformed int32:4 boolean:true
check "  ... none of them sent anything" test "$(report_count)" -eq "$n"
check "  ... or changed the picture" indicator_is yellow
set_refused() {
    dbus-send --session --print-reply --dest="$bus_name" "$object" org.freedesktop.DBus.Properties.Set \
        "string:$bus_name" string:Indicator variant:string:red >"$work/reply" 2>&1
    [ $? -ne 0 ] && grep -q "PropertyReadOnly" "$work/reply"
}
check "the picture cannot be set from outside" set_refused

# --- a second tray program leaves, the first keeps the name and the lamp
first_owner=$(owner)
"$tavirel" >"$work/second.out" 2>"$work/second.err" &
second_pid=$!
pids+=("$second_pid")
second_done() { ! kill -0 "$second_pid" 2>/dev/null; }
check "a second tavirel ends by itself" wait_for 20 second_done
wait "$second_pid"
check "  ... with exit status 0" test $? -eq 0
check "  ... saying one is already running" grep -qx "tavirel: already running in this session" "$work/second.err"
check "  ... and the first still owns the name" test "$(owner)" = "$first_owner"
check "  ... and still answers" indicator_is yellow
one_icon() { [ "$(docked_count)" -eq 1 ]; }
check "  ... and one icon is docked" one_icon
check "  ... still yellow" picture_is yellow

# --- --direct: lampctl drives a lamp itself, the tray is not asked
direct_log="$work/direct-reports"
: >"$direct_log"
n=$(report_count)
"$emulator" --report-log "$direct_log" -- "$lampctl" --direct red on >"$work/out" 2>"$work/err"
check "lampctl --direct red on drives its own lamp, exit 0" test $? -eq 0
check "  ... which got the four reports" \
    test "$(cut -d' ' -f1-4 "$direct_log" | paste -sd '|')" = "101 20 7 0|102 12 0 7|102 20 2 0|102 12 2 0"
check "  ... while the tray's lamp got nothing" test "$(report_count)" -eq "$n"
check "  ... and the tray's picture stays yellow" indicator_is yellow

# --- sd-bus cannot be loaded: lampctl drives its own lamp, as with --direct
mkdir "$work/broken-lib" && : >"$work/broken-lib/libsystemd.so.0"
: >"$direct_log"
n=$(report_count)
"$emulator" --report-log "$direct_log" -- env LD_LIBRARY_PATH="$work/broken-lib" "$lampctl" red on \
    >"$work/out" 2>"$work/err"
check "with libsystemd.so.0 unloadable, lampctl red on drives its own lamp, exit 0" test $? -eq 0
check "  ... which got the four reports" \
    test "$(cut -d' ' -f1-4 "$direct_log" | paste -sd '|')" = "101 20 7 0|102 12 0 7|102 20 2 0|102 12 2 0"
check "  ... while the tray's lamp got nothing" test "$(report_count)" -eq "$n"

# --- words that need no lamp and no tray load no sd-bus, even with a bus here
for words in --version --help "red bogus"; do
    # shellcheck disable=SC2086  # the words are separate arguments
    LD_DEBUG=files "$lampctl" $words >/dev/null 2>"$work/loader"
    check "lampctl $words does not load libsystemd" bash -c "! grep -q libsystemd '$work/loader'"
done

# --- the lamp pulled out: exit 1 through the tray, which shows No Lamp
kill -USR1 "$emulator_pid"
pulled() { grep -q "lamps pulled out" "$work/tray.err"; }
check "the emulated lamp is pulled out" wait_for 10 pulled
n=$(report_count)
run_lampctl red on
check "with the lamp pulled, lampctl red on exits 1: no lamp found" lampctl_gave 1 "" "lampctl: no lamp found"
check "  ... nothing was sent" test "$(report_count)" -eq "$n"
check "  ... and the tray shows No Lamp" indicator_is no-lamp
check "  ... on the icon too" wait_for 5 picture_is no-lamp

# --- no tray: lampctl drives the lamp itself, as before
kill -TERM "$tray_pid"
name_free() { ! tray_owns_name; }
check "the tray program ends on SIGTERM and frees the name" wait_for 10 name_free
: >"$direct_log"
"$emulator" --report-log "$direct_log" -- "$lampctl" green on >"$work/out" 2>"$work/err"
check "without a tray, lampctl green on drives the lamp directly, exit 0" test $? -eq 0
check "  ... which got auto-off, stop flashing, green on" \
    test "$(cut -d' ' -f1-4 "$direct_log" | paste -sd '|')" = "101 20 7 0|102 12 0 7|102 20 1 0|102 12 1 0"
"$emulator" -- "$lampctl" status >"$work/out" 2>"$work/err"
check "  ... and status says no tray runs" bash -c "head -1 '$work/out' | grep -qx 'tray     not running'"

finish_checks
