#!/usr/bin/env bash
# Every benchmark of the project, one after the other on this machine, and one
# table of their figures: each next to its floor or peer, the ratio, the target
# and whether it was met. Figures, not tests: it exits 0 when every benchmark
# ran, met or not, and non-zero when one could not run, gave no figure, or is
# not executable. Takes a few minutes; needs the dev build (./scripts/test.sh,
# or `cmake --workflow --preset dev`) and, for the Wine ones, build/win64.
# --quick: each benchmark once, with the fewest rounds that still go through
# all it measures, its figures not judged: what CI runs so that a benchmark
# that no longer runs fails the build (scripts/test.sh).
# Every executable bench/*.sh is run with BUILD_DIR, every bench/*.py with
# --native BUILD_DIR (as the Wine suites take it); each states its figures
# with bench_row (bench/lib/report.sh). Progress goes to stderr, the table
# (Markdown) to stdout.
# Usage: bench/all.sh [--quick] [BUILD_DIR [SCRIPT ...]]   (default build/dev, every
#   script; name scripts, as bench/handover_vs_direct.sh, to run only those)
set -euo pipefail
cd "$(dirname "$0")/.."
quick=
if [ "${1:-}" = --quick ]; then
  quick=1
  shift
fi
build=${1:-build/dev}
shift || true
scripts=("$@")
[ ${#scripts[@]} -gt 0 ] || scripts=(bench/*.sh bench/*.py)
[ -d "$build" ] || { echo "missing $build: build the dev preset first" >&2; exit 1; }

# Fewer runs than the scripts' own defaults where those take longer than a
# minute or so; still at least 100 pairs for the whole-process comparisons.
# Scripts not named here run as they are.
declare -A settings=(
  [lampctl_vs_floor.sh]="RUNS=200"
  [lampctl_all_vs_floor.sh]="RUNS=200"
  [handover_vs_direct.sh]="RUNS=200"
  [tray_vs_bare.sh]="SETTLE_SECONDS=35 IDLE_SECONDS=20"
  [mqtt_vs_controller.sh]="IDLE_SECONDS=20"
  [sni_late_panel.sh]="RUNS=5"
  [on_air_linux.sh]="IDLE_SECONDS=20"
)
# --quick: one round of everything, the shortest waits.
declare -A quick_settings=(
  [command_bench.sh]="REPETITIONS=2 MIN_TIME=0.01"
  [webhook_bench.sh]="REPETITIONS=2 MIN_TIME=0.01"
  [feed_idle.sh]="SECONDS_RUN=2 INTERVAL_MS=500"
  [lampctl_vs_floor.sh]="RUNS=1 WARMUP=0"
  [lampctl_all_vs_floor.sh]="RUNS=1 WARMUP=0"
  [handover_vs_direct.sh]="RUNS=1 WARMUP=0"
  [tray_vs_bare.sh]="RUNS=1 SETTLE_SECONDS=0 IDLE_SECONDS=1"
  [mqtt_vs_controller.sh]="COUNT=50 ROUNDS=1 IDLE_SECONDS=1"
  [mqtt_fleet.sh]="NODES=3 COMMANDS=1 AWAY=1 QOS1=1"
  [sni_late_panel.sh]="RUNS=1"
  [on_air_linux.sh]="RUNS=1 PROBES=1 IDLE_SECONDS=1 SETTLE_SECONDS=0"
  [signals_latency.sh]="SAMPLES=1 IDLE_SECONDS=1"
  [lamp_return.sh]="SAMPLES=1"
  [on_air_wine.py]="ROUNDS=1 IDLE_SECONDS=1"
  [host_blink.sh]="PHASES=3"
  [keep_alive_idle.sh]="IDLE_SECONDS=11"
)
if [ -n "$quick" ]; then
  for name in "${!quick_settings[@]}"; do settings[$name]=${quick_settings[$name]}; done
  # bench_row (bench/lib/report.sh) then judges no figure.
  export BENCH_QUICK=1
fi
# No one benchmark may hold the rest up for long.
per_script_timeout=600

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
report=$work/rows
: >"$report"
# Each benchmark keeps signals (tavirel, tavireld, tavirel-mqtt) in a state
# folder of its own, never the home's; the end checks the home's is untouched.
tests/home_state_check.sh before "$work" "$work/home_state_before"
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
started=$(date -u '+%Y-%m-%d %H:%M UTC')
failed=()
silent=()
# Runs one script, its rows appended to the file $2. False when it failed.
run_script() {
  local script=$1 rows=$2 name build_argument begin status
  name=$(basename "$script")
  build_argument=("$build")
  [ "${name##*.}" = py ] && build_argument=(--native "$build")
  echo "running $name ${settings[$name]:-}" >&2
  begin=$SECONDS
  # shellcheck disable=SC2086  # the settings are words for env
  mkdir -p "$work/$name.state"
  if env ${settings[$name]:-} BENCH_REPORT="$rows" XDG_STATE_HOME="$work/$name.state" timeout "$per_script_timeout" "$script" "${build_argument[@]}" \
      >"$work/$name.log" 2>&1; then
    echo "  done in $((SECONDS - begin)) s" >&2
  else
    status=$?
    echo "  FAILED (exit $status) after $((SECONDS - begin)) s; the end of its output:" >&2
    tail -n 20 "$work/$name.log" >&2
    return 1
  fi
}

# A script that gives a ratio runs twice, one run right after the other, and
# the table shows both figures of each of its rows ("first / second"): on a
# shared machine one run alone cannot say how far its ratio may be trusted.
for script in "${scripts[@]}"; do
  name=$(basename "$script")
  [ "$name" != all.sh ] || continue
  if [ ! -x "$script" ]; then
    echo "$name is not executable (chmod +x $script)" >&2
    failed+=("$name (not executable)")
    continue
  fi
  first=$work/$name.rows1 second=$work/$name.rows2
  : >"$first"
  : >"$second"
  if ! run_script "$script" "$first"; then
    failed+=("$name")
  elif [ -z "$quick" ] && awk -F'\t' '$4 != "-" { found = 1 } END { exit !found }' "$first"; then
    echo "  (it gives a ratio: once more)" >&2
    run_script "$script" "$second" || failed+=("$name (second run)")
  fi
  if [ ! -s "$first" ]; then
    silent+=("$name")
    continue
  fi
  # Rows are joined by their name; a second run that did not give a row
  # shows "-" on its side.
  awk -F'\t' -v OFS='\t' '
    function both(a, b) { return a == b && a == "-" ? a : a " / " b }
    FILENAME == ARGV[1] { value[$1] = $2; peer[$1] = $3; ratio[$1] = $4; met[$1] = $6; twice = 1; next }
    !twice || !($1 in value) { print; next }
    { print $1, both($2, value[$1]), both($3, peer[$1]), both($4, ratio[$1]), $5, both($6, met[$1]) }
  ' "$second" "$first" >>"$report"
done

echo "## Tavirel benchmarks, $started${quick:+ (--quick: one round each, not judged)}"
echo
echo "$(uname -n), $(nproc) processors, $(uname -r); build $build, commit" \
  "$(git rev-parse --short HEAD 2>/dev/null || echo unknown); load average (1, 5, 15 min)" \
  "$load_before at the start, $(cut -d' ' -f1-3 /proc/loadavg) at the end"
echo
echo "| figure | value | floor or peer | ratio | target | met |"
echo "|---|---|---|---|---|---|"
awk -F'\t' '{ printf "| %s | %s | %s | %s | %s | %s |\n", $1, $2, $3, $4, $5, $6 }' "$report"
for name in "${silent[@]}"; do
  echo "| $name: no figure in the table's form, its output below | | | | | |"
done
for name in "${silent[@]}"; do
  echo
  echo "$name:"
  sed 's/^/    /' "$work/$name.log"
done
if [ -n "${TAVIREL_CHECK_HOME_STATE:-}" ]; then
  tests/home_state_check.sh after "$work" "$work/home_state_before" >&2 || failed+=("the home's state folder")
fi
if [ ${#failed[@]} -gt 0 ]; then
  echo
  echo "failed: ${failed[*]}"
  exit 1
fi
