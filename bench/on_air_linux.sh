#!/usr/bin/env bash
# tavirel --on-air on the real hidapi, with a lamp and a camera umockdev
# emulates, a real PipeWire with WirePlumber (tests/qt/pipewire_session.sh), a
# private session bus and Xvfb with an XEmbed tray (trayer):
#   microphone  from starting a capture stream (pw-record) to the first report
#               at the lamp, median and worst of RUNS (20); target median <= 1 s
#   camera      from a program opening the camera's node to the first report,
#               median and worst of RUNS; includes the watch's 110 ms settle;
#               target median <= 150 ms
#   ALSA        the same for a raw ALSA capture node (/dev/snd/pcmC0D0c), a
#               microphone recorded from with no sound server
#   probes      PROBES (20) opens and closes of the camera's node at once, as
#               programs that list cameras make: reports they caused; target 0
#   idle        context switches of all the program's threads over
#               IDLE_SECONDS (60) with nothing in use (every wake-up is one),
#               from SETTLE_SECONDS (35) after the start at the earliest: Qt
#               arms a one-off 30 s timer at start in every widgets program
#               (docs/linux-tray.md, bench/tray_vs_bare.sh); target 0
# Each run waits for the put-back before the next, so each starts off air.
# Usage: bench/on_air_linux.sh [BUILD_DIR]   (default build/dev)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/dev}
tavirel=$build/qt/tavirel
emulator=$build/tests/umockdev/with_emulated_lamp
for f in "$tavirel" "$emulator"; do
    [ -x "$f" ] || { echo "missing $f: build the dev preset first" >&2; exit 1; }
done

if [ -z "${ON_AIR_BENCH_PRIVATE_BUS:-}" ]; then
    ON_AIR_BENCH_PRIVATE_BUS=1 exec dbus-run-session --config-file=tests/qt/session-bus.conf -- "$0" "$@" \
        2> >(grep -v 'Failed to set fd limit' >&2)
fi

runs=${RUNS:-20}
probes=${PROBES:-20}
idle_seconds=${IDLE_SECONDS:-60}
settle_seconds=${SETTLE_SECONDS:-35}
# shellcheck source=lib/scratch.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib/scratch.sh"

# shellcheck source=../tests/checks.sh
. tests/checks.sh
# shellcheck source=lib/report.sh
. bench/lib/report.sh
export XDG_RUNTIME_DIR="$work/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
# shellcheck source=../tests/qt/pipewire_session.sh
. tests/qt/pipewire_session.sh

unset QT_QPA_PLATFORM
Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
wait_for 10 test -s "$work/display"
export DISPLAY=":$(cat "$work/display")"
trayer --edge top --align right --widthtype pixel --width 120 --height 24 --SetDockType false >/dev/null 2>&1 &
pids+=($!)
start_pipewire || { echo "PipeWire did not start" >&2; exit 1; }

log=$work/reports
: >"$log"
started=$(date +%s)
TMPDIR=/tmp "$emulator" --report-log "$log" --camera "$work/camera" -- "$tavirel" --on-air 2>"$work/stderr" &
emulator_pid=$!
pids+=("$emulator_pid")
program_pid=
program_started() { program_pid=$(ps -o pid= --ppid "$emulator_pid" | tr -d ' '); [ -n "$program_pid" ]; }
wait_for 10 program_started
pids=("$program_pid" "${pids[@]}")
bus_name=example.varnor.Tavirel1
object=/example/varnor/Tavirel1
tray_owns_name() { busctl --user status "$bus_name" >/dev/null 2>&1; }
wait_for 20 tray_owns_name
# Green lit before, so each put-back is all off and green on: four reports.
busctl --user call "$bus_name" "$object" "$bus_name" Run sb green-on true >/dev/null
count() { wc -l <"$log"; }
count_reaches() { (($(count) >= $1)); }
wait_for 5 count_reaches 4

# The clock and the wait below start no process: under load each fork and
# exec (of date, wc, sleep) takes milliseconds, which a loop of them added to
# every figure. A read that times out on a pipe nobody writes is the sleep.
exec {idle_fd}<> <(:)
microseconds() { now=${EPOCHREALTIME/./}; }
reported_since() {
    local lines
    mapfile -t lines <"$log"
    ((${#lines[@]} > $1))
}
# Milliseconds (to a tenth) from START to the first report after it, one line
# per run; then STOP, and the put-back, before the next.
latencies() {
    local start=$1 stop=$2 i n t0 now elapsed
    for ((i = 0; i < runs; i++)); do
        n=$(count)
        microseconds
        t0=$now
        "$start"
        # Polled every millisecond, not waited on: the wait itself must not
        # add a settle. Ten seconds at most: a device the program does not
        # see fails the run.
        until reported_since "$n"; do
            microseconds
            ((now - t0 < 10000000)) || { echo "no report within 10 s" >&2; return 1; }
            read -r -t 0.001 -u "$idle_fd" || true
        done
        microseconds
        elapsed=$((now - t0))
        printf '%d.%d\n' $((elapsed / 1000)) $((elapsed % 1000 / 100))
        wait_for 5 count_reaches $((n + 4))
        "$stop"
        wait_for 5 count_reaches $((n + 8))
    done
}
median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
worst() { sort -n | tail -n 1; }
# summary WHAT FILE TARGET: the median, with the worst and the runs in its name.
summary() { bench_row "$1 (median of $runs, worst $(worst <"$2") ms)" "$(median <"$2")" ms - - "$3"; }

# The bench's own recorder: started, not waited for (the stream's start is
# the start of use, whatever WirePlumber then takes to link it).
start_stream() {
    pw-record --target test-microphone "$work/recording.wav" 2>/dev/null &
    recorder_pid=$!
}
stop_stream() { kill "$recorder_pid"; wait "$recorder_pid" 2>/dev/null || true; }
camera_node=$(cat "$work/camera")
open_camera() {
    sleep 600 <"$camera_node" &
    holder_pid=$!
}
close_camera() { kill "$holder_pid"; wait "$holder_pid" 2>/dev/null || true; }
# A sound card's capture node beside the camera's, in the emulated /dev.
capture_node=$(dirname "$camera_node")/snd/pcmC0D0c
mkdir -p "$(dirname "$capture_node")"
: >"$capture_node"
open_capture() {
    sleep 600 <"$capture_node" &
    holder_pid=$!
}

latencies start_stream stop_stream >"$work/microphone"
summary "tavirel --on-air: capture stream started -> first report" "$work/microphone" "<= 1000"
latencies open_camera close_camera >"$work/camera-ms"
summary "tavirel --on-air: camera node opened -> first report" "$work/camera-ms" "<= 150"
latencies open_capture close_camera >"$work/capture-ms"
summary "tavirel --on-air: ALSA capture node opened -> first report" "$work/capture-ms" "<= 150"

# Probes one after another, then long enough for any of them to have lit the
# lamp (several settles).
n=$(count)
for ((i = 0; i < probes; i++)); do : <"$camera_node"; sleep 0.05; done
sleep 1
bench_row "tavirel --on-air: reports after $probes probes of the camera (open, close at once)" $(($(count) - n)) "" \
    - - "= 0"

switches() { cat /proc/"$1"/task/*/status | awk '/ctxt_switches/ {n += $2} END {print n}'; }
sleep 1
settle=$((started + settle_seconds - $(date +%s)))
((settle <= 0)) || sleep "$settle"
before=$(switches "$program_pid")
sleep "$idle_seconds"
after=$(switches "$program_pid")
threads=$(ls /proc/"$program_pid"/task | wc -l)
bench_row "tavirel --on-air: context switches over ${idle_seconds} s idle, nothing in use ($threads threads)" \
    $((after - before)) "" - - "= 0"
