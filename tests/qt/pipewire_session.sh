# A real PipeWire with WirePlumber, started and ended by the caller, on the
# caller's private runtime directory and session bus: a virtual microphone
# (test-microphone) and a test-pattern camera (test-camera) and no real device
# (on_air_config/). Shared by tests/qt/on_air_test.sh and bench/on_air_linux.sh.
# Source it with $work (a scratch directory), $pids (ended by the caller) and
# XDG_RUNTIME_DIR set; needs tests/checks.sh (wait_for).

pipewire_config="$(cd "$(dirname "${BASH_SOURCE[0]}")/on_air_config" && pwd)"

# Copied: WirePlumber and PipeWire must not write into the source tree.
export XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state" XDG_DATA_HOME="$work/data"
mkdir -p "$XDG_STATE_HOME" "$XDG_DATA_HOME"
cp -r "$pipewire_config" "$XDG_CONFIG_HOME"

pipewire_pid=
wireplumber_pid=
# pw-cli exits 0 whatever it finds.
pw_node_exists() { pw-cli info "$1" 2>/dev/null | grep -q "^[[:space:]]*id: "; }
# WirePlumber's policy runs once it has chosen the default microphone.
policy_running() { pw-metadata 0 default.audio.source 2>/dev/null | grep -q '"test-microphone"'; }
# A stream is linked to the source's output (pw-link -l: "node:port" then "  |-> ...").
source_linked() { pw-link -l 2>/dev/null | grep -A1 "^$1:" | grep -q '|->'; }
# PipeWire's core (object 0) answers once its socket takes clients.
core_up() { timeout 5 pw-cli info 0 2>/dev/null | grep -q "^[[:space:]]*id: 0"; }
wireplumber_running() { kill -0 "$wireplumber_pid" 2>/dev/null; }
start_pipewire() {
    pipewire >>"$work/pipewire.log" 2>&1 &
    pipewire_pid=$!
    pids+=("$pipewire_pid")
    # WirePlumber started before the core answers logs "Failed to connect to
    # PipeWire" and exits, which a loaded machine makes likely.
    wait_for 20 core_up || { echo "PipeWire's core did not answer"; return 1; }
    wireplumber >>"$work/wireplumber.log" 2>&1 &
    wireplumber_pid=$!
    pids+=("$wireplumber_pid")
    # Ready once its policy has chosen the default microphone; the nodes come
    # from PipeWire's own configuration.
    wait_for 20 pw_node_exists test-microphone && wait_for 20 pw_node_exists test-camera &&
        wait_for 20 policy_running || {
        wireplumber_running || echo "WirePlumber exited: $(tail -n 3 "$work/wireplumber.log")"
        return 1
    }
}
stop_pipewire() {
    kill "$wireplumber_pid" "$pipewire_pid" 2>/dev/null
    wait "$wireplumber_pid" "$pipewire_pid" 2>/dev/null
}

# A capture stream on the microphone, and on the camera, as a call program's;
# each start returns once WirePlumber has linked the stream.
recorder_pid=
start_recording() {
    pw-record --target test-microphone "$work/recording.wav" 2>>"$work/recorder.log" &
    recorder_pid=$!
    pids+=("$recorder_pid")
    wait_for 10 source_linked test-microphone
}
stop_recording() { kill "$recorder_pid"; wait "$recorder_pid" 2>/dev/null; }
filming_pid=
start_filming() {
    gst-launch-1.0 -q pipewiresrc target-object=test-camera \
        stream-properties="props,media.type=Video,media.category=Capture,media.role=Camera" ! fakesink \
        2>>"$work/filming.log" &
    filming_pid=$!
    pids+=("$filming_pid")
    wait_for 10 source_linked test-camera
}
stop_filming() { kill "$filming_pid"; wait "$filming_pid" 2>/dev/null; }
