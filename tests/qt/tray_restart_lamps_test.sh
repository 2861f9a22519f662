#!/usr/bin/env bash
# The Linux tray holding two lamps (tavirel --all) restarts in place: the
# real program on the real hidapi, two lamps umockdev emulates, on Xvfb and a
# private session bus. Started with no tray to dock in, Qt takes XEmbed; when
# a StatusNotifier watcher and host come, only a new process can reach them,
# so the program runs itself again in the same process, carrying its
# sessions. Both lamps' sessions come back: each lamp's signal, with the time
# it has left, and its lights, and nothing is sent to either lamp on the way.
#
# Usage: tray_restart_lamps_test.sh WITH_EMULATED_LAMP TAVIREL
set -uo pipefail

# shellcheck source=private_bus.sh
. "$(dirname "$0")/private_bus.sh"
on_private_bus 0 dbus-run-session gdbus busctl status-notifier-watcher gtk-sni-tray-standalone -- "$@"

with_emulated_lamp=$1 program=$2
# shellcheck source=tray_test_lib.sh
. "$(dirname "$0")/tray_test_lib.sh"

unset QT_QPA_PLATFORM
export NO_AT_BRIDGE=1 TMPDIR=/tmp XDG_CONFIG_HOME="$work/config"
mkdir "$work/lamps"
emulator_options=(--lamps 2 --transfer-log "$work/lamps")
program_options=(--all)

bus_name=example.varnor.Tavirel1 root=/example/varnor/Tavirel1
first=$root/lamps/TB1 second=$root/lamps/TB2
taken() { grep -s '^set .* ok$' "$work/lamps/hidraw$1.log" | cut -d' ' -f3-6; }
lamp_reports() { taken "$1" | paste -sd '|'; }
reports_are() { [ "$(lamp_reports "$1")" = "$2" ]; }
property() { busctl --user get-property "$bus_name" "$1" "$bus_name" "$2" 2>/dev/null; }
tray_up() { property "$root" Indicator >/dev/null; }
red_on="101 20 7 0|102 12 0 7|102 20 2 0|102 12 2 0"
yellow_blink="101 20 7 0|102 12 0 7|102 12 4 0|102 20 0 4"

start_xvfb
check "the tray holding two lamps starts with no tray to dock in" start_program
check "  ... it is on the bus" wait_for 10 tray_up
check "SetSignal on the first lamp: red on, no end" \
    gdbus call --session -d "$bus_name" -o "$first" -m "$bus_name.SetSignal" busy "red on" 50 "" >/dev/null
check "SetSignal on the second: yellow blink for 30s" \
    gdbus call --session -d "$bus_name" -o "$second" -m "$bus_name.SetSignal" lunch "yellow blink" 60 30s >/dev/null
check "  ... each lamp shows its own" wait_for 5 bash -c "
    [ \"\$(grep -s '^set .* ok\$' '$work/lamps/hidraw0.log' | cut -d' ' -f3-6 | paste -sd '|')\" = '$red_on' ] &&
    [ \"\$(grep -s '^set .* ok\$' '$work/lamps/hidraw1.log' | cut -d' ' -f3-6 | paste -sd '|')\" = '$yellow_blink' ]"
pid_before=$program_pid
sent_before="$(lamp_reports 0)#$(lamp_reports 1)"

# A panel comes: the program restarts in place to reach it.
check "a watcher comes" start_watcher
start_host
check "  ... and its host" wait_for 10 host_registered
check "  ... the restarted program's icon registers with the watcher" wait_for 15 item_registered
check "  ... the same process, run again" bash -c "[ -d /proc/$pid_before ] && [ \"\$(ps -o pid= --ppid $waited_pid | tr -d ' ')\" = $pid_before ]"
check "  ... on the bus again" wait_for 10 tray_up

check "the first lamp's session came back: its signal" \
    test "$(property "$first" Signals)" = 'a(ssix) 1 "busy" "red on" 50 -1'
second_signals=$(property "$second" Signals)
check "  ... the second's: its signal, with the time it has left" \
    test "$(sed -E 's/ 60 (2[0-9]|30)$/ 60 NN/' <<<"$second_signals")" = 'a(ssix) 1 "lunch" "yellow blink" 60 NN'
check "  ... each one's lights" bash -c "
    busctl --user get-property $bus_name $first $bus_name Lights | grep -q '\"red\" \"on\"' &&
    busctl --user get-property $bus_name $second $bus_name Lights | grep -q '\"yellow\" \"blink\"'"
check "  ... and nothing was sent to either lamp on the way" test "$(lamp_reports 0)#$(lamp_reports 1)" = "$sent_before"

check "EndSignal on the second lamp: the session goes on where it was" \
    gdbus call --session -d "$bus_name" -o "$second" -m "$bus_name.EndSignal" lunch >/dev/null
check "  ... it puts back what it showed before (nothing: all off)" wait_for 5 bash -c \
    "[ \"\$(grep -s '^set .* ok\$' '$work/lamps/hidraw1.log' | wc -l)\" -gt 4 ]"
check "  ... and the first lamp keeps its red" test "$(lamp_reports 0)" = "$red_on"
if ((failed > 0)); then cat "$work/stderr"; echo "$second_signals"; fi
finish_checks
