#!/usr/bin/env bash
# The Debian packages, built from this tree, checked by lintian: no error, no
# warning, and no hardening tag of any level (the programs are built with
# Debian's hardening flags, cmake/hardening.cmake). Pedantic and informational
# tags are printed, not failed on.
#
# Usage: lintian_check.sh BUILD_DIR      (a configured and built Linux build)
set -uo pipefail

build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# shellcheck source=../checks.sh
. "$(dirname "$0")/../checks.sh"

check "cpack builds the packages" bash -c "cd '$build' && cpack -G DEB -B '$work' >'$work/cpack.log' 2>&1"
for package in lampctl tavirel tavirel-mqtt; do
    deb=$(ls "$work/${package}"_*.deb 2>/dev/null | head -1)
    # Lintian says so when run as root; that line is not about the package.
    lintian --pedantic --display-info --fail-on error,warning "$deb" 2>&1 |
        grep -v "running with root privileges is not recommended" >"$work/lintian.log"
    status=${PIPESTATUS[0]}
    sed 's/^/     /' "$work/lintian.log"
    check "$package: lintian finds no error and no warning" test "$status" -eq 0
    check "$package: no hardening tag" bash -c "! grep -q ' hardening-' '$work/lintian.log'"
done

finish_checks
