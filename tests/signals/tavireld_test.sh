#!/usr/bin/env bash
# tavireld with the real parts: the real program on the real hidapi and an
# emulated lamp (umockdev), following a cctray feed served over HTTP on
# 127.0.0.1 (feed_server.py, which runs this script) and serving its webhook
# on 127.0.0.1, driven with the real curl. What the lamp received is read from
# its report log: one line a report, "id command low high length".
#
# Usage (through feed_server.py): tavireld_test.sh WITH_EMULATED_LAMP TAVIRELD
set -uo pipefail
with_emulated_lamp=$1
tavireld=$2
. "$(dirname "$0")/tavireld_scratch.sh"
cat >"$work/config/tavirel/signals.toml" <<TOML
$webhook_section

[[feed]]
name = "ci"
url = "$TAVIREL_FEED_HTTP/failing.xml"
interval = "60s"
TOML
report_log=$work/reports
: >"$report_log"
export XDG_CONFIG_HOME=$work/config

check "--check-config reads the file: exit 0" "$tavireld" --check-config
exits_with() { local code=$1; shift; "$@" >/dev/null 2>&1; [ $? -eq "$code" ]; }
check "a stray word is a usage error: exit 2" exits_with 2 "$tavireld" bogus
# The command line: one line for each mistake; the exit statuses --help
# prints are the man page's and docs/signals.md's.
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
check "a stray word is named on one line" \
    test "$("$tavireld" --check-config a.toml bogus 2>&1)" = "tavireld: unexpected argument 'bogus'"
check "an unknown option is named on one line" test "$("$tavireld" --bogus 2>&1)" = "tavireld: unknown option '--bogus'"
check "--version prints the version" test "$("$tavireld" --version)" = \
    "tavireld $(sed -n 's/^project(Tavirel VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")"
check_exit_statuses "$("$tavireld" --help)" "$source_dir/man/tavireld.1.scd" "$source_dir/docs/signals.md"
check_options "$("$tavireld" --help)" "$source_dir/man/tavireld.1.scd" "$source_dir/docs/signals.md"

# With no lamp at all (this machine has no HID devices; no emulation here):
# it runs, and says once what keeps the lamp dark.
timeout --preserve-status -s TERM 3 "$tavireld" 2>"$work/no-lamp"
check "with no lamp: it runs until stopped (exit 0)" test $? -eq 0
check "  ... and says once that there is no lamp" \
    test "$(grep -c "tavireld: no lamp found: the signals are kept, and show once one is plugged in" "$work/no-lamp")" = 1

TMPDIR=/tmp "$with_emulated_lamp" --report-log "$report_log" --pull-on-usr1 --return-on-usr2 -- "$tavireld" \
    2>"$work/stderr" &
pid=$!

red_on="101 20 7 0|102 12 0 7|102 20 2 0|102 12 2 0"
green_blink="101 20 7 0|102 12 0 7|102 12 1 0|102 20 0 1"

check "a failed build on the feed: red on" wait_for 10 reports_are "$red_on"
check "  ... said in the log" wait_for 5 grep -q "showing red-on for feed:ci" "$work/stderr"

check "the webhook listens on 127.0.0.1, and wants the token" wait_for 10 listening
check "PUT a signal above the feed's: 200" test "$(hook PUT /signals/deploy '{"command": "green blink", "priority": 60}')" = 200
check "  ... the lamp: green blinking, after the feed's red" wait_for 5 reports_are "$red_on|$green_blink"
check "  ... the state names the holder first, then the feed" \
    python3 -c "
import json, sys
state = json.load(open('$work/answer'))
names = [s['name'] for s in state['signals']]
sys.exit(0 if names == ['webhook:deploy', 'feed:ci'] and state['showing']['signal'] == 'webhook:deploy' else 1)"
check "DELETE it: 200" test "$(hook DELETE /signals/deploy)" = 200
check "  ... the next one shows again: the feed's red" wait_for 5 reports_are "$red_on|$green_blink|$red_on"
check "DELETE it again: 404, nothing sent" test "$(hook DELETE /signals/deploy)" = 404
check "GET /state lists the feed alone" \
    bash -c "[ \"\$(curl -s -H 'Authorization: Bearer $token' http://127.0.0.1:$port/state | python3 -c 'import json,sys; print([s[\"name\"] for s in json.load(sys.stdin)[\"signals\"]])')\" = \"['feed:ci']\" ]"
check "  ... and the lamp got nothing more" reports_are "$red_on|$green_blink|$red_on"

# The lamp pulled out (its node and sysfs gone, a remove event) and plugged
# back in as the next hidraw node, dark, as a knocked cable does: it shows
# again what the session shows, also a signal set while it was out.
shown=$(reports)
kill -USR1 "$pid"
check "the lamp pulled out while the feed's red holds it" wait_for 5 grep -q "lamps pulled out" "$work/stderr"
check "  ... a signal set meanwhile: 200" \
    test "$(hook PUT /signals/deploy '{"command": "green blink", "priority": 60}')" = 200
kill -USR2 "$pid"
check "  ... plugged back in at the next node" wait_for 5 grep -q "hidraw0 plugged back in as /dev/hidraw1" "$work/stderr"
# All off, then each light lit without auto-off: green blinking.
check "  ... it shows that signal" wait_for 5 reports_are "$shown|$green_blink"
check "DELETE it: the feed's red on the lamp that came back" test "$(hook DELETE /signals/deploy)" = 200
check "  ... red" wait_for 5 reports_are "$shown|$green_blink|$red_on"
shown=$(reports)
kill -USR1 "$pid"
check "pulled out again" wait_for 5 bash -c "[ \$(grep -c 'lamps pulled out' '$work/stderr') -eq 2 ]"
kill -USR2 "$pid"
check "  ... plugged back in: the red it held shows again" wait_for 5 reports_are "$shown|$red_on"

# SIGHUP reads signals.toml again: a good file is applied, a broken one
# keeps what runs and says why.
daemon=$(ps -o pid= --ppid "$pid" | tr -d ' ')
config=$work/config/tavirel/signals.toml
cp "$config" "$work/first.toml"
cat >>"$config" <<TOML

[[feed]]
name = "second"
url = "$TAVIREL_FEED_HTTP/passing.xml"
priority = 40
TOML
names() {
    curl -s -H "Authorization: Bearer $token" "http://127.0.0.1:$port/state" |
        python3 -c 'import json,sys; print(" ".join(s["name"] for s in json.load(sys.stdin)["signals"]))'
}
names_are() { [ "$(names)" = "$1" ]; }
kill -HUP "$daemon"
check "SIGHUP with a feed added: it is followed" wait_for 10 names_are "feed:second feed:ci"
check "  ... the log says the file was read again" grep -q "signals.toml again: 2 feeds, the webhook" "$work/stderr"
check "  ... the webhook kept its port" listening
printf '[[feed]]\nname = "broken"\ninterval = "5x"\n' >>"$config"
kill -HUP "$daemon"
check "SIGHUP with a broken file: the error is logged" \
    wait_for 10 grep -q "signals.toml:.*interval: '5x' is not a duration" "$work/stderr"
check "  ... and that the running configuration stays" grep -q "kept the running configuration" "$work/stderr"
check "  ... both feeds still followed" names_are "feed:second feed:ci"
check "  ... tavireld still runs" kill -0 "$daemon"
cp "$work/first.toml" "$config"
kill -HUP "$daemon"
check "SIGHUP with the feed removed: its signal ends" wait_for 10 names_are "feed:ci"
ends_red() { [[ "$(reports)" == *"|$red_on" ]]; }
check "  ... the lamp shows the feed's red again" wait_for 5 ends_red
shown=$(reports)

kill -TERM "$(ps -o pid= --ppid "$pid" | tr -d ' ')"
wait "$pid"
check "SIGTERM ends it: exit 0" test $? -eq 0
# Its end policy: nobody keeps the feed's verdict once it has gone, so what
# was lit before the first signal (nothing) comes back.
all_off="101 20 7 0|102 12 0 7"
check "  ... and puts back what was lit before the signals: all off" \
    reports_are "$shown|$all_off"
pid=

# --lamp: the second of two lamps, and nothing for the first. Each later run
# starts afresh, with a state folder of its own (nothing kept from the last).
: >"$report_log"
XDG_STATE_HOME=$work/state-lamp1 TMPDIR=/tmp "$with_emulated_lamp" --lamps 2 --report-log "$report_log" -- "$tavireld" --lamp 1 \
    2>"$work/stderr-lamp" &
pid=$!
check "--lamp 1: the feed's red on the lamp chosen" wait_for 10 reports_are "$red_on"
check "  ... it says which lamp it holds" grep -q "holding the lamp TB2 (/dev/hidraw1)" "$work/stderr-lamp"
kill -TERM "$(ps -o pid= --ppid "$pid" | tr -d ' ')"
wait "$pid"
pid=
check "  ... the other lamp got nothing" grep -q "/dev/hidraw0 received 0 reports" "$work/stderr-lamp"
check "  ... the chosen one got the red and the put-back" grep -q "/dev/hidraw1 received 6 reports" "$work/stderr-lamp"
TMPDIR=/tmp "$with_emulated_lamp" --lamps 2 -- "$tavireld" --lamp serial:NOPE 2>"$work/stderr-none"
check "a selector that matches nothing: exit 1" test $? -eq 1
check "  ... one line naming it and what is attached" \
    grep -qx "tavireld: no lamp matches 'serial:NOPE'; attached: .*TB1.*TB2.*" "$work/stderr-none"

# --all: a session for each of two lamps; the feed's and the webhook's
# signals reach both, and each puts back on its own at the end.
XDG_STATE_HOME=$work/state-all TMPDIR=/tmp "$with_emulated_lamp" --lamps 2 -- "$tavireld" --all 2>"$work/stderr-all" &
pid=$!
check "--all: holds both lamps" wait_for 10 bash -c "grep -c 'holding the lamp TB[12]' '$work/stderr-all' | grep -qx 2"
check "  ... the feed's red shows on each, each named in the log" wait_for 10 bash -c \
    "grep -q 'lamp TB1: showing red-on for feed:ci' '$work/stderr-all' && grep -q 'lamp TB2: showing red-on for feed:ci' '$work/stderr-all'"
check "  ... the webhook listens" wait_for 10 listening
check "  ... PUT a signal: 200" test "$(hook PUT /signals/deploy '{"command": "green blink", "priority": 60}')" = 200
check "  ... the state has both lamps, each held by it; the first lamp's fields as before" \
    python3 -c "
import json, sys
state = json.load(open('$work/answer'))
lamps = [(l['id'], l['showing']['signal'], [s['name'] for s in l['signals']]) for l in state['lamps']]
want = [(id, 'webhook:deploy', ['webhook:deploy', 'feed:ci']) for id in ('TB1', 'TB2')]
sys.exit(0 if lamps == want and state['showing']['signal'] == 'webhook:deploy' else 1)"
check "  ... GET /lamps: each lamp, its serial and what it shows" test "$(hook GET /lamps)" = 200
check "  ... ... as the state has them" python3 -c "
import json, sys
lamps = json.load(open('$work/answer'))['lamps']
got = [(l['id'], l['serial'], l['showing']['signal'], l['picture']) for l in lamps]
sys.exit(0 if got == [(id, id, 'webhook:deploy', 'green') for id in ('TB1', 'TB2')] else 1)"
check "  ... both lamps show it" wait_for 5 bash -c \
    "grep -c 'showing green-blink for webhook:deploy' '$work/stderr-all' | grep -qx 2"
# A signal for one lamp by its serial: that lamp's session alone has it.
check "  ... PUT a signal for serial:TB2: 200" \
    test "$(hook PUT /signals/only '{"command": "yellow on", "priority": 70, "lamp": "serial:TB2"}')" = 200
check "  ... TB2 shows it, TB1 keeps the green" python3 -c "
import json, sys
state = json.load(open('$work/answer'))
lamps = {l['id']: l['showing']['signal'] for l in state['lamps']}
sys.exit(0 if lamps == {'TB1': 'webhook:deploy', 'TB2': 'webhook:only'} else 1)"
check "  ... said for TB2 alone" wait_for 5 grep -q "lamp TB2: showing yellow-on for webhook:only" "$work/stderr-all"
check "  ... a lamp that no lamp held matches: 404" \
    test "$(hook PUT /signals/none '{"command": "red blink", "lamp": "serial:NOPE"}')" = 404
check "  ... naming it and the lamps held" \
    grep -qx '{"error":"no lamp matches .serial:NOPE.; attached: .*TB1.*TB2.*"}' "$work/answer"
check "  ... nothing set" bash -c \
    "[ \"\$(curl -s -H 'Authorization: Bearer $token' http://127.0.0.1:$port/state | python3 -c 'import json,sys; print(sorted({s[\"name\"] for l in json.load(sys.stdin)[\"lamps\"] for s in l[\"signals\"]}))')\" = \"['feed:ci', 'webhook:deploy', 'webhook:only']\" ]"
check "  ... and TB1 never showed it" bash -c "! grep -q 'lamp TB1: showing yellow-on' '$work/stderr-all'"
kill -TERM "$(ps -o pid= --ppid "$pid" | tr -d ' ')"
wait "$pid"
check "  ... SIGTERM ends it: exit 0" test $? -eq 0
pid=
# Each: the red (4 reports), the green blinking (4), the put-back (2); TB2
# also the yellow (4).
check "  ... each lamp got its own signals and its own put-back" bash -c \
    "grep -q '/dev/hidraw0 received 10 reports' '$work/stderr-all' && grep -q '/dev/hidraw1 received 14 reports' '$work/stderr-all'"

# A feed's lamp: its verdicts show on the lamp it names alone; one naming a
# lamp not attached is no error, and is said.
cat >"$work/config/tavirel/signals.toml" <<TOML
[[feed]]
name = "ci"
url = "$TAVIREL_FEED_HTTP/failing.xml"
interval = "60s"

[[feed]]
name = "two"
url = "$TAVIREL_FEED_HTTP/passing.xml"
interval = "60s"
priority = 40
lamp = "serial:TB2"

[[feed]]
name = "later"
url = "$TAVIREL_FEED_HTTP/building.xml"
interval = "60s"
lamp = "serial:NOT-YET"
TOML
check "a feed's lamp, also one not attached: --check-config exit 0" "$tavireld" --check-config
XDG_STATE_HOME=$work/state-feeds TMPDIR=/tmp "$with_emulated_lamp" --lamps 2 -- "$tavireld" --all 2>"$work/stderr-feeds" &
pid=$!
check "a feed for serial:TB2: TB2 shows it" \
    wait_for 10 grep -q "lamp TB2: showing green-on for feed:two" "$work/stderr-feeds"
check "  ... TB1 the other feed's red" wait_for 10 grep -q "lamp TB1: showing red-on for feed:ci" "$work/stderr-feeds"
check "  ... a feed for a lamp not held: said, no error" grep -q \
    "feed 'later': no lamp matches 'serial:NOT-YET'; attached: .*; its verdicts show on no lamp" "$work/stderr-feeds"
kill -TERM "$(ps -o pid= --ppid "$pid" | tr -d ' ')"
wait "$pid"
check "  ... SIGTERM ends it: exit 0" test $? -eq 0
pid=
check "  ... TB1 never showed the feed for TB2" bash -c "! grep -q 'lamp TB1: showing green-on' '$work/stderr-feeds'"
# TB1: the red (4 reports) and the put-back (2), nothing of feed:two.
check "  ... TB1 got the red and the put-back alone" grep -q "/dev/hidraw0 received 6 reports" "$work/stderr-feeds"
if ((failed > 0)); then cat "$work/stderr" "$work/stderr-lamp" "$work/stderr-none" "$work/stderr-all" "$work/stderr-feeds"; fi
finish_checks
