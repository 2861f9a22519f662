#!/usr/bin/env bash
# Builds everything and runs every test. Quiet on success; exits non-zero on
# the first failure.
set -euo pipefail
cd "$(dirname "$0")/.."

step() {
  local name=$1; shift
  local log; log=$(mktemp)
  if "$@" >"$log" 2>&1; then
    # Suites end with a "N passed, N failed" line; ctest with a percentage.
    local summary
    summary=$(grep -E '[0-9]+ passed, [0-9]+ failed|tests passed' "$log" | tail -n 1 || true)
    echo "ok   $name${summary:+  ($summary)}"
    rm -f "$log"
  else
    echo "FAIL $name" >&2
    tail -n 200 "$log" >&2
    exit 1
  fi
}

step "native build and tests (dev)" cmake --workflow --preset dev
step "sanitizer build and tests (asan)" cmake --workflow --preset asan
step "Windows 32-bit build (win32)" cmake --workflow --preset win32
step "Windows 64-bit build (win64)" cmake --workflow --preset win64
step "lampctl.exe under Wine (win64)" tests/wine/lampctl_smoke.sh
step "Windows tray program under Wine (win64)" python3 tests/wine/run_wine_suite.py --build build/win64
step "hand-over to the tray under Wine (win64)" tests/wine/handover_wine_test.sh build/win64
