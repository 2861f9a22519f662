#!/usr/bin/env bash
# What a keep-alive lamp costs a program that holds it idle: tavireld showing
# a webhook signal on an emulated Kuando Busylight (umockdev, the real
# hidapi), which must be sent its report every 10 s to stay lit, and nothing
# else happening for IDLE_SECONDS. The figure is the program's wake-ups:
# every return from a wait of any of its threads (poll, epoll, select, a
# futex wait, a sleep), counted with strace from the time it is idle; its
# peer is the keep-alive reports the lamp logged meanwhile (target: one
# wake-up per report, nothing else). Not the scheduler's count of switches:
# under umockdev every write to the lamp is a few round trips over a socket
# to the emulator, each a switch of its own, and strace's stops are more.
# Usage: bench/keep_alive_idle.sh [BUILD_DIR]   (default build/dev);
#   IDLE_SECONDS=60.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=lib/report.sh
source bench/lib/report.sh
# shellcheck source=lib/scratch.sh
source bench/lib/scratch.sh
build=${1:-build/dev}
idle=${IDLE_SECONDS:-60}
for program in "$build/tests/umockdev/with_emulated_lamp" "$build/daemon/tavireld"; do
  [ -x "$program" ] || { echo "missing $program: build the dev preset first" >&2; exit 1; }
done
command -v strace >/dev/null || { echo "strace is missing (scripts/setup-debian.sh)" >&2; exit 1; }
export TMPDIR=/tmp  # umockdev's socket paths must stay short

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
token=keep-alive-idle-token-0123456789
mkdir -p "$work/config/tavirel" "$work/log"
mkdir -m 700 "$work/run"
printf '[webhook]\nlisten = "127.0.0.1:%s"\n' "$port" >"$work/config/tavirel/signals.toml"
printf '%s\n' "$token" >"$work/config/tavirel/webhook.token"
chmod 600 "$work/config/tavirel/webhook.token"
XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run" DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus \
  "$build/tests/umockdev/with_emulated_lamp" --lamps 0 --maker busylight --stamps --transfer-log "$work/log" -- \
  "$build/daemon/tavireld" 2>"$work/stderr" &
emulator=$!
pids+=("$emulator")
daemon=
for _ in $(seq 100); do
  daemon=$(ps -o pid= --ppid "$emulator" | tr -d ' ' || true)
  [ -n "$daemon" ] && [ "$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$port/state")" = 401 ] && break
  sleep 0.1
done
[ -n "$daemon" ] || { echo "tavireld did not start" >&2; cat "$work/stderr" >&2; exit 1; }
pids=("$daemon" "${pids[@]}")
status=$(curl -s -o /dev/null -w '%{http_code}' -X PUT -H "Authorization: Bearer $token" \
  -H 'Content-Type: application/json' --data '{"command": "red on", "priority": 60}' \
  "http://127.0.0.1:$port/signals/hold")
[ "$status" = 200 ] || { echo "the webhook answered $status" >&2; exit 1; }
sleep 1  # the request's connection closed, the lamp lit

monotonic() { python3 -c 'import time; print(f"{time.monotonic():.6f}")'; }
traced_from=$(monotonic)
strace -f -qq -e signal=none -o "$work/trace" -p "$daemon" \
  -e trace=poll,ppoll,epoll_wait,epoll_pwait,select,pselect6,futex,nanosleep,clock_nanosleep &
tracer=$!
pids=("$tracer" "${pids[@]}")
sleep 0.5  # attached
sleep "$idle"
kill -INT "$tracer"
wait "$tracer" || true
traced_to=$(monotonic)

# A wait that returned: the call's line, or its "resumed" line, with a result;
# a futex that waited (not one that woke others); a sleep that slept.
read -r wakeups reports < <(python3 - "$work/trace" "$work/log" "$traced_from" "$traced_to" <<'PY'
import glob, re, sys
trace, logs, t0, t1 = sys.argv[1], sys.argv[2], float(sys.argv[3]), float(sys.argv[4])
waits = ("poll", "ppoll", "epoll_wait", "epoll_pwait", "select", "pselect6", "futex", "nanosleep",
         "clock_nanosleep", "restart_syscall")
calls = {}  # pid -> the call it is in, for its "resumed" line
wakeups = 0
for line in open(trace):
    m = re.match(r"(\d+)\s+(?:<\.\.\. (\w+) resumed>|(\w+)\()(.*)", line)
    if not m:
        continue
    pid, resumed, name, rest = m.groups()
    if line.rstrip().endswith("<unfinished ...>"):
        calls[pid] = line
        continue
    text = calls.pop(pid, "") + line if resumed else line
    name = resumed or name
    if name not in waits or "= ?" in line:
        continue
    if name == "futex" and "FUTEX_WAIT" not in text:
        continue
    if name.endswith("nanosleep") and "tv_sec=0, tv_nsec=0}" in text:
        continue  # a yield, not a sleep
    wakeups += 1
reports = 0
for log in glob.glob(logs + "/*.log"):
    for line in open(log):
        words = line.split()
        if words[0] == "out" and "ok" in words and t0 <= float(words[-1]) <= t1:
            reports += 1
print(wakeups, reports)
PY
)
echo "over $idle s idle: $wakeups wake-ups (strace), $reports keep-alive reports"
bench_row "tavireld holding a Busylight idle: wake-ups over $idle s" "$wakeups" "" \
  "keep-alive reports" "$reports" "ratio <= 1"
