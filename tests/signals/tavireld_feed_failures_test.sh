#!/usr/bin/env bash
# tavireld when its feed fails: the real program on the real hidapi and an
# emulated lamp, following a feed that feed_server.py (which runs this
# script) serves from files this script writes. A feed that answers 500, or
# a sign-in page, for longer than its stale-after time stops claiming its
# last verdict: its signal ends, and the log and GET /state say
# "feed 'live' unreachable since ...: ..." until it reads well again.
#
# Usage (through feed_server.py): tavireld_feed_failures_test.sh WITH_EMULATED_LAMP TAVIRELD
set -uo pipefail
with_emulated_lamp=$1
tavireld=$2
. "$(dirname "$0")/tavireld_scratch.sh"
files=$TAVIREL_FEED_FILES
passing='<Projects><Project name="api" activity="Sleeping" lastBuildStatus="Success"/></Projects>'
printf '%s' "$passing" >"$files/live.xml"
cat >"$work/config/tavirel/signals.toml" <<TOML
$webhook_section

[[feed]]
name = "live"
url = "$TAVIREL_FEED_HTTP/files/live.xml"
interval = "5s"
stale-after = "5s"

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

check "a passing feed holds the lamp, above a lost one's unreachable command" \
    wait_for 20 state_is "[s['name'] + ' ' + s['command'] for s in state['signals']]" \
    "['feed:live green on', 'feed:spare yellow blink']"
check "  ... green" state_is "state['picture']" green
check "  ... the lost one's reason is its note" \
    state_is "state['signals'][1]['reason'] == state['notes'][0] and state['notes'][0].endswith(': HTTP 404')" True
green_report=$(last_report)

echo 500 >"$files/live.xml.status"
check "HTTP 500 past stale-after: the feed's signal ends, the one below shows" \
    wait_for 20 state_is "[s['name'] for s in state['signals']]" "['feed:spare']"
check "  ... the state says since when and why" \
    state_is "[n.split(' since ')[0] + ' / ' + n.split(': ', 1)[1] for n in state['notes']]" \
    "[\"feed 'live' unreachable / HTTP 500\", \"feed 'spare' unreachable / HTTP 404\"]"
check "  ... the lamp: yellow blinking" state_is "state['picture']" yellow
check "  ... the log says it once" test "$(grep -c "feed 'live' unreachable since" "$work/stderr")" = 1
check "  ... and what holds the lamp now" grep -q "showing yellow-blink for feed:spare" "$work/stderr"

rm "$files/live.xml.status"
check "the first good reading clears it: the feed holds the lamp again" \
    wait_for 20 state_is "state['showing']['signal']" "feed:live"
check "  ... only the lost one's note" state_is "len(state['notes'])" 1
check "  ... green again" test "$(last_report)" = "$green_report"
check "  ... the log says it reads again" grep -q "feed 'live' reads again" "$work/stderr"

printf '%s' '<!DOCTYPE html><html><body><form>Sign in</form></body></html>' >"$files/live.xml"
check "a sign-in page in place of the feed: stale too" \
    wait_for 20 state_is "[n.split(': ', 1)[1] for n in state['notes'] if n.startswith(\"feed 'live'\")]" \
    "[\"not a cctray feed: the root element is 'html', not 'Projects'\"]"
check "  ... the one below holds the lamp" state_is "[s['name'] for s in state['signals']]" "['feed:spare']"

printf '%s' "$passing" >"$files/live.xml"
check "back" wait_for 20 state_is "state['showing']['signal']" "feed:live"
echo drop >"$files/live.xml.status"
check "a server that closes without an answer: stale too" \
    wait_for 20 state_is "[n.split(': ', 1)[1] for n in state['notes']][0]" "Empty reply from server"
rm "$files/live.xml.status"
printf '%s' "$passing" >"$files/spare.xml"
check "both read again: no note, the live feed holds the lamp" \
    wait_for 20 state_is "(state['notes'], state['showing']['signal'])" "([], 'feed:live')"
check "  ... the other's signal is its verdict again" \
    state_is "state['signals'][1]['command'] + ' / ' + state['signals'][1]['reason']" "green on / builds passing"

kill -TERM "$(ps -o pid= --ppid "$pid" | tr -d ' ')"
wait "$pid"
check "SIGTERM ends it: exit 0" test $? -eq 0
pid=
if ((failed > 0)); then cat "$work/stderr"; fi
finish_checks
