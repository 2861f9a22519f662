#!/usr/bin/env bash
# Installs what building and running the Linux tray program needs (the run
# list of scripts/debian-packages.sh, not the test toolchain), builds it and
# lampctl in build/release, says where lampctl is, and starts the tray. One line per step; a step that fails shows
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
step "building build/release/qt/tavirel and build/release/cli/lampctl" \
    cmake --build --preset release --target tavirel lampctl
echo "run.sh: lampctl is build/release/cli/lampctl (try: build/release/cli/lampctl status)"
echo "run.sh: starting build/release/qt/tavirel $*"
exec build/release/qt/tavirel "$@"
