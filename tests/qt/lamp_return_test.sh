#!/usr/bin/env bash
# The Linux tray, the real program on the real hidapi and an emulated lamp
# (umockdev), on a private session bus: a lamp pulled out (its node and sysfs
# gone, a remove event) and plugged back in as the next hidraw node, dark,
# shows again the signal the tray holds, also one changed while it was out.
# What the lamp received is read from its report log: one line a report,
# "id command low high length".
#
# Usage: lamp_return_test.sh WITH_EMULATED_LAMP TAVIREL
set -uo pipefail

. "$(dirname "$0")/offscreen_tray_lib.sh"
with_emulated_lamp=$1
tavirel=$2
command -v gdbus >/dev/null || { echo "gdbus is missing"; exit 77; }

report_log=$work/reports
: >"$report_log"

TMPDIR=/tmp "$with_emulated_lamp" --report-log "$report_log" --pull-on-usr1 --return-on-usr2 -- "$tavirel" \
    2>"$work/stderr" &
pid=$!

reports() { cut -d' ' -f1-4 "$report_log" | paste -sd '|'; }
reports_are() { [ "$(reports)" = "$1" ]; }
set_signal() {  # WORDS: the signal "busy" shows them
    gdbus call --session -d example.varnor.Tavirel1 -o /example/varnor/Tavirel1 \
        -m example.varnor.Tavirel1.SetSignal busy "$1" 50 "" >/dev/null 2>&1
}
tray_up() { gdbus introspect --session -d example.varnor.Tavirel1 -o /example/varnor/Tavirel1 >/dev/null 2>&1; }
red_on="101 20 7 0|102 12 0 7|102 20 2 0|102 12 2 0"
yellow_blink="101 20 7 0|102 12 0 7|102 12 4 0|102 20 0 4"

check "the tray is on the bus" wait_for 10 tray_up
check "a signal: red on" set_signal "red on"
check "  ... the lamp got it" wait_for 5 reports_are "$red_on"
kill -USR1 "$pid"
check "the lamp pulled out" wait_for 5 grep -q "lamps pulled out" "$work/stderr"
check "  ... the signal changed meanwhile" set_signal "yellow blink"
kill -USR2 "$pid"
check "  ... plugged back in at the next node" wait_for 5 grep -q "hidraw0 plugged back in as /dev/hidraw1" "$work/stderr"
# All off, then each light lit without auto-off: yellow blinking.
check "  ... it shows the signal as it is now" wait_for 5 reports_are "$red_on|$yellow_blink"
kill -USR1 "$pid"
check "pulled out again" wait_for 5 bash -c "[ \$(grep -c 'lamps pulled out' '$work/stderr') -eq 2 ]"
kill -USR2 "$pid"
check "  ... plugged back in: the signal it held shows again" wait_for 5 reports_are "$red_on|$yellow_blink|$yellow_blink"

kill -TERM "$(ps -o pid= --ppid "$pid" | tr -d ' ')"
wait "$pid"
pid=

# --lamp: the tray drives the second of two lamps, and the first gets nothing;
# a fresh start, nothing kept from the first run (a state folder of its own).
: >"$report_log"
XDG_STATE_HOME=$work/state-lamp TMPDIR=/tmp "$with_emulated_lamp" --lamps 2 --report-log "$report_log" -- "$tavirel" --lamp serial:TB2 \
    2>"$work/stderr-lamp" &
pid=$!
check "--lamp serial:TB2: the tray is on the bus" wait_for 10 tray_up
check "  ... a signal" set_signal "red on"
check "  ... the lamp got it" wait_for 5 reports_are "$red_on"
kill -TERM "$(ps -o pid= --ppid "$pid" | tr -d ' ')"
wait "$pid"
pid=
check "  ... on the lamp chosen" grep -q "/dev/hidraw1 received 4 reports" "$work/stderr-lamp"
check "  ... and nothing on the other" grep -q "/dev/hidraw0 received 0 reports" "$work/stderr-lamp"
TMPDIR=/tmp "$with_emulated_lamp" --lamps 2 -- "$tavirel" --lamp port:9-9 2>"$work/stderr-none"
check "a selector that matches nothing: exit 1" test $? -eq 1
check "  ... one line naming it and what is attached" \
    grep -qx "tavirel: no lamp matches 'port:9-9'; attached: .*TB1.*TB2.*" "$work/stderr-none"
if ((failed > 0)); then cat "$work/stderr" "$work/stderr-lamp" "$work/stderr-none"; fi
finish_checks
