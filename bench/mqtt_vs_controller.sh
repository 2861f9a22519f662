#!/usr/bin/env bash
# tavirel-mqtt against its floor, on one emulated lamp in one run:
#  1. throughput: 1,000 commands (lampctl's words, all ten operations in turn)
#     through the controller in a loop in one process (the floor), then the
#     same 1,000 published back to back (mosquitto_pub -l -q 1) on a local
#     Mosquitto to tavirel-mqtt's command topic; the lamp's report log of the
#     second must equal the first's (none lost, none reordered); commands/s
#     from the first publish to the last report; ROUNDS (default 3) of each,
#     in turn, compared by medians;
#  2. idle: tavirel-mqtt's resident memory, and its wake-ups over IDLE_SECONDS
#     (default 45, inside the 60 s keep-alive) from /proc/PID/schedstat.
# Usage: bench/mqtt_vs_controller.sh [BUILD_DIR]   (default build/dev)
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=lib/report.sh
source bench/lib/report.sh
build=${1:-build/dev}
build=$(cd "$build" && pwd)

if [ "${INNER:-}" != 1 ]; then
  for f in mqtt/tavirel-mqtt bench/controller_loop tests/umockdev/with_emulated_lamp; do
    [ -x "$build/$f" ] || { echo "missing $build/$f: build the dev preset first" >&2; exit 1; }
  done
  work=$(mktemp -d /tmp/mqtt-bench.XXXXXX)
  trap 'rm -rf "$work"' EXIT
  export TMPDIR=/tmp  # umockdev's socket paths must stay short
  INNER=1 WORK=$work "$build/tests/umockdev/with_emulated_lamp" --report-log "$work/reports" -- \
    bash "$0" "$build" 2>"$work/lamp.stderr"
  exit
fi

# --- from here on, under the emulated lamp ---
work=$WORK
count=${COUNT:-1000}
words=("red on" "red blink" "red off" "--no-auto-off green on" "green blink" "green off"
       "yellow on" "--no-auto-off yellow blink" "yellow off" "all off")
for ((i = 0; i < count; i++)); do echo "${words[i % 10]}"; done >"$work/commands"

now() { date +%s.%N; }
lines() { wc -l <"$work/reports"; }
wait_lines() {  # N SECONDS
  local deadline; deadline=$(($(date +%s) + $2))
  while [ "$(lines)" -lt "$1" ]; do
    [ "$(date +%s)" -lt "$deadline" ] || return 1
    sleep 0.01
  done
}

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat >"$work/broker.conf" <<CONF
user $(id -un)
listener $port 127.0.0.1
allow_anonymous true
persistence false
CONF
/usr/sbin/mosquitto -c "$work/broker.conf" 2>"$work/broker.log" &
broker=$!
"$build/mqtt/tavirel-mqtt" --broker "mqtt://127.0.0.1:$port" --node bench --no-discovery 2>"$work/node.log" &
node=$!
cleanup() { kill "$node" "$broker" 2>/dev/null || true; wait "$node" "$broker" 2>/dev/null || true; }
trap cleanup EXIT
for _ in $(seq 100); do grep -q "connected to" "$work/node.log" && break; sleep 0.05; done
grep -q "connected to" "$work/node.log" || { echo "tavirel-mqtt did not connect" >&2; cat "$work/node.log" >&2; exit 1; }

# The emulated lamp speeds up over its first thousands of reports, and the
# machine may be shared: a warm-up, then floor and MQTT runs taken in turn,
# compared by their medians.
"$build/bench/controller_loop" "$work/commands" >/dev/null
rounds=${ROUNDS:-3}
# tavirel-mqtt's own processor time (user + system, in clock ticks) while it
# carries the commands out: what it costs, whatever else the machine runs.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$node/stat"; }
cpu_ticks_used=0
floor_cpu_sum=0
floors=() rates=() same=identical
for ((r = 0; r < rounds; r++)); do
  : >"$work/reports"
  read -r floor_rate floor_cpu < <("$build/bench/controller_loop" "$work/commands")
  floors+=("$floor_rate")
  floor_cpu_sum=$((floor_cpu_sum + floor_cpu))
  mv "$work/reports" "$work/floor.reports"
  : >"$work/reports"
  expected=$(wc -l <"$work/floor.reports")
  cpu0=$(cpu_ticks)
  start=$(now)
  mosquitto_pub -h 127.0.0.1 -p "$port" -q 1 -t tavirel/bench/command -l <"$work/commands"
  wait_lines "$expected" 300 || { echo "only $(lines) of $expected reports arrived" >&2; exit 1; }
  end=$(now)
  cpu_ticks_used=$((cpu_ticks_used + $(cpu_ticks) - cpu0))
  rates+=("$(awk -v n="$count" -v s="$start" -v e="$end" 'BEGIN { printf "%.1f", n / (e - s) }')")
  cmp -s "$work/floor.reports" "$work/reports" || same=DIFFERENT
done
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

rss() { awk '/^VmRSS/ { print $2 }' "/proc/$node/status"; }
wakeups() { local total=0 t; for t in /proc/$node/task/*/schedstat; do total=$((total + $(awk '{ print $3 }' "$t"))); done; echo "$total"; }
idle=${IDLE_SECONDS:-45}
sleep 1
w0=$(wakeups)
sleep "$idle"
w1=$(wakeups)

echo "$count commands, $expected reports each round, $same to the floor's;" \
  "commands/s: controller loop ${floors[*]}, tavirel-mqtt ${rates[*]}"
bench_row "tavirel-mqtt commands/s over MQTT (median of $rounds rounds)" "$(median "${rates[@]}")" commands/s \
  "controller loop" "$(median "${floors[@]}")" "ratio >= 0.9"
# Processor time per command (user + system), in microseconds.
hz=$(getconf CLK_TCK)
bench_row "tavirel-mqtt processor time per command" \
  "$(awk -v t="$cpu_ticks_used" -v hz="$hz" -v n="$((count * rounds))" 'BEGIN { printf "%.0f", t / hz / n * 1e6 }')" us \
  "controller loop" "$(awk -v c="$floor_cpu_sum" -v r="$rounds" 'BEGIN { printf "%.0f", c / r }')" "ratio <= 1.05"
bench_row "tavirel-mqtt resident memory, idle" "$(awk -v kib="$(rss)" 'BEGIN { printf "%.1f", kib / 1024 }')" MB - - "< 8"
bench_row "tavirel-mqtt wake-ups over $idle s idle (keep-alive 60 s)" "$((w1 - w0))" "" - - "= 0"
kill -TERM "$node"
wait "$node" || true
[ "$same" = identical ]
