#!/usr/bin/env bash
# The Debian packages, built from this tree with cpack and installed with dpkg
# into a throw-away root (dpkg --root; never this machine's /usr): each holds
# exactly its files, the tray and the MQTT node depend on lampctl (for the
# udev rule) and the MQTT node on nothing of Qt; installed, every file is in
# place, the programs run from there and their libraries resolve, lampctl's
# rule is the one it prints, the desktop entries and units are valid, man
# finds the pages; removed and purged, nothing of them is left.
#
# Usage: deb_package_test.sh BUILD_DIR
set -uo pipefail

build=$(cd "$1" && pwd)
skip() { echo "skipped: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "dpkg --root needs root to give the files their owners"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root

# shellcheck source=../checks.sh
. "$(dirname "$0")/../checks.sh"

# The parts loaded at run time sit in the packages' private multiarch
# directory.
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
lampctl_files=(
    /usr/bin/lampctl
    /usr/lib/$multiarch/tavirel/lampctl-options.so
    /usr/lib/udev/rules.d/70-tavirel-lamp.rules
    /usr/share/bash-completion/completions/lampctl
    /usr/share/man/man1/lampctl.1.gz
    /usr/share/doc/lampctl/copyright
    /usr/share/doc/lampctl/changelog.gz
)
tavirel_files=(
    /usr/bin/tavirel
    /usr/lib/$multiarch/tavirel/tavirel-signals.so
    /usr/share/applications/tavirel.desktop
    /usr/share/tavirel/autostart/tavirel.desktop
    /usr/share/man/man1/tavirel.1.gz
    /usr/share/doc/tavirel/copyright
    /usr/share/doc/tavirel/changelog.gz
)
for size in 16 22 24 32 48 64 128; do tavirel_files+=("/usr/share/icons/hicolor/${size}x${size}/apps/tavirel.png"); done
mqtt_files=(
    /usr/bin/tavirel-mqtt
    /usr/bin/tavireld
    /usr/lib/systemd/user/tavirel-mqtt.service
    /usr/lib/systemd/user/tavireld.service
    /usr/share/tavirel/mqtt/tavirel-mqtt-system.service
    /usr/share/tavirel/mqtt/mqtt.env.example
    /usr/share/tavirel/tavireld/tavireld-system.service
    /usr/share/man/man1/tavirel-mqtt.1.gz
    /usr/share/man/man1/tavireld.1.gz
    /usr/share/doc/tavirel-mqtt/copyright
    /usr/share/doc/tavirel-mqtt/changelog.gz
)
all_files=("${lampctl_files[@]}" "${tavirel_files[@]}" "${mqtt_files[@]}")

deb_of() { ls "$work/debs/$1"_*.deb 2>/dev/null | head -1; }
# holds PACKAGE FILE...: the package's regular files are exactly FILE...
holds() {
    local package=$1; shift
    local got want
    got=$(dpkg-deb -c "$(deb_of "$package")" | awk '$1 ~ /^-/ {print substr($6, 2)}' | sort)
    want=$(printf '%s\n' "$@" | sort)
    [ "$got" = "$want" ] || { diff <(echo "$want") <(echo "$got") | sed 's/^/     /'; return 1; }
}
depends_on() { dpkg-deb -f "$(deb_of "$1")" Depends | grep -q "$2"; }
free_of_qt() { ! depends_on tavirel-mqtt libqt6 && ! depends_on lampctl libqt6; }
# described PACKAGE SYNOPSIS FIRST-LINE: the Description as apt show prints
# it: the synopsis, then the long text, each line one space in and none
# starting with anything else (no ";" from a CMake list).
described() {
    local text; text=$(dpkg-deb -f "$(deb_of "$1")" Description)
    [ "$(sed -n 1p <<<"$text")" = "$2" ] && [ "$(sed -n 2p <<<"$text")" = " $3" ] &&
        ! sed 1d <<<"$text" | grep -qv '^ [^ ;]' || { sed 's/^/     /' <<<"$text"; return 1; }
}
in_root() { dpkg --root="$root" --force-script-chrootless "$@" >>"$work/dpkg.log" 2>&1 || { sed 's/^/     /' "$work/dpkg.log"; return 1; }; }
status_is() { [ "$(dpkg-query --root="$root" -W -f='${Status}' "$1" 2>/dev/null)" = "$2" ]; }
all_present() { local f; for f in "$@"; do [ -f "$root$f" ] || { echo "missing $f"; return 1; }; done; }
none_present() { local f; for f in "${all_files[@]}"; do [ ! -e "$root$f" ] || { echo "left behind $f"; return 1; }; done; }
libraries_resolve() {
    ! ldd "$root/usr/bin/tavirel" "$root/usr/bin/lampctl" "$root/usr/bin/tavirel-mqtt" "$root/usr/bin/tavireld" \
        "$root/usr/lib/$multiarch/tavirel/tavirel-signals.so" "$root/usr/lib/$multiarch/tavirel/lampctl-options.so" |
        grep "not found"
}
# The installed tray loads the installed signals part (it is found from the
# program's own directory) to check a configuration.
signals_part_loads() {
    printf '[priorities]\nfeed = 40\n' >"$work/signals.toml"
    [ "$("$root/usr/bin/tavirel" --check-config "$work/signals.toml" 2>&1)" = "$work/signals.toml: ok" ]
}
rule_is_lampctls() { "$root/usr/bin/lampctl" --udev-rule | cmp -s - "$root/usr/lib/udev/rules.d/70-tavirel-lamp.rules"; }
entries_valid() {
    desktop-file-validate "$root/usr/share/applications/tavirel.desktop" &&
        desktop-file-validate "$root/usr/share/tavirel/autostart/tavirel.desktop"
}
# No unknown key and no unparsable value in the units (systemd-analyze may be
# absent where systemd is; the check passes there). Missing man pages and the
# like are not its business.
units_valid() {
    command -v systemd-analyze >/dev/null || return 0
    local unit
    for unit in /usr/lib/systemd/user/tavirel-mqtt.service /usr/share/tavirel/mqtt/tavirel-mqtt-system.service \
        /usr/lib/systemd/user/tavireld.service /usr/share/tavirel/tavireld/tavireld-system.service; do
        cp "$root$unit" "$work/tavirel-mqtt.service"
        ! systemd-analyze verify "$work/tavirel-mqtt.service" 2>&1 | grep -E "Unknown|[Ii]nvalid|[Ff]ailed to parse" || return 1
    done
}
man_finds() { local page; for page in lampctl tavirel tavirel-mqtt tavireld; do man -M "$root/usr/share/man" -w "$page" >/dev/null || return 1; done; }
# lampctl's postinst run for real, in a mount namespace of its own over a
# copy of /etc (this machine's groups are left as they are): it makes the
# system group the rule gives the lamps to, a second run (an upgrade) finds
# it made, and the package depends on adduser for it.
postinst_makes_group() {
    local group gid
    group=$(sed -n 's/.*GROUP="\([^"]*\)".*/\1/p' "$root/usr/lib/udev/rules.d/70-tavirel-lamp.rules" | sort -u)
    [ -n "$group" ] && [ "$(wc -l <<<"$group")" -eq 1 ] || { echo "     the rule names no one group: $group"; return 1; }
    ! getent group "$group" >/dev/null || { echo "     this machine has a group $group already"; return 1; }
    dpkg-deb -e "$(deb_of lampctl)" "$work/control" && cp -a /etc "$work/etc" || return 1
    unshare --mount sh -c "mount --bind '$work/etc' /etc && '$work/control/postinst' configure &&
        '$work/control/postinst' configure 2.0 && getent group '$group'" >"$work/postinst.log" 2>&1 ||
        { sed 's/^/     /' "$work/postinst.log"; return 1; }
    gid=$(tail -n 1 "$work/postinst.log" | cut -d: -f3)
    # A system group: below the first user group (login.defs GID_MIN).
    [ "$(grep -c "^$group:" "$work/etc/group")" -eq 1 ] && [ -n "$gid" ] &&
        [ "$gid" -lt "$(awk '$1 == "GID_MIN" {print $2}' /etc/login.defs)" ] &&
        ! getent group "$group" >/dev/null && depends_on lampctl adduser ||
        { sed 's/^/     /' "$work/postinst.log"; return 1; }
}
forgotten() { local p; for p in lampctl tavirel tavirel-mqtt; do ! dpkg-query --root="$root" -W "$p" >/dev/null 2>&1 || return 1; done; }

# The throw-away root's dpkg database says this machine's packages are
# installed (their files are not there: the programs load this machine's
# libraries when run from the root), so the packages' dependencies are
# checked against Debian 12's versions, not forced.
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
# Any package of ours this machine has is left out of it.
awk -v RS= -v ORS='\n\n' '!/^Package: (lampctl|tavirel|tavirel-mqtt)\n/' /var/lib/dpkg/status >"$root/var/lib/dpkg/status"
touch "$root/var/lib/dpkg/available"

check "cpack builds the three packages" bash -c "cd '$build' && cpack -G DEB -B '$work/debs' >'$work/cpack.log' 2>&1"
check "  ... lampctl holds exactly its files" holds lampctl "${lampctl_files[@]}"
check "  ... tavirel holds exactly its files" holds tavirel "${tavirel_files[@]}"
check "  ... tavirel-mqtt holds exactly its files" holds tavirel-mqtt "${mqtt_files[@]}"
check "  ... tavirel and tavirel-mqtt depend on lampctl" bash -c "$(declare -f deb_of depends_on); work='$work'; depends_on tavirel 'lampctl (=' && depends_on tavirel-mqtt 'lampctl (='"
check "  ... neither lampctl nor tavirel-mqtt needs Qt" free_of_qt
check "  ... lampctl is described as apt show should show it" described lampctl \
    "USB signal lamp from the command line" \
    "Switches the green, red and yellow lights of a USB signal lamp on, off or to"
check "  ... tavirel too" described tavirel "USB signal lamp from a tray icon" \
    "A menu on a notification-area icon switches the green, red and yellow lights"
check "  ... tavirel-mqtt too" described tavirel-mqtt "USB signal lamp on an MQTT broker" \
    "Drives a USB signal lamp from an MQTT broker and announces it to Home"
check "dpkg --root installs lampctl" in_root -i "$(deb_of lampctl)"
check "  ... lampctl runs from the root" bash -c "'$root/usr/bin/lampctl' --help >/dev/null"
check "  ... its udev rule is the one lampctl prints" rule_is_lampctls
check "  ... its postinst makes the rule's group, once, as a system group" postinst_makes_group
check "dpkg --root installs tavirel and tavirel-mqtt" in_root -i "$(deb_of tavirel)" "$(deb_of tavirel-mqtt)"
check "  ... all three are recorded as installed" bash -c "$(declare -f status_is); root='$root'
    status_is lampctl 'install ok installed' && status_is tavirel 'install ok installed' &&
    status_is tavirel-mqtt 'install ok installed'"
check "  ... every file is in place" all_present "${all_files[@]}"
check "  ... the programs' libraries resolve" libraries_resolve
check "  ... the tray loads its signals part from the root" signals_part_loads
check "  ... tavirel-mqtt runs from the root" bash -c "'$root/usr/bin/tavirel-mqtt' --version >/dev/null"
check "  ... the desktop entries are valid" entries_valid
check "  ... man finds the pages" man_finds
check "  ... the systemd units are well-formed" units_valid
check "dpkg --root removes all three" in_root -r tavirel tavirel-mqtt lampctl
check "  ... leaving no file behind" none_present
check "dpkg --root purges them" in_root -P tavirel tavirel-mqtt lampctl
check "  ... and dpkg forgets them" forgotten

finish_checks
