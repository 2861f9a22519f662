#!/usr/bin/env bash
# Runs every fuzz target of the fuzz preset over its corpus (fuzz/corpus/<name>),
# then lets each look for new inputs for SECONDS (default 15). Inputs it finds
# go to a scratch folder, never into the tree; a crash or a failed property
# stops the run, prints the input's path and exits non-zero: keep that input
# as fuzz/corpus/<name>/regression-<what> once the fault is mended.
#
#   scripts/fuzz.sh               # what CI runs: every target, 15 s each
#   scripts/fuzz.sh 1800          # a longer hunt: half an hour each
#   scripts/fuzz.sh 600 mqtt_message   # one target
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-15}
shift || true
build=build/fuzz/fuzz
scratch=$(mktemp -d /tmp/tavirel-fuzz.XXXXXX)
trap 'rm -rf "$scratch"' EXIT

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for corpus in fuzz/corpus/*/; do targets+=("$(basename "$corpus")"); done
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
for name in "${targets[@]}"; do
  program=$build/${name}_fuzz
  [ -x "$program" ] || { echo "no fuzz target $program (cmake --build --preset fuzz)" >&2; exit 1; }
  mkdir -p "$scratch/$name/found" "$scratch/$name/crash"
  log=$scratch/$name/log
  # Every committed input first (regressions included), then the hunt; the
  # scratch folder comes first so new inputs land there.
  if ! "$program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
       -artifact_prefix="$scratch/$name/crash/" -print_final_stats=1 \
       "$scratch/$name/found" "fuzz/corpus/$name" >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    for input in "$scratch/$name/crash/"*; do
      [ -e "$input" ] || continue
      kept=/tmp/tavirel-fuzz-$name-$(basename "$input")
      cp "$input" "$kept"
      echo "FAIL $name: the input is kept in $kept" >&2
    done
    exit 1
  fi
  runs=$(grep -oE 'stat::number_of_executed_units: *[0-9]+' "$log" | grep -oE '[0-9]+$' || echo "?")
  echo "ok   $name  ($runs runs in ${seconds} s)"
done
echo "${#targets[@]} passed, 0 failed"
