# A benchmark's scratch folder and the processes it starts, both gone however
# it ends: source it, then append every background pid to pids.
work=$(mktemp -d)
# What the programs keep across a restart stays here, not in the home.
export XDG_STATE_HOME=$work/state
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
