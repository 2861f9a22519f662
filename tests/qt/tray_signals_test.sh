#!/usr/bin/env bash
# The tray's signals configuration read again, and what a person sees of a
# feed's trouble: the real program (real hidapi, no lamp present) on a
# private session bus, Qt's offscreen platform, following feeds that
# feed_server.py (which runs this script) serves on 127.0.0.1. SIGHUP and the
# bus's Reload with a good file (a feed added, then removed) and a broken one
# (kept, and said: in the log, and in Reload's error reply); lampctl status
# names the failing project and the note of a feed that cannot be read.
#
# Usage (through feed_server.py): tray_signals_test.sh TAVIREL LAMPCTL
set -uo pipefail

offscreen_tray_timeout=200
. "$(dirname "$0")/offscreen_tray_lib.sh"
tavirel=$1
lampctl=$2
command -v gdbus >/dev/null || { echo "gdbus is missing"; exit 77; }

config=$XDG_CONFIG_HOME/tavirel/signals.toml

# "ci" fails its build; "lost" is never there (404) and soon stale.
cat >"$config" <<TOML
[[feed]]
name = "ci"
url = "$TAVIREL_FEED_HTTP/failing.xml"
interval = "60s"

[[feed]]
name = "lost"
url = "$TAVIREL_FEED_HTTP/files/lost.xml"
interval = "5s"
stale-after = "5s"
TOML
cp "$config" "$work/first.toml"

bus=(--session -d example.varnor.Tavirel1 -o /example/varnor/Tavirel1)
property() { gdbus call "${bus[@]}" -m org.freedesktop.DBus.Properties.Get example.varnor.Tavirel1 "$1" 2>&1; }
names_are() { [ "$(property Signals | grep -o "'feed:[a-z]*'" | paste -sd ' ')" = "$1" ]; }
reload() { gdbus call "${bus[@]}" -m example.varnor.Tavirel1.Reload >"$work/reply" 2>&1; }
status() { "$lampctl" status 2>/dev/null; }

"$tavirel" 2>"$work/stderr" &
pid=$!
# What the tray announces, for a panel or a script that follows it.
gdbus monitor --session --dest example.varnor.Tavirel1 >"$work/announced" 2>&1 &
monitor=$!
check "the tray follows the failing feed" wait_for 20 names_are "'feed:ci'"
check "  ... lampctl status names the failing project" \
    bash -c "'$lampctl' status 2>/dev/null | grep -qxF 'signals  feed:ci: red on, priority 30 — build failed: api'"
has_note() { property Notes | grep -q "feed 'lost' unreachable since .*: HTTP 404"; }
check "the lost feed, past its stale-after: its note on the bus" wait_for 15 has_note
check "  ... announced in PropertiesChanged" \
    wait_for 5 grep -q "'Notes': <\[\"feed 'lost' unreachable since" "$work/announced"
check "  ... lampctl status says it" \
    bash -c "'$lampctl' status 2>/dev/null | grep -qE \"^notes    feed 'lost' unreachable since [0-9-]+ [0-9:]+: HTTP 404\$\""
check "  ... and --json, with the reason" bash -c "'$lampctl' --json status 2>/dev/null | python3 -c \"
import json, sys
tray = json.load(sys.stdin)['tray']
sys.exit(0 if tray['signals'][0]['reason'] == 'build failed: api' and
         tray['notes'][0].startswith(\\\"feed 'lost' unreachable since \\\") else 1)\""

# SIGHUP, a feed added: followed, the holder now.
cat >>"$config" <<TOML

[[feed]]
name = "second"
url = "$TAVIREL_FEED_HTTP/passing.xml"
priority = 40
TOML
kill -HUP "$pid"
check "SIGHUP with a feed added: it is followed" wait_for 10 names_are "'feed:second' 'feed:ci'"
check "  ... the log says the file was read again" grep -q "signals.toml again: 3 feeds, no webhook" "$work/stderr"

# Reload with a broken file: refused with the errors, nothing changes.
printf '[[feed]]\nname = "broken"\ninterval = "5x"\n' >>"$config"
reload
check "Reload with a broken file: an error reply" grep -q "example.varnor.Tavirel1.Error.ConfigKept: " "$work/reply"
check "  ... naming each error with its line" grep -q "signals.toml:18: feed 'broken': interval: '5x' is not a duration" "$work/reply"
check "  ... and says the running configuration stays" grep -q "kept the running configuration" "$work/reply"
check "  ... the log says so too" grep -q "kept the running configuration" "$work/stderr"
check "  ... every feed still followed" names_are "'feed:second' 'feed:ci'"
kill -HUP "$pid"
check "SIGHUP with the broken file: said in the log" \
    wait_for 10 bash -c "[ \$(grep -c 'kept the running configuration' '$work/stderr') -eq 2 ]"
check "  ... the tray still runs" kill -0 "$pid"

# Reload with the lost feed and the added one gone: done, said in the reply.
sed -n '1,4p' "$work/first.toml" >"$config"
reload
check "Reload with two feeds removed: the reply says what was read" \
    grep -q "signals.toml again: 1 feed, no webhook" "$work/reply"
check "  ... their signals end" wait_for 10 names_are "'feed:ci'"
no_notes() { [ "$(property Notes)" = "(<@as []>,)" ]; }
check "  ... the lost feed's note goes with it" wait_for 5 no_notes
check "  ... lampctl status has no notes line" bash -c "! '$lampctl' status 2>/dev/null | grep -q '^notes'"

kill -TERM "$pid"
wait "$pid"
check "SIGTERM ends it: exit 0" test $? -eq 0
pid=
kill "$monitor"

if ((failed > 0)); then cat "$work/stderr" "$work/announced"; fi
finish_checks
