#!/usr/bin/env bash
# Builds everything and runs every test. Quiet on success; exits non-zero on
# the first failure.
set -euo pipefail
cd "$(dirname "$0")/.."

# Each step's time, and the total at the end: where CI's minutes go.
started=$SECONDS
elapsed() { local s=$(($1)); printf '%d:%02d' $((s / 60)) $((s % 60)); }
trap 'echo "total $(elapsed "SECONDS - started")"' EXIT

step() {
  local name=$1; shift
  local log; log=$(mktemp)
  local step_started=$SECONDS
  if "$@" >"$log" 2>&1; then
    # Suites end with a "N passed, N failed" line; ctest with a percentage.
    local summary
    summary=$(grep -E '[0-9]+ passed, [0-9]+ failed|tests passed' "$log" | tail -n 1 || true)
    echo "ok   $(elapsed "SECONDS - step_started")  $name${summary:+  ($summary)}"
    rm -f "$log"
  else
    echo "FAIL $(elapsed "SECONDS - step_started")  $name" >&2
    tail -n 200 "$log" >&2
    exit 1
  fi
}

step "sources formatted as .clang-format says" scripts/check-format.sh
# Nothing else writes the home's state folder here: every ctest run checks
# that the tests left it as they found it (tests/home_state_check.sh).
export TAVIREL_CHECK_HOME_STATE=1
step "native build and tests (dev)" cmake --workflow --preset dev
# One clang build with the sanitizers serves the tests and the fuzz targets.
step "sanitizer build and tests, with the fuzz targets (asan)" cmake --workflow --preset asan
step "fuzz targets over their corpus, 15 s each, two at a time (asan)" scripts/fuzz.sh --build build/asan 15
step "Windows 32-bit build (win32)" cmake --workflow --preset win32
step "Windows 64-bit build (win64)" cmake --workflow --preset win64
step "Windows installers and zips (win32, win64)" \
  bash -c "cmake --build build/win32 --target package && cmake --build build/win64 --target package"
step "Debian package passes lintian (dev)" tests/packaging/lintian_check.sh build/dev
# One Wine prefix for all the Wine suites, each of which copies it for each
# of its sessions.
wine_template=$(mktemp -d /tmp/tavirel-wine-template.XXXXXX)
trap 'rm -rf "$wine_template"; echo "total $(elapsed "SECONDS - started")"' EXIT
step "a Wine prefix made once for the Wine suites" python3 tests/wine/wine_prefix.py make "$wine_template"
export TAVIREL_WINE_TEMPLATE=$wine_template
# The Wine suites reach emulated lamps through the dev build's lamp_bus.
step "lampctl.exe with emulated lamps under Wine (win64)" \
  python3 tests/wine/lampctl_lamp_suite.py --build build/win64 --native build/dev
step "lampctl.exe choosing among lamps by serial under Wine (win64)" \
  python3 tests/wine/lampctl_lamps_suite.py --build build/win64 --native build/dev
step "lampctl.exe with other makers' emulated lamps under Wine (win64)" \
  python3 tests/wine/lampctl_makers_suite.py --build build/win64 --native build/dev
step "Windows tray program under Wine (win64)" \
  python3 tests/wine/run_wine_suite.py --build build/win64 --native build/dev
step "the Windows tray's signals under Wine (win64)" \
  python3 tests/wine/signals_wine_suite.py --build build/win64 --native build/dev
step "the Windows tray's /lamp: and a lamp plugged back under Wine (win64)" \
  python3 tests/wine/lamp_return_suite.py --build build/win64 --native build/dev
step "Windows installer under Wine (win64)" python3 tests/wine/installer_test.py --build build/win64
step "hand-over to the tray under Wine (win64)" tests/wine/handover_wine_test.sh build/win64
# Each benchmark once, its figures not judged: one that no longer runs fails here.
step "every benchmark once, one round each (bench/all.sh --quick)" bench/all.sh --quick build/dev
