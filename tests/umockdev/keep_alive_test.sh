#!/usr/bin/env bash
# A Kuando Busylight, which goes dark about 15 s after its last report, kept
# lit for a minute by each program that holds a lamp: the Linux tray (a
# signal over D-Bus), tavireld (a signal over its webhook) and lampctl --for.
# Each holds an emulated Busylight Omega of its own (umockdev, the real
# hidapi), all three side by side, so the minute is waited once. Each lamp's
# transfers are logged with CLOCK_MONOTONIC stamps; the emulation logs
# "dark at" when no valid report came within its timeout. Checked for each:
# lit from the first report to the end of the hold and never dark between,
# its report again once a period (10 s) and not more, and dark within the
# lamp's timeout once the holder has ended.
#
# Usage (under dbus-run-session, for the tray's bus):
#   keep_alive_test.sh WITH_EMULATED_LAMP TAVIREL TAVIRELD LAMPCTL
# KEEP_ALIVE_HOLD=SECONDS shortens the minute for a try by hand.
set -uo pipefail
with_emulated_lamp=$1
tavirel=$2
tavireld=$3
lampctl=$4
hold=${KEEP_ALIVE_HOLD:-60}
timeout=15  # the emulated lamp's, as the Busylight's
. "$(dirname "$0")/../checks.sh"
command -v gdbus >/dev/null || { echo "gdbus is missing"; exit 77; }
command -v curl >/dev/null || { echo "curl is missing"; exit 77; }

work=$(mktemp -d /tmp/tavirel-keep-alive.XXXXXX)
declare -A emulator  # holder -> the pid of its with_emulated_lamp
declare -A ended     # holder -> CLOCK_MONOTONIC when it ended
holders=(tray daemon lampctl)
program_of() { ps -o pid= --ppid "${emulator[$1]}" | tr -d ' '; }
cleanup() {
    local holder program
    for holder in "${!emulator[@]}"; do
        program=$(program_of "$holder")
        [ -n "$program" ] && kill -KILL "$program" 2>/dev/null
        kill -KILL "${emulator[$holder]}" 2>/dev/null
    done
    rm -rf "$work"
}
trap cleanup EXIT
monotonic() { python3 -c 'import time; print(f"{time.monotonic():.6f}")'; }

# start HOLDER [ENV=VALUE...] -- PROGRAM [ARGS...]: the program on a Busylight
# of its own, with a runtime and a configuration folder of its own; the lamp
# stays plugged in a timeout and a second after the program has ended.
start() {
    local holder=$1; shift
    local environment=()
    while [ "$1" != -- ]; do environment+=("$1"); shift; done
    shift
    mkdir -p "$work/$holder/log" "$work/$holder/config/tavirel"
    mkdir -m 700 "$work/$holder/run"
    env TMPDIR=/tmp XDG_RUNTIME_DIR="$work/$holder/run" XDG_CONFIG_HOME="$work/$holder/config" \
        ${environment[@]+"${environment[@]}"} \
        "$with_emulated_lamp" --lamps 0 --maker busylight --stamps --transfer-log "$work/$holder/log" \
        --linger $((timeout + 1)) -- "$@" 2>"$work/$holder/stderr" &
    emulator[$holder]=$!
    disown "$!"  # ended by pid (cleanup), not waited for: no job notices
}

# The tray on the bus dbus-run-session gave this script.
start tray QT_QPA_PLATFORM=offscreen -- "$tavirel"
# tavireld and lampctl on no bus: neither may hand its signal to the tray.
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
token=keep-alive-test-token-0123456789
mkdir -p "$work/daemon/config/tavirel"
printf '[webhook]\nlisten = "127.0.0.1:%s"\n' "$port" >"$work/daemon/config/tavirel/signals.toml"
printf '%s\n' "$token" >"$work/daemon/config/tavirel/webhook.token"
chmod 600 "$work/daemon/config/tavirel/webhook.token"
no_bus=DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus
started=$(monotonic)
start daemon "$no_bus" -- "$tavireld"
start lampctl "$no_bus" -- "$lampctl" red on --for "${hold}s"

tray_up() { gdbus introspect --session -d example.varnor.Tavirel1 -o /example/varnor/Tavirel1 >/dev/null 2>&1; }
listening() { [ "$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$port/state")" = 401 ]; }
check "the tray is on the bus" wait_for 10 tray_up
set_signal() {
    gdbus call --session -d example.varnor.Tavirel1 -o /example/varnor/Tavirel1 \
        -m example.varnor.Tavirel1.SetSignal busy "red on" 50 "" >/dev/null
}
check "  ... a signal: red on" set_signal
check "tavireld's webhook listens" wait_for 10 listening
check "  ... a signal: red on (200)" test "$(curl -s -o /dev/null -w '%{http_code}' -X PUT \
    -H "Authorization: Bearer $token" -H 'Content-Type: application/json' \
    --data '{"command": "red on", "priority": 60}' "http://127.0.0.1:$port/signals/hold")" = 200

# What a lamp's log says, read by one parser: "lit" once a valid report lit
# it, "dark" once its last line is a valid report that puts it out or the
# lamp's own "dark at".
log_of() { cat "$work/$1/log/"*.log 2>/dev/null; }
state_of() {
    log_of "$1" | python3 -c '
import sys
lines = [l.split() for l in sys.stdin if l.strip()]
valid = [l for l in lines if l[0] == "out" and "ok" in l]
last = lines[-1] if lines else None
if last and (last[0] == "dark" or (last[0] == "out" and "ok" in last and not any(map(int, last[5:8])))):
    print("dark")
elif any(any(map(int, l[5:8])) for l in valid):
    print("lit")
else:
    print("none")'
}
is() { [ "$(state_of "$1")" = "$2" ]; }
for holder in "${holders[@]}"; do
    check "$holder: the Busylight lit" wait_for 5 is "$holder" lit
done

# The hold: lampctl ends by itself; the tray and tavireld are stopped.
now=$(monotonic)
sleep "$(python3 -c "print(max(0.0, $started + $hold - $now))")"
for holder in tray daemon; do
    kill -TERM "$(program_of "$holder")"
    ended[$holder]=$(monotonic)
done
lampctl_done() { [ -z "$(program_of lampctl)" ]; }
check "lampctl --for ${hold}s ended by itself" wait_for 5 lampctl_done
ended[lampctl]=$(monotonic)

for holder in "${holders[@]}"; do
    check "$holder: dark after it ended" wait_for $(((timeout + 2) / 3 + 1)) is "$holder" dark
    # Stamped lines: lit reports, unlit ones, and the lamp's own dark.
    check "$holder: lit through the hold, once a period, dark within ${timeout}s of its end" \
        python3 - "$hold" "$timeout" "${ended[$holder]}" <<PY
import sys
hold, timeout, end = float(sys.argv[1]), float(sys.argv[2]), float(sys.argv[3])
lit, unlit, dark = [], [], []
for line in open("$(ls "$work/$holder/log/"*.log)"):
    words = line.split()
    stamp = float(words[-1])
    if words[0] == "dark":
        dark.append(stamp)
    elif words[0] == "out" and "ok" in words:
        (lit if any(map(int, words[5:8])) else unlit).append(stamp)
held = [t for t in lit if t <= end]
errors = []
if any(t < end for t in dark):
    errors.append(f"dark at {[t for t in dark if t < end]} while held (ended at {end})")
if any(t > end for t in lit):
    errors.append(f"lit again at {[t for t in lit if t > end]} after it ended at {end}")
# One report when lit, then one every 10 s: none between (at most one more
# than the hold has periods) and none missed (the last period may end with
# the hold, however late the timer ran).
period = timeout * 2 / 3
if not (int((end - held[0]) // period) - 1 <= len(held) - 1 <= int(hold // period) + 1):
    errors.append(f"{len(held)} lit reports over {end - held[0]:.1f} s: {held}")
went_dark = min([t for t in dark + unlit if t >= max(held)], default=None)
if went_dark is None or went_dark > end + timeout + 1:
    errors.append(f"not dark within {timeout:.0f} s of {end}: {dark + unlit}")
for e in errors:
    print("  " + e)
sys.exit(1 if errors else 0)
PY
done

if ((failed > 0)); then
    for holder in "${holders[@]}"; do
        echo "--- $holder"; cat "$work/$holder/stderr"; log_of "$holder" | cut -c1-40,190-
    done
fi
finish_checks
