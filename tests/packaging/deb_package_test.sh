#!/usr/bin/env bash
# The Debian package installs and removes cleanly with dpkg: every file in
# place, the programs' libraries resolved, the desktop entries valid, and
# nothing of it left after removal. Needs root; installs into /usr for the
# length of the test.
#
# Usage: deb_package_test.sh BUILD_DIR
set -uo pipefail

build=$(cd "$1" && pwd)
skip() { echo "skipped: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "dpkg -i needs root"
# Another build tree's run of this test installs the same package into the
# same /usr: one at a time, machine-wide.
exec {lock}>/run/lock/tavirel-deb-package-test.lock
flock -w 300 "$lock" || { echo "another deb_package_test held the lock for 300 s"; echo "0 passed, 1 failed"; exit 1; }
if dpkg-query -W -f='${Status}' tavirel 2>/dev/null | grep -q "ok installed"; then
    skip "a tavirel package is installed already; it is left alone"
fi

work=$(mktemp -d)
installed=
cleanup() {
    [ -n "$installed" ] && dpkg -P tavirel >/dev/null 2>&1
    rm -rf "$work"
}
trap cleanup EXIT

# shellcheck source=../checks.sh
. "$(dirname "$0")/../checks.sh"

files=(
    /usr/bin/tavirel
    /usr/bin/lampctl
    /usr/bin/tavirel-mqtt
    /usr/lib/systemd/user/tavirel-mqtt.service
    /usr/share/tavirel/mqtt/tavirel-mqtt-system.service
    /usr/share/tavirel/mqtt/mqtt.env.example
    /usr/lib/udev/rules.d/70-tavirel-lamp.rules
    /usr/share/applications/tavirel.desktop
    /usr/share/tavirel/autostart/tavirel.desktop
    /usr/share/man/man1/lampctl.1.gz
    /usr/share/man/man1/tavirel.1.gz
    /usr/share/man/man1/tavirel-mqtt.1.gz
    /usr/share/bash-completion/completions/lampctl
    /usr/share/doc/tavirel/copyright
    /usr/share/doc/tavirel/changelog.gz
)
for size in 16 22 24 32 48 64 128; do files+=("/usr/share/icons/hicolor/${size}x${size}/apps/tavirel.png"); done

all_present() { local f; for f in "${files[@]}"; do [ -f "$f" ] || { echo "missing $f"; return 1; }; done; }
none_present() { local f; for f in "${files[@]}"; do [ ! -e "$f" ] || { echo "left behind $f"; return 1; }; done; }
libraries_resolve() { ! ldd /usr/bin/tavirel /usr/bin/lampctl /usr/bin/tavirel-mqtt | grep "not found"; }
entries_valid() {
    desktop-file-validate /usr/share/applications/tavirel.desktop &&
        desktop-file-validate /usr/share/tavirel/autostart/tavirel.desktop
}
# No unknown key and no unparsable value in the units (systemd-analyze may be
# absent where systemd is; the check passes there). Missing man pages and the
# like are not its business.
units_valid() {
    command -v systemd-analyze >/dev/null || return 0
    local unit
    for unit in /usr/lib/systemd/user/tavirel-mqtt.service /usr/share/tavirel/mqtt/tavirel-mqtt-system.service; do
        cp "$unit" "$work/tavirel-mqtt.service"
        ! systemd-analyze verify "$work/tavirel-mqtt.service" 2>&1 | grep -E "Unknown|[Ii]nvalid|[Ff]ailed to parse" || return 1
    done
}
status_is() { [ "$(dpkg-query -W -f='${Status}' tavirel 2>/dev/null)" = "$1" ]; }
not_known() { ! dpkg-query -W -f='${Status}' tavirel 2>/dev/null | grep -q installed; }

check "cpack builds the package" bash -c "cd '$build' && cpack -G DEB -B '$work' >'$work/cpack.log' 2>&1"
deb=$(ls "$work"/tavirel_*.deb 2>/dev/null | head -1)
check "none of its files are on the system yet" none_present
check "dpkg -i installs it" bash -c "dpkg -i '$deb' >'$work/install.log' 2>&1" && installed=1
check "  ... it is recorded as installed" status_is "install ok installed"
check "  ... every file is in place" all_present
check "  ... the programs' libraries resolve" libraries_resolve
check "  ... the desktop entries are valid" entries_valid
check "  ... lampctl runs" bash -c "/usr/bin/lampctl --version >/dev/null"
check "  ... man finds its pages" bash -c "man -w lampctl >/dev/null && man -w tavirel >/dev/null && man -w tavirel-mqtt >/dev/null"
check "  ... tavirel-mqtt runs" bash -c "/usr/bin/tavirel-mqtt --version >/dev/null"
check "  ... its systemd units are well-formed" units_valid
check "dpkg -r removes it" bash -c "dpkg -r tavirel >'$work/remove.log' 2>&1"
check "  ... leaving no file behind" none_present
check "dpkg -P purges what is left of it" bash -c "dpkg -P tavirel >/dev/null 2>&1" && installed=
check "  ... and dpkg forgets it" not_known

finish_checks
