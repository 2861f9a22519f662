#!/usr/bin/env bash
# On air, with the real parts: the real tray program started with --on-air
# (real hidapi; a lamp and a camera emulated by umockdev) on a private session
# bus, under Xvfb with a real StatusNotifier watcher and host, and a real
# PipeWire with WirePlumber (pipewire_session.sh). A capture stream on the
# virtual microphone, a program holding the camera's node open, a stream on
# the PipeWire camera: each puts the lamp on air with the exact reports, and
# when all is idle again the lights lit before come back. The picture and the
# tip are read as a panel reads them.
#
# The camera opened directly is umockdev's: the program sees /dev/video0 as
# it sees the lamp's hidraw node, and the test holds that node open as a call
# program would, so the watch's inotify events and its look at who holds the
# node are the real ones; only a kernel video driver is missing.
#
# Usage: on_air_test.sh WITH_EMULATED_LAMP TAVIREL
set -uo pipefail

if [ -z "${ON_AIR_TEST_PRIVATE_BUS:-}" ]; then
    for tool in dbus-run-session busctl status-notifier-watcher gtk-sni-tray-standalone pipewire wireplumber \
        pw-cli pw-record gst-launch-1.0; do
        command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/setup-debian.sh"; echo "0 passed, 1 failed"; exit 1; }
    done
    ON_AIR_TEST_PRIVATE_BUS=1 timeout 100 dbus-run-session --config-file="$(dirname "$0")/session-bus.conf" -- \
        "$0" "$@" 2> >(grep -v 'Failed to set fd limit' >&2)
    exit
fi

with_emulated_lamp=$1
program=$2

# shellcheck source=tray_test_lib.sh
. "$(dirname "$0")/tray_test_lib.sh"
# shellcheck source=pipewire_session.sh
. "$(dirname "$0")/pipewire_session.sh"

unset QT_QPA_PLATFORM
export NO_AT_BRIDGE=1  # GTK would ask the bus for an accessibility service

bus_name=example.varnor.Tavirel1 object=/example/varnor/Tavirel1
indicator_is() { [ "$(busctl --user get-property "$bus_name" "$object" "$bus_name" Indicator 2>/dev/null)" = "s \"$1\"" ]; }
# A command handed over as lampctl hands it: operation, auto-off.
hand_over() { busctl --user call "$bus_name" "$object" "$bus_name" Run sb "$1" "$2" >/dev/null; }
lights_are() {  # green red yellow, as lampctl status and MQTT read them
    [ "$(busctl --user get-property "$bus_name" "$object" "$bus_name" Lights 2>/dev/null)" = \
        "a{ss} 3 \"green\" \"$1\" \"red\" \"$2\" \"yellow\" \"$3\"" ]
}
tip_is() { props_are ToolTip "ToolTip=$1"; }
tip_off_air="Varnor Lamp Ctrl"
tip_on_air="Varnor Lamp Ctrl — on air"

red_on="101 20 7 0|102 12 0 7|102 20 2 0|102 12 2 0"
# What was lit before: green on, and yellow blinking added without auto-off.
put_back="101 20 7 0|102 12 0 7|102 20 1 0|102 12 1 0|102 12 4 0|102 20 0 4"

# The camera's node held open, as a call program holds it: by this shell,
# one descriptor per holder (the watch looks at every process's descriptors).
camera_node=
holder_fds=()
hold_camera() {
    local fd
    exec {fd}<"$camera_node"
    holder_fds+=("$fd")
}
release_camera() {
    exec {holder_fds[0]}<&-
    holder_fds=("${holder_fds[@]:1}")
}

# --- the options, read before anything starts
"$program" --watch=camera >"$work/out" 2>"$work/err"
check "--watch without --on-air: exit 2, nothing started" \
    test $? -eq 2 -a "$(cat "$work/err")" = "tavirel: --watch: only goes with --on-air" -a ! -s "$work/out"
"$program" --on-air --watch=cam >"$work/out" 2>"$work/err"
check "--watch=cam: exit 2, saying what it takes" \
    test $? -eq 2 -a "$(cat "$work/err")" = "tavirel: --watch: 'cam' is not camera, microphone or both"

# --- a desktop: X, a StatusNotifier panel, PipeWire
start_xvfb
start_watcher
start_host
check "the StatusNotifier host registers" wait_for 10 host_registered
check "PipeWire and WirePlumber start, with the virtual microphone and camera" start_pipewire

emulator_options=(--camera "$work/camera")
program_options=(--on-air)
check "tavirel --on-air starts" start_program
check "  ... its item registers with the watcher" wait_for 10 item_registered
camera_node=$(cat "$work/camera")
check "  ... its tip is the usual one" tip_is "$tip_off_air"
check "  ... and, nothing being in use, it sent nothing" no_reports_since 0

hand_over green-on true
hand_over yellow-blink false
check "green on, then yellow blink without auto-off, handed over" \
    lamp_got 0 "101 20 7 0|102 12 0 7|102 20 1 0|102 12 1 0|102 12 4 0|102 20 0 4"

# --- the microphone
n=$(report_count)
start_recording
check "a capture stream on the microphone: red on, with auto-off" lamp_got "$n" "$red_on"
check "  ... the tip says on air" wait_for 5 tip_is "$tip_on_air"
check "  ... the picture is red, on the bus" wait_for 5 indicator_is red
check "  ... and on the panel" pixmaps_are red
check "  ... the lights, for lampctl status and MQTT: red alone" wait_for 5 lights_are off on off
n=$(report_count)
stop_recording
check "the stream stops: all off, then green and yellow blinking as before" lamp_got "$n" "$put_back"
check "  ... the tip is the usual one again" wait_for 5 tip_is "$tip_off_air"
check "  ... and the picture yellow, the last light put back" wait_for 5 indicator_is yellow
check "  ... the lights: green on, yellow blinking" wait_for 5 lights_are on off blink

# --- the camera, opened directly; a command while on air; two devices at once
n=$(report_count)
hold_camera
check "a program opens the camera: red on" lamp_got "$n" "$red_on"
check "  ... on air" wait_for 5 tip_is "$tip_on_air"
n=$(report_count)
hand_over yellow-blink false
check "a command handed over while on air runs as ever" lamp_got "$n" "102 12 4 0|102 20 0 4"
check "  ... and the picture follows it" wait_for 5 indicator_is yellow
n=$(report_count)
start_recording
hold_camera
release_camera
release_camera
stop_recording
check "the microphone too, a second holder of the camera, then all idle: only the put-back, once" \
    lamp_got "$n" "$put_back"
check "  ... off air" wait_for 5 tip_is "$tip_off_air"

# --- a camera shared through PipeWire
n=$(report_count)
start_filming
check "a stream on PipeWire's camera: red on" lamp_got "$n" "$red_on"
n=$(report_count)
stop_filming
check "  ... it stops: put back" lamp_got "$n" "$put_back"

# --- PipeWire goes and comes back
stop_pipewire
pipewire_gone() { grep -q "PipeWire has gone" "$work/stderr"; }
check "PipeWire stops: the program says so" wait_for 5 pipewire_gone
n=$(report_count)
hold_camera
check "  ... and still sees the camera: red on" lamp_got "$n" "$red_on"
n=$(report_count)
release_camera
check "  ... released: put back" lamp_got "$n" "$put_back"
check "PipeWire starts again" start_pipewire
n=$(report_count)
start_recording
check "  ... the microphone is watched again: red on" lamp_got "$n" "$red_on"
n=$(report_count)
stop_recording
check "  ... put back" lamp_got "$n" "$put_back"
check "PipeWire's going was said once" test "$(grep -c "PipeWire" "$work/stderr")" -eq 1

kill -TERM "$program_pid"
check "SIGTERM ends it cleanly" exited_with "$waited_pid" 0

# --- a restart in place (to reach a panel that came late) takes the session
# along: here the camera was in use and green lit before it; the camera is idle
# when the new process starts, so green comes back at once.
carried=$'tavirel-session 1\npicture red\nauto-off 1\nlamp /dev/hidraw0\nlights green=off,red=on,yellow=off\n'
carried+=$'base green=on,red=off,yellow=off\nsignal on-air 100 red-on:1 - - 1 on%20air\n'
carried+=$'source on-air camera=1,microphone=0\n'
n=$(report_count)
export TAVIREL_CARRIED_STATE="$carried"
check "restarted in place while on air: it starts" start_program
unset TAVIREL_CARRIED_STATE
check "  ... its item registers with the watcher" wait_for 10 item_registered
check "  ... the camera idle now: all off, then green on as before, once" lamp_got "$n" \
    "101 20 7 0|102 12 0 7|102 20 1 0|102 12 1 0"
check "  ... the lights, for lampctl status and MQTT: green alone" wait_for 5 lights_are on off off
check "  ... the picture green" wait_for 5 indicator_is green
check "  ... the tip the usual one" wait_for 5 tip_is "$tip_off_air"
kill -TERM "$program_pid"
check "  ... SIGTERM ends it cleanly" exited_with "$waited_pid" 0

if ((failed > 0)); then
    for log in stderr watcher.log host.log pipewire.log wireplumber.log recorder.log filming.log; do
        echo "--- $log"
        tail -n 20 "$work/$log" 2>/dev/null
    done
fi
finish_checks
