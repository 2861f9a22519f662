#!/usr/bin/env bash
# Installs what building and running the Linux tray program needs (the run
# list of scripts/debian-packages.sh, not the test toolchain), builds it in
# build/release, and starts it. One line per step; a step that fails shows
# its whole output (the compiler's errors) and ends the script with its status.
#   scripts/run.sh [TAVIREL OPTIONS]
# Reaching a real lamp as a normal user needs the udev rule installed once:
# the lampctl package (README.md), or
#   sudo cmake --install build/release --component lampctl --prefix /usr
set -euo pipefail
cd "$(dirname "$0")/.."

log=$(mktemp)
trap 'rm -f "$log"' EXIT

# step WHAT COMMAND...: says WHAT on one line, runs COMMAND quietly, and
# shows what it printed only when it fails.
step() {
    local what=$1
    shift
    printf 'run.sh: %s ...' "$what"
    local status=0
    "$@" >"$log" 2>&1 || status=$?
    if [ "$status" -eq 0 ]; then
        echo " done"
        return
    fi
    echo " failed (exit $status):"
    cat "$log" >&2
    exit "$status"
}

step "installing the packages the build needs" ./scripts/setup-debian.sh run
step "configuring build/release" cmake --preset release
step "building build/release/qt/tavirel" cmake --build --preset release --target tavirel
echo "run.sh: starting build/release/qt/tavirel $*"
exec build/release/qt/tavirel "$@"
