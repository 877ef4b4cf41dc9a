#!/usr/bin/env bash
# Merges what a fuzzing run found (<build>/corpus/<target>) with the seeds
# into the smallest set that keeps the coverage, and puts it in the
# repository as fuzz/<layer>/corpus/<target>.
set -euo pipefail
build_dir=$1
source_dir=$(cd "$(dirname "$0")/.." && pwd)
while IFS= read -r f; do
  name=$(basename "$f")
  layer=$(basename "$(dirname "$f")")
  kept="$source_dir/fuzz/$layer/corpus/$name"
  found="$build_dir/corpus/$name"
  [ -d "$found" ] || continue
  merged=$(mktemp -d)
  inputs=("$found")
  [ -d "$kept" ] && inputs+=("$kept")
  "$f" -merge=1 "$merged" "${inputs[@]}" >/dev/null 2>&1
  rm -rf "$kept"
  mkdir -p "$kept"
  cp "$merged"/* "$kept"/ 2>/dev/null || true
  rm -rf "$merged"
  echo "$name: $(find "$kept" -type f | wc -l) inputs, $(du -sk "$kept" | cut -f1) kB"
done < <(find "$build_dir" -type f -name 'fuzz_*' -perm -u+x | sort)
