#!/usr/bin/env bash
# Runs every fuzz target of a build over its corpus (fuzz/corpus/<name>), then
# lets each look for new inputs for SECONDS (default 15). Inputs it finds go
# to a scratch folder, never into the tree; a crash or a failed property stops
# the run, prints the input's path and exits non-zero: keep that input as
# fuzz/corpus/<name>/regression-<what> once the fault is mended. The targets
# are built by the asan preset (beside the tests, what CI runs) and by the
# fuzz preset (optimised, for long hunts; the default here).
#
#   scripts/fuzz.sh --build build/asan 15   # what CI runs: every target, 15 s each
#   scripts/fuzz.sh 1800                    # a longer hunt: half an hour each
#   scripts/fuzz.sh 600 mqtt_message        # one target
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=build/fuzz
if [ "${1:-}" = --build ]; then build_dir=${2:?--build takes a build folder}; shift 2; fi
seconds=${1:-15}
shift || true
build=$build_dir/fuzz
scratch=$(mktemp -d /tmp/tavirel-fuzz.XXXXXX)
trap 'rm -rf "$scratch"' EXIT

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for corpus in fuzz/corpus/*/; do targets+=("$(basename "$corpus")"); done
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# One target: its corpus, then the hunt. Prints its line; status 1 on a find.
fuzz_one() {
  local name=$1 program=$build/${1}_fuzz
  mkdir -p "$scratch/$name/found" "$scratch/$name/crash"
  local log=$scratch/$name/log
  # Every committed input first (regressions included), then the hunt; the
  # scratch folder comes first so new inputs land there.
  # Started in the background so that a stop (another target's find) ends it too.
  "$program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
    -artifact_prefix="$scratch/$name/crash/" -print_final_stats=1 \
    "$scratch/$name/found" "fuzz/corpus/$name" >"$log" 2>&1 &
  local fuzzer=$!
  trap 'kill "$fuzzer" 2>/dev/null; wait "$fuzzer"; exit 1' TERM
  if ! wait "$fuzzer"; then
    tail -n 40 "$log" >&2
    local input kept
    for input in "$scratch/$name/crash/"*; do
      [ -e "$input" ] || continue
      kept=/tmp/tavirel-fuzz-$name-$(basename "$input")
      cp "$input" "$kept"
      echo "FAIL $name: the input is kept in $kept" >&2
    done
    return 1
  fi
  local runs
  runs=$(grep -oE 'stat::number_of_executed_units: *[0-9]+' "$log" | grep -oE '[0-9]+$' || echo "?")
  echo "ok   $name  ($runs runs in ${seconds} s)"
}

for name in "${targets[@]}"; do
  [ -x "$build/${name}_fuzz" ] || { echo "no fuzz target $build/${name}_fuzz (cmake --build --preset fuzz, or asan)" >&2; exit 1; }
done

# Two targets at a time (FUZZ_JOBS): each still hunts for its full time, and
# the machine's two cores are both at work. The first find stops the rest.
jobs_at_once=${FUZZ_JOBS:-2}
running=()
stop_running() { local pid; for pid in "${running[@]}"; do kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done; }
trap 'stop_running; rm -rf "$scratch"' EXIT
wait_one() {
  local finished status=0
  wait -n -p finished "${running[@]}" || status=$?
  local left=() pid
  for pid in "${running[@]}"; do [ "$pid" = "$finished" ] || left+=("$pid"); done
  running=(${left[@]+"${left[@]}"})
  return "$status"
}
for name in "${targets[@]}"; do
  if [ ${#running[@]} -ge "$jobs_at_once" ]; then wait_one || exit 1; fi
  fuzz_one "$name" &
  running+=($!)
done
while [ ${#running[@]} -gt 0 ]; do wait_one || exit 1; done
echo "${#targets[@]} passed, 0 failed"
