#!/usr/bin/env bash
# What the tray maps, read from /proc/PID/maps, with and without the signals
# configuration: the real program (real hidapi, no lamp present) on a private
# session bus, Qt's offscreen platform. Its own libraries are those the map
# holds beyond Qt's: Qt's libraries, the plugins Qt loaded and what each of
# them needs (ldd), and the loader. Without signals.toml they are exactly the
# list below: none of the signals stack. With a feed (served on 127.0.0.1 by
# feed_server.py, which runs this script) and a webhook, the signals part
# comes, with the libraries it needs and nothing else, and both work.
#
# Usage (through feed_server.py): tray_libraries_test.sh TAVIREL
set -uo pipefail

. "$(dirname "$0")/offscreen_tray_lib.sh"
tavirel=$1

# The tray's own libraries with no signals configured and no --on-air (PipeWire
# is loaded only for that), by soname.
without_signals="libhidapi-hidraw.so.0 libudev.so.1"
# What the signals part must bring besides itself.
signals_stack="libcurl.so.4 libmicrohttpd.so.12 libtinyxml2.so.9 libtomlplusplus.so.3"

bus_name=example.varnor.Tavirel1 object=/example/varnor/Tavirel1
# Answered from the event loop, so once the program set up all it holds.
answers() { busctl --user get-property "$bus_name" "$object" "$bus_name" Indicator >/dev/null 2>&1; }
start() {
    "$tavirel" 2>"$work/stderr" &
    pid=$!
    wait_for 20 answers
}
stop() {
    kill -TERM "$pid"
    wait "$pid"
    local status=$?
    pid=
    return "$status"
}

# The resolved paths of the libraries the files need (ldd), one a line.
needs() { ldd "$@" 2>/dev/null | awk '$2 == "=>" && $3 ~ /^\// { print $3 }' | xargs -r readlink -f | sort -u; }
# A library's file name cut to its soname: libudev.so.1.7.5 -> libudev.so.1.
soname() { sed -E 's/(\.so(\.[0-9]+)?).*$/\1/'; }
# The program's own libraries, by soname, on one line.
own_libraries() {
    local mapped qt
    mapped=$(awk '$6 ~ /\.so/ { print $6 }' "/proc/$pid/maps" | xargs -r readlink -f | sort -u)
    qt=$( {
        grep -E '/libQt6[^/]*\.so|/qt6/plugins/' <<<"$mapped"
        needs $(grep -E '/libQt6[^/]*\.so|/qt6/plugins/' <<<"$mapped")
    } | sort -u)
    comm -23 <(grep -v -E '/ld-linux[^/]*\.so' <<<"$mapped") <(echo "$qt") | xargs -rn1 basename | soname |
        sort -u | paste -sd ' '
}

# --- no signals.toml: the list, and not one library more
check "without signals.toml: the tray starts and answers on the bus" start
without=$(own_libraries)
echo "     its own libraries: $without"
check "  ... its own libraries are exactly: $without_signals" test "$without" = "$without_signals"
check "  ... the signals part is not mapped" bash -c "! grep -q tavirel-signals.so /proc/$pid/maps"
check "  ... SIGTERM ends it: exit 0" stop

# --- a feed and a webhook: the part and the libraries it needs
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
token=tray-libraries-test-token-0123456789
printf '%s\n' "$token" >"$XDG_CONFIG_HOME/tavirel/webhook.token"
chmod 600 "$XDG_CONFIG_HOME/tavirel/webhook.token"
cat >"$XDG_CONFIG_HOME/tavirel/signals.toml" <<TOML
[webhook]
listen = "127.0.0.1:$port"

[[feed]]
name = "ci"
url = "$TAVIREL_FEED_HTTP/failing.xml"
interval = "60s"
TOML
check "--check-config checks it through the signals part" \
    test "$("$tavirel" --check-config 2>&1)" = "$XDG_CONFIG_HOME/tavirel/signals.toml: ok"
signals_are() { [ "$(busctl --user get-property "$bus_name" "$object" "$bus_name" Signals 2>/dev/null)" = "$1" ]; }
hook() { curl -s -o /dev/null -w '%{http_code}' -X PUT -H 'Content-Type: application/json' "$@" \
    --data '{"command": "green blink", "priority": 60}' "http://127.0.0.1:$port/signals/deploy"; }
check "with a feed and a webhook: the tray starts and answers on the bus" start
check "  ... the failed build on the feed is its signal" \
    wait_for 10 signals_are 'a(ssix) 1 "feed:ci" "red on" 30 -1'
check "  ... the webhook wants the token: 401 without it" test "$(hook)" = 401
check "  ... and takes a signal with it: 200" test "$(hook -H "Authorization: Bearer $token")" = 200
with=$(own_libraries)
echo "     its own libraries: $with"
part=$(grep -o '/[^ ]*/tavirel-signals.so$' "/proc/$pid/maps" | head -1)
check "  ... the signals part is mapped" test -n "$part"
for library in $signals_stack; do
    check "  ... and $library with it" grep -qw -- "$library" <<<"$with"
done
# Beyond the list without signals: the part and what it needs, nothing more.
part_needs=$(needs "$part" | xargs -rn1 basename | soname | sort -u)
extra=$(comm -23 <(tr ' ' '\n' <<<"$with" | sort -u) <(tr ' ' '\n' <<<"$without_signals" | sort -u))
unexplained=$(comm -23 <(echo "$extra" | grep -v '^tavirel-signals.so$') <(echo "$part_needs"))
check "  ... every other library it brought is one the part needs${unexplained:+ (not: $unexplained)}" \
    test -z "$unexplained"
check "  ... SIGTERM ends it: exit 0" stop

# --- a configuration with an error: said, and the program ends as before
printf '[priorities]\nfeed = "high"\n' >"$XDG_CONFIG_HOME/tavirel/signals.toml"
"$tavirel" >/dev/null 2>"$work/stderr"
status=$?
check "a signals.toml with an error: the tray ends with status 2" test "$status" -eq 2
check "  ... naming the file and the line" grep -q "signals.toml:2: " "$work/stderr"

if ((failed > 0)); then cat "$work/stderr"; fi
finish_checks
