#!/usr/bin/env bash
# Runs every fuzz_* program of a build directory for a bounded time. New
# inputs go to the build directory's corpus; the seed corpus kept in the
# repository (fuzz/*/corpus/<target>) is read as well and never written.
set -euo pipefail
build_dir=$1
seconds=${2:-30}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
found=0
while IFS= read -r f; do
  found=1
  name=$(basename "$f")
  echo "== $name for ${seconds}s"
  corpus="$build_dir/corpus/$name"
  mkdir -p "$corpus"
  seeds=()
  for dir in "$source_dir"/fuzz/*/corpus/"$name"; do
    [ -d "$dir" ] && seeds+=("$dir")
  done
  "$f" -max_total_time="$seconds" -rss_limit_mb=2048 "$corpus" "${seeds[@]}"
done < <(find "$build_dir" -type f -name 'fuzz_*' -perm -u+x | sort)
[ "$found" = 1 ] || echo "no fuzz targets built yet"
