#!/usr/bin/env bash
# The Debian package, built from this tree, checked by lintian: no error and no
# warning (pedantic and informational tags are printed, not failed on).
#
# Usage: lintian_check.sh BUILD_DIR      (a configured and built Linux build)
set -uo pipefail

build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# shellcheck source=../checks.sh
. "$(dirname "$0")/../checks.sh"

check "cpack builds the package" bash -c "cd '$build' && cpack -G DEB -B '$work' >'$work/cpack.log' 2>&1"
deb=$(ls "$work"/tavirel_*.deb 2>/dev/null | head -1)
# Lintian says so when run as root; that line is not about the package.
lintian --pedantic --display-info --fail-on error,warning "$deb" 2>&1 |
    grep -v "running with root privileges is not recommended" >"$work/lintian.log"
status=${PIPESTATUS[0]}
sed 's/^/     /' "$work/lintian.log"
check "lintian finds no error and no warning" test "$status" -eq 0

finish_checks
