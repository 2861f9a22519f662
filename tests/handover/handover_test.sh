#!/usr/bin/env bash
# The hand-over on Linux, with the real programs: the tray program (real
# hidapi, a lamp emulated by umockdev) owns the lamp on a private session bus,
# and lampctl hands it each command. Every report the lamp accepts goes to a
# log as "id command low high length"; the expected lines are written out.
# The picture is read twice: from the Indicator property, and from the icon
# docked in a real XEmbed tray (trayer under Xvfb; with no StatusNotifier
# watcher on this bus, Qt docks there).
#
# Which lights are lit follows every report, the tray menu's own among them:
# a press in the menu reaches the Lights property, PropertiesChanged, lampctl
# status and the retained state topics of a tavirel-mqtt on a real Mosquitto
# (loopback only).
#
# Usage: handover_test.sh WITH_EMULATED_LAMP TAVIREL LAMPCTL TAVIREL_MQTT
set -uo pipefail

emulator=$1 tavirel=$2 lampctl=$3 mqtt=$4
bus_name=example.varnor.Tavirel1 object=/example/varnor/Tavirel1  # not "name": check() has a local of that name

if [ "${HANDOVER_TEST_INSIDE:-}" != 1 ]; then
    # A bus of our own, with no services to activate: nothing of the
    # desktop this runs on (a real tray, a StatusNotifier watcher) can answer.
    HANDOVER_TEST_INSIDE=1 timeout 1170 dbus-run-session \
        --config-file="$(dirname "$0")/../qt/session-bus.conf" -- "$0" "$@"
    exit $?
fi

with_emulated_lamp=$emulator program=$tavirel emulator_options=(--pull-on-usr1 --swap-on-usr2)
# shellcheck source=../qt/tray_test_lib.sh
. "$(dirname "$0")/../qt/tray_test_lib.sh"

docked_count() { docked_icons | wc -l; }
one_icon_docked() { icon=$(docked_icons) && [ "$(docked_count)" -eq 1 ]; }
picture() { docked_picture; }

unset QT_QPA_PLATFORM
export TMPDIR=/tmp
start_xvfb
start_trayer

owner() { busctl --user call org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus GetNameOwner s "$bus_name" 2>/dev/null; }
tray_owns_name() { owner >/dev/null; }
indicator() { busctl --user get-property "$bus_name" "$object" "$bus_name" Indicator 2>/dev/null; }
indicator_is() { [ "$(indicator)" = "s \"$1\"" ]; }
auto_off_is() { [ "$(busctl --user get-property "$bus_name" "$object" "$bus_name" AutoOff 2>/dev/null)" = "b $1" ]; }
lights() { busctl --user get-property "$bus_name" "$object" "$bus_name" Lights 2>/dev/null; }
lights_are() {  # GREEN RED YELLOW
    [ "$(lights)" = "a{ss} 3 \"green\" \"$1\" \"red\" \"$2\" \"yellow\" \"$3\"" ]
}
# lampctl's exit status, stdout and stderr, each checked exactly.
run_lampctl() {
    "$lampctl" "$@" >"$work/out" 2>"$work/err"
    echo $? >"$work/status"
}
lampctl_gave() {  # STATUS STDOUT STDERR
    [ "$(cat "$work/status")" = "$1" ] && [ "$(cat "$work/out")" = "$2" ] && [ "$(cat "$work/err")" = "$3" ]
}

# --- the tray program takes the name; nothing is sent at start
check "the tray program starts on its emulated lamp" start_program
check "  ... and takes its name on the session bus" wait_for 20 tray_owns_name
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
# What lampctl kept of a lamp it drove itself (for --for's put-back).
kept=$XDG_RUNTIME_DIR/tavirel/lamps
mkdir -p "$kept"
printf 'tavirel-lamp 1\nidentity 0003:0FC5:B080.0001\ngreen on\nred off\nyellow off\n' >"$kept/%2Fdev%2Fhidraw0"
run_lampctl red on
check "lampctl red on with the tray running exits 0, silent" lampctl_gave 0 "" ""
check "  ... and lampctl forgets what it kept of the lamps: the tray drove one" test ! -e "$kept"
check "  ... the lamp got auto-off, stop flashing, red on, once" \
    test "$(reports_since 0)" = "101 20 7 0|102 12 0 7|102 20 2 0|102 12 2 0"
check "  ... and the tray's picture is red" indicator_is red
check "  ... on the icon too" wait_for 5 picture_is red
red_signal() { grep -qF "'Indicator': <'red'>" "$work/signals"; }
check "  ... announced with PropertiesChanged" wait_for 5 red_signal

# --- a command takes the tray's run socket: no libsystemd, no bus daemon
n=$(report_count)
LD_DEBUG=files "$lampctl" green on >"$work/out" 2>"$work/loader"
check "lampctl green on through the tray's run socket exits 0" test $? -eq 0
check "  ... without loading libsystemd" bash -c "! grep -q libsystemd '$work/loader'"
check "  ... the tray's lamp got its four reports" \
    test "$(reports_since "$n")" = "101 20 7 0|102 12 0 7|102 20 1 0|102 12 1 0"
check "  ... and the tray's picture is green" indicator_is green
# One record of the socket's exact form only; anything else is refused,
# answered, and sends nothing.
socket_says() {  # HEX-RECORD: the tray's answer
    python3 -c '
import socket, sys
s = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
s.settimeout(10)
s.connect(sys.argv[1])
s.send(bytes.fromhex(sys.argv[2]))
print(s.recv(1024).decode())' "$XDG_RUNTIME_DIR/tavirel/run.socket" "$1"
}
n=$(report_count)
check "an operation the socket does not know is refused" \
    test "$(socket_says 0100630001000000)" = "refused: not a run record"
check "  ... as is a record one byte short" test "$(socket_says 01000400010000)" = "refused: not a run record"
check "  ... and one of another version" test "$(socket_says 0200040001000000)" = "refused: not a run record"
check "  ... none of them sent anything" test "$(report_count)" -eq "$n"
check "a well-formed record runs, answered with the result's word" \
    test "$(socket_says 0100040001000000)" = "done"
check "  ... its reports: red on with auto-off" \
    test "$(reports_since "$n")" = "101 20 7 0|102 12 0 7|102 20 2 0|102 12 2 0"
check "  ... and the picture is red again" indicator_is red

# --- the auto-off flag travels with the command, the menu keeps its own
n=$(report_count)
run_lampctl --no-auto-off yellow blink
check "lampctl --no-auto-off yellow blink exits 0" lampctl_gave 0 "" ""
check "  ... the lamp got yellow on and flashing, without the auto-off prefix" \
    test "$(reports_since "$n")" = "102 12 4 0|102 20 0 4"
check "  ... the tray's picture is yellow" indicator_is yellow
check "  ... on the icon too" wait_for 5 picture_is yellow
check "  ... and the menu's Auto Off is still on" auto_off_is true
check "  ... the Lights property: green off, red on, yellow blink" lights_are off on blink

# --- status names the tray and its picture
run_lampctl status
check "lampctl status says the tray runs and shows yellow" \
    bash -c "head -1 '$work/out' | grep -qx 'tray     running, shows yellow, auto off on'"
check "  ... and which lights are lit" \
    bash -c "sed -n 2p '$work/out' | grep -qx 'lights   green off, red on, yellow blink'"
check "  ... and that no signal is active" bash -c "sed -n 3p '$work/out' | grep -qx 'signals  none'"
run_lampctl --json status
check "  ... and --json status carries it as its tray member, after nothing else" \
    bash -c "grep -qF '\"tray\":{\"auto_off\":true,\"lights\":{\"green\":\"off\",\"red\":\"on\",\"yellow\":\"blink\"},\"notes\":[],\"picture\":\"yellow\",\"running\":true,\"signals\":[]}' '$work/out' && [ \$(wc -l <'$work/out') -eq 1 ]"

# --- a timed state goes to the tray, which keeps the time and then puts back.
# Two seconds may be over before a look at the properties on a loaded
# machine, so what it showed meanwhile is read from the PropertiesChanged the
# tray sent, not from the properties.
signals_list() { busctl --user get-property "$bus_name" "$object" "$bus_name" Signals 2>/dev/null; }
no_signals() { [ "$(signals_list)" = "a(ssix) 0" ]; }
green_blink_signal() { grep -qF "'Lights': <{'green': 'blink', 'red': 'off', 'yellow': 'off'}>" "$work/signals"; }
timed_signal() { grep -qE "'Signals': <\[\('timed', 'green blink', 80, (int64 )?[0-9]+\)\]>" "$work/signals"; }
run_lampctl green blink --for 2s
check "lampctl green blink --for 2s with the tray running exits 0, silent" lampctl_gave 0 "" ""
check "  ... the tray shows green blinking" wait_for 5 green_blink_signal
check "  ... its Signals property lists the timed state, announced" wait_for 5 timed_signal
check "  ... once its time is up, the tray ends it" wait_for 15 no_signals
check "  ... and puts back what was lit before: red on, yellow blink" lights_are off on blink
run_lampctl green blink --for 25m
run_lampctl status
check "lampctl status lists the tray's timed state" \
    bash -c "sed -n 3p '$work/out' | grep -qxE 'signals  timed: green blink, priority 80, (25m|24m[0-9]+s) left'"
run_lampctl --json status
check "  ... and --json status too, as the webhook's state spells it" \
    grep -qE '"signals":\[\{"command":"green blink","ends_in":"(25m|24m[0-9]+s)","name":"timed","priority":80,"reason":""\}\]' "$work/out"
busctl --user call "$bus_name" "$object" "$bus_name" EndSignal s timed >/dev/null
check "  ... EndSignal ends it early: red on, yellow blink again" wait_for 5 lights_are off on blink
run_lampctl red on --for 0s
check "lampctl --for 0s is refused as a usage error" lampctl_gave 2 "" \
    "lampctl: option '--for': '0s' is zero: a duration is longer than zero"

# --- malformed calls: a D-Bus error, nothing sent
n=$(report_count)
malformed() {  # dbus-send's typed arguments
    dbus-send --session --print-reply --dest="$bus_name" "$object" "$bus_name.Run" "$@" >"$work/reply" 2>&1
    [ $? -ne 0 ] && grep -q "org.freedesktop.DBus.Error.InvalidArgs" "$work/reply"
}
check "an unknown operation is refused with InvalidArgs" malformed string:red-flash boolean:true
check "a command word of lampctl's options is refused" malformed "string:--no-auto-off red-on" boolean:true
check "lampctl's --device is refused" malformed "string:--device /dev/hidraw0 red-on" boolean:true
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

# --- sd-bus cannot be loaded: lampctl drives its own lamp, as with --direct.
# Without XDG_RUNTIME_DIR there is no lock and no run socket to find, so the
# bus is the only way to the tray.
mkdir "$work/broken-lib" && : >"$work/broken-lib/libsystemd.so.0"
: >"$direct_log"
n=$(report_count)
"$emulator" --report-log "$direct_log" -- env -u XDG_RUNTIME_DIR LD_LIBRARY_PATH="$work/broken-lib" "$lampctl" \
    red on >"$work/out" 2>"$work/err"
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

# --- tavirel-mqtt on a real Mosquitto (loopback) follows the tray's lights
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
printf 'listener %s 127.0.0.1\nallow_anonymous true\npersistence false\n' "$port" >"$work/mosquitto.conf"
/usr/sbin/mosquitto -c "$work/mosquitto.conf" >"$work/mosquitto.log" 2>&1 &
pids+=($!)
broker_up() { mosquitto_pub -h 127.0.0.1 -p "$port" -t probe -m x 2>/dev/null; }
check "a Mosquitto broker listens on loopback" wait_for 10 broker_up
"$mqtt" --broker "mqtt://127.0.0.1:$port" --node desk --no-discovery 2>"$work/mqtt.err" &
pids+=($!)
mqtt_connected() { grep -q "connected to" "$work/mqtt.err"; }
check "tavirel-mqtt connects" wait_for 10 mqtt_connected
retained() {  # TOPIC: the retained message (it comes on subscribing), or nothing after 10 s
    mosquitto_sub -h 127.0.0.1 -p "$port" -t "tavirel/desk/$1" -C 1 -W 10 2>/dev/null
}
state_is() { [ "$(retained "$1/state")" = "$2" ]; }
export -f retained state_is
export port
check "  ... its retained state topics start from the tray's lights" wait_for 5 state_is red '{"state":"ON","effect":"off"}'
check "  ... yellow blinking" wait_for 5 state_is yellow '{"state":"ON","effect":"blink"}'

# --- a press in the tray's own menu: Lights, PropertiesChanged, the topics
n=$(report_count)
pressed_green_on() { press_icon 1 && wait_for 5 fifteen_items && click_item "$GREEN_ON"; }
check "Green On chosen in the tray's menu" pressed_green_on
check "  ... the lamp got auto-off, stop flashing, green on" \
    lamp_got "$n" "101 20 7 0|102 12 0 7|102 20 1 0|102 12 1 0"
check "  ... the Lights property: green on, red off, yellow off" wait_for 5 lights_are on off off
lights_signal() { grep -qF "'Lights': <{'green': 'on', 'red': 'off', 'yellow': 'off'}>" "$work/signals"; }
check "  ... announced with PropertiesChanged" wait_for 5 lights_signal
check "  ... the retained green/state follows, with no MQTT command" wait_for 5 state_is green '{"state":"ON","effect":"off"}'
check "  ... and red/state and yellow/state say OFF" \
    wait_for 5 bash -c "state_is red '{\"state\":\"OFF\"}' && state_is yellow '{\"state\":\"OFF\"}'"
run_lampctl status
check "  ... and lampctl status shows them" \
    bash -c "sed -n 2p '$work/out' | grep -qx 'lights   green on, red off, yellow off'"

# --- the command topic reads the command words only
n=$(report_count)
for payload in "--direct red on" "--device /dev/hidraw0 red on"; do
    mosquitto_pub -h 127.0.0.1 -p "$port" -t tavirel/desk/command -m "$payload"
done
refused() { [ "$(grep -c "ignored a message on tavirel/desk/command: unknown option" "$work/mqtt.err")" -eq 2 ]; }
check "command '--direct red on' and '--device ... red on' are refused" wait_for 5 refused
check "  ... naming no lampctl help" bash -c "! grep -q 'lampctl' '$work/mqtt.err'"
mosquitto_pub -h 127.0.0.1 -p "$port" -t tavirel/desk/command -m "red-on"
check "  ... while 'red-on' after them runs, and only it: four reports" \
    lamp_got "$n" "101 20 7 0|102 12 0 7|102 20 2 0|102 12 2 0"
check "  ... and red/state says ON" wait_for 5 state_is red '{"state":"ON","effect":"off"}'

# --- the lamp swapped for another between two commands: the tray keeps its
# list of interfaces between commands, yet the next one goes to the new lamp
n=$(report_count)
kill -USR2 "$waited_pid"
swapped() { grep -q "lamps swapped for" "$work/stderr"; }
check "the emulated lamp is swapped for another at a new node" wait_for 10 swapped
# The tray hears of it through its watch on /dev and shows it what its
# session shows, red (all off, then red on): only then is the next command's
# share of the reports told apart.
check "  ... which the tray shows its red at once" lamp_got "$n" "101 20 7 0|102 12 0 7|102 20 2 0|102 12 2 0"
n=$(report_count)
run_lampctl red on
check "after the swap, lampctl red on through the tray exits 0, silent" lampctl_gave 0 "" ""
check "  ... and the new lamp got the four reports (the old one is out: it takes none)" \
    test "$(reports_since "$n")" = "101 20 7 0|102 12 0 7|102 20 2 0|102 12 2 0"

# --- the lamp pulled out: exit 1 through the tray, which shows No Lamp
kill -USR1 "$waited_pid"
pulled() { grep -q "lamps pulled out" "$work/stderr"; }
check "the emulated lamp is pulled out" wait_for 10 pulled
n=$(report_count)
run_lampctl red on
check "with the lamp pulled, lampctl red on exits 1: no lamp found" lampctl_gave 1 "" "lampctl: no lamp found"
check "  ... nothing was sent" test "$(report_count)" -eq "$n"
check "  ... and the tray shows No Lamp" indicator_is no-lamp
check "  ... on the icon too" wait_for 5 picture_is no-lamp
check "  ... and every light is unknown" lights_are unknown unknown unknown
check "  ... which the state topics say rather than guess at or keep: red/state is null" \
    wait_for 5 state_is red '{"state":null}'

# --- no tray: lampctl drives the lamp itself, as before
kill -TERM "$program_pid"
name_free() { ! tray_owns_name; }
check "the tray program ends on SIGTERM and frees the name" wait_for 10 name_free
: >"$direct_log"
"$emulator" --report-log "$direct_log" -- "$lampctl" green on >"$work/out" 2>"$work/err"
check "without a tray, lampctl green on drives the lamp directly, exit 0" test $? -eq 0
check "  ... which got auto-off, stop flashing, green on" \
    test "$(cut -d' ' -f1-4 "$direct_log" | paste -sd '|')" = "101 20 7 0|102 12 0 7|102 20 1 0|102 12 1 0"
"$emulator" -- "$lampctl" status >"$work/out" 2>"$work/err"
check "  ... and status says no tray runs" bash -c "head -1 '$work/out' | grep -qx 'tray     not running'"
check "  ... and nothing of lights: without a tray nobody knows" bash -c "! grep -q lights '$work/out'"

# --- whether a tray runs, lampctl learns from the tray's lock, not the bus: a
# tray that crashed leaves its lock file, but the kernel dropped the lock
lock_file=$XDG_RUNTIME_DIR/tavirel/tray.lock
# The dynamic loader names every library it loads; sd-bus is loaded only to
# ask the bus.
loads_sd_bus() {
    LD_DEBUG=files "$lampctl" status >/dev/null 2>"$work/loader"
    grep -q 'file=libsystemd\.so' "$work/loader"
}
loads_no_sd_bus() { ! loads_sd_bus; }
says_no_tray() {
    "$lampctl" status >"$work/out" 2>/dev/null
    [ "$(head -1 "$work/out")" = "tray     not running" ]
}
check "with the tray ended, lampctl status does not even load sd-bus" loads_no_sd_bus
QT_QPA_PLATFORM=offscreen "$tavirel" 2>>"$work/crashed.err" &
crashing=$!
pids+=("$crashing")
check "a second tray program starts (no lamp) and takes the name" wait_for 20 tray_owns_name
check "  ... with its lock file in XDG_RUNTIME_DIR" test -f "$lock_file"
check "  ... and lampctl status loads sd-bus to ask it" loads_sd_bus
kill -KILL "$crashing"
wait "$crashing" 2>/dev/null
check "the tray program killed with SIGKILL leaves its lock file behind" test -f "$lock_file"
check "  ... yet lampctl status says no tray runs" says_no_tray
check "  ... without loading sd-bus" loads_no_sd_bus

finish_checks
