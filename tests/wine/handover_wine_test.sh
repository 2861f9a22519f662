#!/usr/bin/env bash
# The hand-over's timing cases on Windows, under Wine: tavirel_simulated.exe
# (the tray program on a simulated lamp that logs every report it takes, and
# can be held in the middle of a command) runs, and lampctl.exe hands it
# commands through WM_COPYDATA while its menu is open (a nested message loop)
# and while a command of its own is under way (busy). Holding a command is
# what the emulated lamp cannot do; the rest of the hand-over (lampctl.exe red
# on, malformed records, the tray killed) runs against the real tavirel.exe on
# the emulated lamp in run_wine_suite.py's "tavirel.exe with a lamp" run.
#
# Usage: handover_wine_test.sh [BUILD_DIR]   (default build/win64, already built)
set -uo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/win64}
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver

# shellcheck source=../checks.sh
. tests/checks.sh

work=$(mktemp -d)
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    $wineserver -k >/dev/null 2>&1
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
wait_for 10 test -s "$work/display" || { echo "Xvfb did not start"; echo "0 passed, 1 failed"; exit 1; }
export DISPLAY=":$(cat "$work/display")"
# A copy of the Wine suites' template prefix (or a prefix of its own when
# run alone), booted on this screen.
python3 tests/wine/wine_prefix.py copy "$WINEPREFIX" ||
    { echo "no Wine prefix"; echo "0 passed, 1 failed"; exit 1; }
timeout 120 "$wine" wineboot >/dev/null 2>&1

# Wine's shell (and its tray) stays up while this holds it.
mkfifo "$work/hold"
"$wine" "$build/tests/wine/wine_probe.exe" hold <"$work/hold" >"$work/hold.out" 2>/dev/null &
pids+=($!)
exec 5>"$work/hold"
held() { grep -q ready "$work/hold.out"; }
wait_for 60 held

log="$work/reports"
: >"$log"
hold="$work/hold-command"  # while it exists, the tray stops in the middle of a command
TAVIREL_SIM_LAYOUT=4 TAVIREL_REPORT_LOG="Z:${log//\//\\}" TAVIREL_HOLD_FILE="Z:${hold//\//\\}" "$wine" "$build/shell/tavirel_simulated.exe" >/dev/null 2>&1 &
tray_pid=$!
pids+=("$tray_pid")

probe() { "$wine" "$build/tests/wine/handover_probe.exe" "$@" 2>/dev/null | tr -d '\r'; }
status_is() { [ "$(probe status)" = "$1" ]; }
report_count() { wc -l <"$log"; }
lampctl() {
    "$wine" "$build/cli/lampctl.exe" "$@" >"$work/out" 2>"$work/err"
    echo $? >"$work/status"
    tr -d '\r' <"$work/out" >"$work/out.txt"
    tr -d '\r' <"$work/err" >"$work/err.txt"
}
lampctl_exit() { [ "$(cat "$work/status")" = "$1" ]; }

check "the tray program answers a status record: Off, Auto Off on" wait_for 60 status_is "picture=off auto-off=1"

# The menu open: TrackPopupMenu runs a nested message loop, and the record
# arrives inside it. It runs at once (the menu is not a command), once.
check "the tray's menu opens" bash -c "'$wine' '$build/tests/wine/handover_probe.exe' open-menu"
menu_open() { probe menu-open >/dev/null; }
check "  ... and stays open" wait_for 20 menu_open
n=$(report_count)
lampctl green on
check "lampctl.exe green on while the menu is open exits 0" lampctl_exit 0
check "  ... the lamp got auto-off, stop flashing, green on, once" \
    test "$(tail -n +$((n + 1)) "$log" | cut -d' ' -f1-4 | paste -sd '|')" = "101 20 7 0|102 12 0 7|102 20 1 0|102 12 1 0"
check "  ... the picture is green" status_is "picture=green auto-off=1"
check "  ... and the menu is still open" menu_open
probe cancel-menu >/dev/null
menu_closed() { ! menu_open; }
check "the menu closes without a choice" wait_for 20 menu_closed
check "  ... and nothing more was sent" test "$(report_count)" -eq $((n + 4))

# A record in the middle of a command of the tray's own (it arrives while the
# command waits, as in Shell_NotifyIcon): answered busy, nothing done, and
# the command finishes undisturbed.
touch "$hold"
n=$(report_count)
"$wine" "$build/tests/wine/wine_probe.exe" command 32779 >/dev/null 2>&1  # the menu's Green On
count_is() { [ "$(report_count)" -eq "$1" ]; }
check "a menu command stops after its first report" wait_for 20 count_is $((n + 1))
check "  ... a run record then is answered busy" test "$(probe send run 8 1 4 1)" = "reply=4"
check "  ... and sends nothing" count_is $((n + 1))
check "  ... a status record is still answered" status_is "picture=green auto-off=1"
"$wine" "$build/cli/lampctl.exe" red on >/dev/null 2>&1 &
lampctl_pid=$!
rm "$hold"
# lampctl.exe's red on may follow at once: at least the green on's four.
count_at_least() { [ "$(report_count)" -ge "$1" ]; }
check "the menu command finishes" wait_for 20 count_at_least $((n + 4))
wait "$lampctl_pid"
check "lampctl.exe red on, sent meanwhile, exits 0 (sent again while busy)" test $? -eq 0
check "  ... the lamp got green on whole, then red on" \
    test "$(tail -n +$((n + 1)) "$log" | cut -d' ' -f1-4 | paste -sd '|')" = \
    "101 20 7 0|102 12 0 7|102 20 1 0|102 12 1 0|101 20 7 0|102 12 0 7|102 20 4 0|102 12 4 0"
check "  ... and the picture is red" status_is "picture=red auto-off=1"

# A timed state whose time is up while a command of the tray's own runs: the
# end waits its turn, so the command's reports go out whole and the put-back
# follows them, never between.
n=$(report_count)
lampctl yellow on --for 1s
check "lampctl.exe yellow on --for 1s is handed to the tray and exits 0 at once" lampctl_exit 0
check "  ... the lamp got yellow on" wait_for 20 count_is $((n + 4))
touch "$hold"
"$wine" "$build/tests/wine/wine_probe.exe" command 32779 >/dev/null 2>&1  # the menu's Green On
check "a menu command stops after its first report" wait_for 20 count_is $((n + 5))
# The second the timed state lasts goes by while the command is held.
sleep 2
check "  ... and nothing else was sent meanwhile" count_is $((n + 5))
rm "$hold"
check "the command and then the put-back go out" wait_for 20 count_at_least $((n + 12))
check "  ... yellow on, green on whole, then what was lit before (red)" \
    test "$(tail -n +$((n + 1)) "$log" | cut -d' ' -f1-4 | paste -sd '|')" = \
    "101 20 7 0|102 12 0 7|102 20 2 0|102 12 2 0|101 20 7 0|102 12 0 7|102 20 1 0|102 12 1 0|101 20 7 0|102 12 0 7|102 20 4 0|102 12 4 0"

exec 5>&-
finish_checks
