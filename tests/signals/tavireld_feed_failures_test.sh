#!/usr/bin/env bash
# tavireld when its feeds fail: the real program on the real hidapi and an
# emulated lamp, following feeds that feed_server.py (which runs this script)
# serves from files this script writes. A feed that answers 500, a sign-in
# page, or closes without an answer for longer than its stale-after time stops
# claiming its last verdict: its signal ends, and the log and GET /state say
# "feed 'NAME' unreachable since ...: ..." until it reads well again. The
# three ways of failing run side by side, one feed each, so the wait for
# stale-after is paid once.
#
# Usage (through feed_server.py): tavireld_feed_failures_test.sh WITH_EMULATED_LAMP TAVIRELD
set -uo pipefail
with_emulated_lamp=$1
tavireld=$2
. "$(dirname "$0")/tavireld_scratch.sh"
files=$TAVIREL_FEED_FILES
passing='<Projects><Project name="api" activity="Sleeping" lastBuildStatus="Success"/></Projects>'
for feed in live signin drop; do printf '%s' "$passing" >"$files/$feed.xml"; done
# live holds the lamp above the other two, and all three above spare.
cat >"$work/config/tavirel/signals.toml" <<TOML
$webhook_section

[[feed]]
name = "live"
url = "$TAVIREL_FEED_HTTP/files/live.xml"
interval = "5s"
stale-after = "5s"
priority = 30

[[feed]]
name = "signin"
url = "$TAVIREL_FEED_HTTP/files/signin.xml"
interval = "5s"
stale-after = "5s"
priority = 26

[[feed]]
name = "drop"
url = "$TAVIREL_FEED_HTTP/files/drop.xml"
interval = "5s"
stale-after = "5s"
priority = 25

[[feed]]
name = "spare"
url = "$TAVIREL_FEED_HTTP/files/spare.xml"
interval = "5s"
stale-after = "5s"
priority = 20
unreachable = "yellow blink"
TOML
report_log=$work/reports
: >"$report_log"
export XDG_CONFIG_HOME=$work/config

TMPDIR=/tmp "$with_emulated_lamp" --report-log "$report_log" -- "$tavireld" 2>"$work/stderr" &
pid=$!

state() {  # prints one field of GET /state, through python
    curl -s -H "Authorization: Bearer $token" "http://127.0.0.1:$port/state" |
        python3 -c "import json, sys; state = json.load(sys.stdin); print($1)"
}
state_is() { [ "$(state "$1")" = "$2" ]; }
last_report() { tail -n 1 "$report_log" | cut -d' ' -f1-4; }
reports_count() { wc -l <"$report_log"; }

# Each feed's note, by the feed's name: what /state says of why it fails.
reasons="{n.split(\"'\")[1]: n.split(': ', 1)[1] for n in state['notes']}"

check "passing feeds hold the lamp, above a lost one's unreachable command" \
    wait_for 20 state_is "[s['name'] + ' ' + s['command'] for s in state['signals']]" \
    "['feed:live green on', 'feed:signin green on', 'feed:drop green on', 'feed:spare yellow blink']"
check "  ... green" state_is "state['picture']" green
check "  ... the lost one's reason is its note" \
    state_is "state['signals'][3]['reason'] == state['notes'][0] and state['notes'][0].endswith(': HTTP 404')" True
green_report=$(last_report)

echo 500 >"$files/live.xml.status"
printf '%s' '<!DOCTYPE html><html><body><form>Sign in</form></body></html>' >"$files/signin.xml"
echo drop >"$files/drop.xml.status"
check "HTTP 500, a sign-in page, no answer, past stale-after: their signals end, the one below shows" \
    wait_for 20 state_is "[s['name'] for s in state['signals']]" "['feed:spare']"
check "  ... the state says why, for each" state_is "$reasons == {
        'live': 'HTTP 500',
        'signin': \"not a cctray feed: the root element is 'html', not 'Projects'\",
        'drop': 'Empty reply from server',
        'spare': 'HTTP 404'}" True
check "  ... and since when" \
    state_is "sorted(n.split(' since ')[0] for n in state['notes'])" \
    "[\"feed 'drop' unreachable\", \"feed 'live' unreachable\", \"feed 'signin' unreachable\", \"feed 'spare' unreachable\"]"
check "  ... the lamp: yellow blinking" state_is "state['picture']" yellow
check "  ... the log says it once" test "$(grep -c "feed 'live' unreachable since" "$work/stderr")" = 1
check "  ... and what holds the lamp now" grep -q "showing yellow-blink for feed:spare" "$work/stderr"

rm "$files/live.xml.status" "$files/drop.xml.status"
printf '%s' "$passing" >"$files/signin.xml"
check "the first good reading clears it: the feeds hold the lamp again" \
    wait_for 20 state_is "[s['name'] for s in state['signals']]" "['feed:live', 'feed:signin', 'feed:drop', 'feed:spare']"
check "  ... the live one on top" state_is "state['showing']['signal']" "feed:live"
check "  ... only the lost one's note" state_is "list($reasons)" "['spare']"
check "  ... green again" test "$(last_report)" = "$green_report"
check "  ... the log says it reads again" grep -q "feed 'live' reads again" "$work/stderr"

printf '%s' "$passing" >"$files/spare.xml"
check "all read again: no note, the live feed holds the lamp" \
    wait_for 20 state_is "(state['notes'], state['showing']['signal'])" "([], 'feed:live')"
check "  ... the other's signal is its verdict again" \
    state_is "state['signals'][3]['command'] + ' / ' + state['signals'][3]['reason']" "green on / builds passing"

kill -TERM "$(ps -o pid= --ppid "$pid" | tr -d ' ')"
wait "$pid"
check "SIGTERM ends it: exit 0" test $? -eq 0
pid=
if ((failed > 0)); then cat "$work/stderr"; fi
finish_checks
