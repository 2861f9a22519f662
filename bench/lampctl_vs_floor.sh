#!/usr/bin/env bash
# `lampctl red on` as a whole process against an emulated lamp, next to the
# minimal hidapi program that sends the same reports, in one hyperfine run.
# Usage: bench/lampctl_vs_floor.sh [BUILD_DIR]   (default build/dev)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/dev}
for f in cli/lampctl bench/hidapi_floor tests/umockdev/with_emulated_lamp; do
  [ -x "$build/$f" ] || { echo "missing $build/$f: build the dev preset first" >&2; exit 1; }
done
json=$(mktemp /tmp/lampctl-bench.XXXXXX)
trap 'rm -f "$json"' EXIT
export TMPDIR=/tmp  # umockdev's socket paths must stay short
"$build/tests/umockdev/with_emulated_lamp" -- \
  hyperfine -N --warmup 20 --runs "${RUNS:-300}" --export-json "$json" \
    -n "lampctl red on" "$build/cli/lampctl red on" \
    -n "hidapi floor" "$build/bench/hidapi_floor"
python3 - "$json" <<'PY'
import json, sys
r = {x["command"]: x for x in json.load(open(sys.argv[1]))["results"]}
l, f = r["lampctl red on"], r["hidapi floor"]
print(f"lampctl red on: mean {l['mean']*1e3:.2f} ms, median {l['median']*1e3:.2f} ms")
print(f"hidapi floor:   mean {f['mean']*1e3:.2f} ms, median {f['median']*1e3:.2f} ms")
print(f"ratio (median): {l['median']/f['median']:.3f}  (target <= 1.2)")
PY
