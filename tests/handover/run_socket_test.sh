#!/usr/bin/env bash
# The tray program's run socket under clients that connect and send nothing:
# it holds a few of them for a short time only, a real command is answered
# beside them at once, and when the process has no descriptor to spare it
# waits rather than spins, and serves again once it has one. The real
# program, no lamp (a command's answer is "no-lamp"), on a private session
# bus, under Qt's offscreen platform.
#
# Usage: run_socket_test.sh TAVIREL
set -uo pipefail

tavirel=$1
if [ "${RUN_SOCKET_TEST_INSIDE:-}" != 1 ]; then
    RUN_SOCKET_TEST_INSIDE=1 timeout 300 dbus-run-session \
        --config-file="$(dirname "$0")/../qt/session-bus.conf" -- "$0" "$@"
    exit $?
fi
with_emulated_lamp= program=$tavirel
# shellcheck source=../qt/tray_test_lib.sh
. "$(dirname "$0")/../qt/tray_test_lib.sh"
clients="$(dirname "$0")/run_socket_clients.py"
export QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES=qt.core.qobject.connect=false
socket=$XDG_RUNTIME_DIR/tavirel/run.socket
# The bound and the wait of qt/run_socket_service.h.
limit=8 wait_seconds=2
green_on=0100040001000000

start_program
tray=$program_pid
serving() { [ "$(python3 "$clients" run "$socket" "$green_on" 5)" = no-lamp ]; }
check "the tray program starts and answers a command on its run socket" wait_for 20 serving

descriptors() { find "/proc/$tray/fd" -mindepth 1 | wc -l; }
base=$(descriptors)
# The tray's CPU time, user and system, in clock ticks (fields 14 and 15).
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$tray/stat"; }
ticks_per_second=$(getconf CLK_TCK)
held() { cat "$work/held" 2>/dev/null; }
hold() {  # COUNT: connections that send nothing, in the background
    rm -f "$work/held"
    python3 "$clients" hold "$socket" "$1" "$work/held" &
    holder=$!
    pids+=("$holder")
    wait_for 10 test -s "$work/held"
}
let_go() { kill "$holder"; wait "$holder" 2>/dev/null; }

# --- idle connections: a few, briefly
hold 20
check "20 idle connections are opened" bash -c "[ \"\$(cut -d' ' -f1 '$work/held')\" = 20 ]"
kept_few() { [ "$(descriptors)" -le $((base + limit)) ]; }
check "  ... the tray keeps no more than $limit of them" kept_few
closed_others() { [ "$(cut -d' ' -f2 "$work/held")" -ge $((20 - limit)) ]; }
check "  ... and closes the others" wait_for 2 closed_others
check "a real command beside them is answered within a second" \
    test "$(python3 "$clients" run "$socket" "$green_on" 1)" = no-lamp
all_closed() { [ "$(held)" = "20 20" ] && [ "$(descriptors)" -eq "$base" ]; }
check "  ... and the idle ones are all closed ${wait_seconds} s after they came" wait_for 5 all_closed
let_go

# --- no descriptor to spare: the tray rests, then serves again. Its soft
# limit is set two above what it holds: two idle connections take those, the
# rest wait in the socket's queue while accept fails with EMFILE.
prlimit --pid "$tray" --nofile=$(($(descriptors) + 2)):
hold 6
sleep 0.3
before=$(cpu_ticks)
sleep 2
used=$(($(cpu_ticks) - before))
echo "     the tray used $used ticks (of $ticks_per_second a second) in 2 s at its descriptor limit"
# A tray that asked again at once would use about the whole 2 s.
check "at its descriptor limit the tray uses under a tenth of a core" \
    test $((used * 10)) -lt $((2 * ticks_per_second))
check "  ... and is still running" kill -0 "$tray"
let_go
# It may still rest (half a second at a time) while it takes the connections
# the clients left in its queue: answered again, in a bound a rest is short of.
check "once the idle clients leave, a command is answered again" \
    test "$(python3 "$clients" run "$socket" "$green_on" 5)" = no-lamp
prlimit --pid "$tray" --nofile=1024:

kill -TERM "$tray"
wait "$tray"
check "the tray program ends on SIGTERM" test $? -eq 0
finish_checks
