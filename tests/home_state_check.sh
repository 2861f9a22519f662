#!/usr/bin/env bash
# Around a ctest run: "before" empties the tests' own state folders (BUILD/*/test_state)
# and lists what $HOME/.local/state/tavirel holds; "after" fails when the run
# changed that list: some test wrote the signals of whoever runs the tests.
set -euo pipefail
phase=$1 build=$2 list=$3
home_state=${HOME:?}/.local/state/tavirel

listing() {
  if [[ -d $home_state ]]; then
    find "$home_state" -printf '%P %s %T@\n' | LC_ALL=C sort
  fi
}

case $phase in
before)
  find "$build" -mindepth 1 -maxdepth 3 -type d -name test_state -prune -exec rm -rf {} +
  listing >"$list"
  ;;
after)
  # Another program of the user's (a tray, another checkout's tests) may
  # write there meanwhile: checked where nothing else runs, as in CI
  # (scripts/test.sh), else skipped.
  if [[ -z ${TAVIREL_CHECK_HOME_STATE:-} ]]; then
    echo "not checked: set TAVIREL_CHECK_HOME_STATE=1 where nothing else writes $home_state"
    exit 77
  fi
  if ! diff <(cat "$list") <(listing) >&2; then
    echo "FAIL: the tests changed $home_state (above: < before, > after)" >&2
    exit 1
  fi
  echo "ok: $home_state as before the tests"
  ;;
esac
