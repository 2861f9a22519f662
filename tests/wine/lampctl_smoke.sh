#!/usr/bin/env bash
# The Windows lampctl.exe (win64 preset) under Wine, which has no HID lamp:
# it must say "no lamp found" and exit 1, and reject a bad colour with 2.
# Skips, saying so, while the tree has no Win32 HID adapter to build it with.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build/win64

cmake --preset win64 >/dev/null
if ! cmake --build "$build" --target help | grep -q '^lampctl:'; then
  echo "skipped: no Win32 HID adapter in the tree, so no lampctl.exe"
  exit 0
fi
cmake --build "$build" --target lampctl >/dev/null

# Debian's wine64 package; the "wine" wrapper package is only recommended.
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
# A fresh prefix for every run, so nothing of an earlier one can hide a fault.
export WINEPREFIX=$(mktemp -d /tmp/lampctl-wine.XXXXXX) WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Stop this prefix's wineserver however the script ends.
trap '$wineserver -k >/dev/null 2>&1 || true; rm -rf "$WINEPREFIX"' EXIT
# Create the prefix first, so its chatter stays out of the checked output.
timeout 300 "$wine" wineboot --init >/dev/null 2>&1

checks=0
failures=0
expect() {  # expect STATUS STDERR ARGS...
  local want_status=$1 want_err=$2; shift 2
  local err status=0
  checks=$((checks + 1))
  err=$(timeout 300 "$wine" "$build/cli/lampctl.exe" "$@" 2>&1 >/dev/null | tr -d '\r') || status=$?
  # Wine may add lines of its own; the program's line must be among them.
  if [ "$status" -ne "$want_status" ] || ! grep -qFx -- "$want_err" <<<"$err"; then
    echo "lampctl.exe $*: exit $status, stderr [$err]; expected exit $want_status, stderr [$want_err]" >&2
    failures=$((failures + 1))
  fi
}
expect 1 "lampctl: no lamp found" red on
expect 1 "lampctl: no lamp found" status
expect 2 "lampctl: unknown colour 'blu'" blu on
echo "$((checks - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
