#!/usr/bin/env bash
# Runs every fuzz_* program of a build directory for a bounded time, or for a
# number of executions when FUZZ_RUNS is set. New inputs go to the build
# directory's corpus; FUZZ_TARGETS (names, space-separated) runs only those.
# The seed corpus kept in the repository
# (fuzz/*/corpus/<target>) is read as well and never written. Each target's
# output is kept in <build>/fuzz-logs/<target>.log.
set -euo pipefail
build_dir=$1
seconds=${2:-30}
runs=${FUZZ_RUNS:-}
only=" ${FUZZ_TARGETS:-} "
source_dir=$(cd "$(dirname "$0")/.." && pwd)
found=0
failed=()
mkdir -p "$build_dir/fuzz-logs"
while IFS= read -r f; do
  found=1
  name=$(basename "$f")
  if [ "$only" != "  " ] && [[ "$only" != *" $name "* ]]; then
    continue
  fi
  if [ -n "$runs" ]; then
    limit=(-runs="$runs")
    echo "== $name for $runs runs"
  else
    limit=(-max_total_time="$seconds")
    echo "== $name for ${seconds}s"
  fi
  corpus="$build_dir/corpus/$name"
  mkdir -p "$corpus"
  seeds=()
  for dir in "$source_dir"/fuzz/*/corpus/"$name"; do
    [ -d "$dir" ] && seeds+=("$dir")
  done
  log="$build_dir/fuzz-logs/$name.log"
  status=0
  "$f" "${limit[@]}" -rss_limit_mb=2048 -print_final_stats=1 "$corpus" "${seeds[@]}" >"$log" 2>&1 || status=$?
  grep -E '^(stat::number_of_executed_units|stat::new_units_added|Done|SUMMARY)' "$log" || true
  if [ "$status" != 0 ]; then
    tail -n 40 "$log"
    echo "$name found a fault: $log"
    failed+=("$name")
  fi
done < <(find "$build_dir" -type f -name 'fuzz_*' -perm -u+x | sort)
[ "$found" = 1 ] || echo "no fuzz targets built yet"
[ ${#failed[@]} = 0 ] || { echo "faults found by: ${failed[*]}"; exit 1; }
