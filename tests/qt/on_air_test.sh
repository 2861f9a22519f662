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

# shellcheck source=private_bus.sh
. "$(dirname "$0")/private_bus.sh"
on_private_bus 1170 dbus-run-session busctl status-notifier-watcher gtk-sni-tray-standalone pipewire wireplumber \
    pw-cli pw-record gst-launch-1.0 -- "$@"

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
check "the StatusNotifier watcher answers" start_watcher
start_host
check "  ... and the host registers" wait_for 10 host_registered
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

# The kernel merges alike events the program has not read yet: two holders
# letting go while it is stopped are one close (the first open was read
# before the second came, so the two opens were two events). This program
# sees every process's descriptors, so what it sees outweighs its count.
n=$(report_count)
hold_camera
check "two holders of the camera: red on" lamp_got "$n" "$red_on"
hold_camera
kill -STOP "$program_pid"
release_camera
release_camera
n=$(report_count)
kill -CONT "$program_pid"
check "  ... both let go while the program was stopped, one close event: put back" lamp_got "$n" "$put_back"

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
carried=$'tavirel-session 2\nclock session\nsession %\npicture red\nauto-off 1\nlamp /dev/hidraw0\nlights green=off,red=on,yellow=off\n'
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

# --- on air's and the timed state's priorities from the signals
# configuration: on air set below the timed state, a timed state covers the
# call (whatever priority its caller gave), and when it ends on air shows again
mkdir -p "$work/config/tavirel"
printf '[priorities]\non-air = 60\ntimed = 70\n' >"$work/config/tavirel/signals.toml"
signals_are() { [ "$(busctl --user get-property "$bus_name" "$object" "$bus_name" Signals 2>/dev/null)" = "$1" ]; }
export XDG_CONFIG_HOME="$work/config"
check "with on-air = 60 in signals.toml: it starts" start_program
unset XDG_CONFIG_HOME
check "  ... its item registers with the watcher" wait_for 10 item_registered
camera_node=$(cat "$work/camera")
n=$(report_count)
hold_camera
check "  ... the camera in use: red on" lamp_got "$n" "$red_on"
check "  ... the on-air signal has the configured priority" wait_for 5 signals_are 'a(ssix) 1 "on-air" "red on" 60 -1'
n=$(report_count)
busctl --user call "$bus_name" "$object" "$bus_name" SetSignal ssis timed "green blink" 10 25m >/dev/null
check "  ... a timed state, asked at 10, covers it at the configured 70: green blinking" lamp_got "$n" \
    "101 20 7 0|102 12 0 7|102 12 1 0|102 20 0 1"
check "  ... and the tip names it" wait_for 5 tip_is "Varnor Lamp Ctrl — timed"
check "  ... the Signals property has both, the timed state first" \
    wait_for 5 bash -c "busctl --user get-property $bus_name $object $bus_name Signals | grep -qE '^a\(ssix\) 2 \"timed\" \"green blink\" 70 [0-9]+ \"on-air\" \"red on\" 60 -1\$'"
n=$(report_count)
busctl --user call "$bus_name" "$object" "$bus_name" EndSignal s timed >/dev/null
check "  ... ended: on air shows again" lamp_got "$n" "$red_on"
n=$(report_count)
release_camera
check "  ... off air: all off, as nothing was lit before" lamp_got "$n" "101 20 7 0|102 12 0 7"
kill -TERM "$program_pid"
check "  ... SIGTERM ends it cleanly" exited_with "$waited_pid" 0

# --- nodes held by another user, as a normal user's tray sees them
# The program runs as an unprivileged user (nobody) on a lamp and a camera of
# its own, with no panel or bus (it waits for a tray; the lamp is its only
# output here). The nodes are made and held by this script, as root: their
# holders' descriptors are closed to the program, so it can tell use only from
# the kernel's open and close events; a node made root-only is watched only
# once it is opened up.
user=nobody
command -v setpriv >/dev/null && id "$user" >/dev/null 2>&1 || { echo "FAIL setpriv and the user $user are needed"; exit 1; }
user_home=$work/user
chmod 711 "$work"
mkdir -m 700 "$user_home"
chown "$user" "$user_home"
report_log=$user_home/reports
: >"$report_log"
chown "$user" "$report_log"
# The user may not enter the build's folders (a checkout in a private folder,
# such as mktemp -d's): it runs copies, which need nothing else of the build.
install -m 755 "$with_emulated_lamp" "$work/with_emulated_lamp"
install -m 755 "$program" "$work/tavirel"
setpriv --reuid="$user" --regid="$(id -g "$user")" --clear-groups \
    env -u DBUS_SESSION_BUS_ADDRESS HOME="$user_home" XDG_RUNTIME_DIR="$user_home" QT_QPA_PLATFORM=offscreen TMPDIR=/tmp \
    "$work/with_emulated_lamp" --report-log "$report_log" --camera "$user_home/camera" -- "$work/tavirel" --on-air \
    2>"$work/user.stderr" &
waited_pid=$!
pids+=("$waited_pid")
program_pid=
user_watching() { grep -q "PipeWire is not running" "$work/user.stderr"; }  # said just before the watches start
check "tavirel --on-air starts as $user" wait_for 20 user_watching
wait_for 5 program_started
pids=("$program_pid" "${pids[@]}")
node_root=$(dirname "$(dirname "$(cat "$user_home/camera")")")  # the emulated root; its dev/ is the program's /dev
off_air="101 20 7 0|102 12 0 7"  # nothing was lit before: all off
held_fd=
hold() { exec {held_fd}<"$node_root/dev/$1"; }
release() { exec {held_fd}<&-; }
# Held by a program of the user's own instead, whose descriptors it can read.
own_holder=
hold_as_user() {
    setpriv --reuid="$user" --regid="$(id -g "$user")" --clear-groups sleep 600 <"$node_root/dev/$1" &
    own_holder=$!
    pids+=("$own_holder")
}
release_as_user() { kill "$own_holder"; wait "$own_holder" 2>/dev/null; }

n=$(report_count)
hold video0
check "a camera held by another user's program: red on" lamp_got "$n" "$red_on"
n=$(report_count)
release
check "  ... released: all off" lamp_got "$n" "$off_air"

# A camera plugged in: the kernel makes the node root-only, udev opens it up.
for delay in 0.02 0.3; do
    node=video${delay#0.}
    (umask 077 && : >"$node_root/dev/$node")
    sleep "$delay"
    chmod 666 "$node_root/dev/$node"
    n=$(report_count)
    hold "$node"
    check "a node root-only when made, opened up $delay s later, then held: red on" lamp_got "$n" "$red_on"
    n=$(report_count)
    release
    check "  ... released: all off" lamp_got "$n" "$off_air"
    n=$(report_count)
    hold_as_user "$node"
    check "  ... held by the user's own program: red on" lamp_got "$n" "$red_on"
    n=$(report_count)
    release_as_user
    check "  ... released: all off" lamp_got "$n" "$off_air"
done

# Probes open and close a camera at once, to list it: the lamp stays dark.
n=$(report_count)
for _ in 1 2 3 4 5; do : <"$node_root/dev/video0"; done
sleep 0.5
check "five probes of a camera: nothing sent" no_reports_since "$n"

# Another program opens a second camera again and again - every 0.05 s, more
# often than a node settles, for 15 s, longer than the waits below - while
# the first is held: the first is not held back.
neighbour() {
    local i
    for ((i = 0; i < 300; i++)); do
        : <"$node_root/dev/video02"
        sleep 0.05
    done
}
neighbour &
neighbour_pid=$!
pids+=("$neighbour_pid")
n=$(report_count)
hold_as_user video0
check "a camera held while a neighbour is opened every 0.05 s: red on" lamp_got "$n" "$red_on"
n=$(report_count)
release_as_user
check "  ... released: all off" lamp_got "$n" "$off_air"
n=$(report_count)
hold video0
check "  ... held by another user's program: red on" lamp_got "$n" "$red_on"
kill "$neighbour_pid"
wait "$neighbour_pid" 2>/dev/null
n=$(report_count)
release
check "  ... released: all off" lamp_got "$n" "$off_air"

# A microphone recorded from through ALSA directly; the sound card's
# directory appears after the program started, as when its driver loads.
mkdir "$node_root/dev/snd"
: >"$node_root/dev/snd/pcmC0D0p"
: >"$node_root/dev/snd/pcmC0D0c"
chmod 666 "$node_root/dev/snd/"*
n=$(report_count)
hold snd/pcmC0D0p
: <"$node_root/dev/snd/pcmC0D0c"
sleep 0.5
check "a playback node held, a capture node probed: nothing sent" no_reports_since "$n"
release
hold snd/pcmC0D0c
check "an ALSA capture node held: red on" lamp_got "$n" "$red_on"
n=$(report_count)
release
check "  ... released: all off" lamp_got "$n" "$off_air"

# The kernel's queue of events overflows while the program is stopped: the
# opens and closes of a neighbour fill it, the release comes after and is
# lost, and the program must look afresh rather than trust its count.
n=$(report_count)
hold video0
check "a camera held: red on" lamp_got "$n" "$red_on"
queue=$(cat /proc/sys/fs/inotify/max_queued_events)
kill -STOP "$program_pid"
for ((i = 0; i < queue / 2 + 100; i++)); do : <"$node_root/dev/video02"; done
release
n=$(report_count)
kill -CONT "$program_pid"
check "  ... released while $((queue + 200)) events overflowed the queue: all off" lamp_got "$n" "$off_air"
n=$(report_count)
hold video0
check "  ... and held again: red on" lamp_got "$n" "$red_on"
release

# The emulator removes its root at the end, as the user: what root made in it goes first.
rm -rf "$node_root/dev/video02" "$node_root/dev/video3" "$node_root/dev/snd"
kill -TERM "$program_pid"
check "SIGTERM ends it cleanly" exited_with "$waited_pid" 0

if ((failed > 0)); then
    for log in stderr user.stderr watcher.log host.log pipewire.log wireplumber.log recorder.log filming.log; do
        echo "--- $log"
        tail -n 20 "$work/$log" 2>/dev/null
    done
fi
finish_checks
