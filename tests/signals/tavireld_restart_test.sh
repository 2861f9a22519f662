#!/usr/bin/env bash
# tavireld keeps the webhook's signals across a restart: the real program on
# the real hidapi and an emulated lamp (umockdev), driven with the real curl.
# A signal with and without "for" comes back after a stop and a start (the
# lamp shows it, GET /state lists it with the time it has left); one whose
# time ran out while the program was down does not; a kept file the program
# did not write, or a FIFO in its place, is set aside and said in one line.
#
# Usage: tavireld_restart_test.sh WITH_EMULATED_LAMP TAVIREL
set -uo pipefail
with_emulated_lamp=$1
tavireld=$2
. "$(dirname "$0")/tavireld_scratch.sh"
cat >"$work/config/tavirel/signals.toml" <<TOML
$webhook_section
TOML
export XDG_CONFIG_HOME=$work/config
kept=$XDG_STATE_HOME/tavirel/tavireld.state
report_log=$work/reports

start() {  # a run of its own: a fresh emulated lamp, its log in $work/stderr.N
    : >"$report_log"
    runs=$((${runs:-0} + 1))
    TMPDIR=/tmp "$with_emulated_lamp" --report-log "$report_log" -- "$tavireld" 2>"$work/stderr.$runs" &
    pid=$!
    wait_for 10 listening
}
stop() {
    kill -TERM "$(ps -o pid= --ppid "$pid" | tr -d ' ')" 2>/dev/null
    wait "$pid"
    pid=
}
# "NAME ENDS_IN" for each signal /state lists, the holder first.
state() {
    curl -s -H "Authorization: Bearer $token" "http://127.0.0.1:$port/state" |
        python3 -c 'import json,sys; print(" ".join("%s=%s" % (s["name"], s["ends_in"]) for s in json.load(sys.stdin)["signals"]))'
}
red_on="101 20 7 0|102 12 0 7|102 20 2 0|102 12 2 0"
green_blink="101 20 7 0|102 12 0 7|102 12 1 0|102 20 0 1"

check "the first run listens" start
check "PUT a signal for 30s: 200" test "$(hook PUT /signals/lunch '{"command": "red on", "priority": 70, "for": "30s"}')" = 200
check "PUT a signal with no end: 200" test "$(hook PUT /signals/deploy '{"command": "green blink", "priority": 60}')" = 200
check "PUT one for 4s above them: 200" test "$(hook PUT /signals/brief '{"command": "green blink", "priority": 80, "for": "4s"}')" = 200
check "  ... all three are kept in \$XDG_STATE_HOME/tavirel/tavireld.state" \
    test "$(grep -c '^signal webhook:' "$kept")" = 3
check "  ... a file only its user may read" test "$(stat -c %a "$kept")" = 600
stop
# The stop puts back (tavireld's end policy); what is kept stays for the next start.
check "stopped: the kept file still holds the three" test "$(grep -c '^signal webhook:' "$kept")" = 3
cp "$kept" "$work/kept-real"
sleep 4.2  # past the brief one's end, while the program is down

check "the second run listens" start
check "  ... the lamp shows the kept holder again (red on)" wait_for 5 reports_are "$red_on"
check "  ... said in one line" grep -q "restored 2 kept signals from" "$work/stderr.2"
listed=$(state)
check "  ... /state lists both, the one for 30s with its time left; not the one whose time ran out" \
    test "$(sed -E 's/lunch=[12][0-9]s /lunch=NNs /' <<<"$listed")" = "webhook:lunch=NNs webhook:deploy=None"
check "  ... the brief one is gone from the file too" test "$(grep -c '^signal webhook:' "$kept")" = 2
check "DELETE the holder: the one with no end shows (green blink)" test "$(hook DELETE /signals/lunch)" = 200
check "  ... on the lamp" wait_for 5 reports_are "$red_on|$green_blink"
check "  ... and the file keeps it alone" test "$(grep -c '^signal webhook:' "$kept")" = 1
stop

# A kept file the program did not write: set aside, said once, nothing restored.
printf 'tavirel-session 2\nclock wall\nsession %%\nsignal feed:ci 30 red-on:1 - - 1 %%\n' >"$kept"
check "a foreign kept file: the third run listens" start
check "  ... set aside as tavireld.state.refused" test -f "$kept.refused"
check "  ... said in one line" test "$(grep -c 'is not a file this program writes: nothing of it is restored; set aside as' "$work/stderr.3")" = 1
check "  ... /state lists nothing" test "$(state)" = ""
stop

# A FIFO in its place must not hang the start.
rm -f "$kept" "$kept.refused"
mkfifo "$kept"
check "a FIFO in its place: the fourth run listens all the same" start
check "  ... said in one line, and set aside" \
    bash -c "grep -q 'is not a regular file: nothing of it is restored; set aside as' '$work/stderr.4' && [ -p '$kept.refused' ]"
stop
finish_checks
