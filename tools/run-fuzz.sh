#!/usr/bin/env bash
# Runs every fuzz_* program of a build directory for a bounded time.
set -euo pipefail
build_dir=$1
seconds=${2:-30}
found=0
while IFS= read -r f; do
  found=1
  echo "== $(basename "$f") for ${seconds}s"
  corpus="$build_dir/corpus/$(basename "$f")"
  mkdir -p "$corpus"
  "$f" -max_total_time="$seconds" -rss_limit_mb=2048 "$corpus"
done < <(find "$build_dir" -type f -name 'fuzz_*' -perm -u+x | sort)
[ "$found" = 1 ] || echo "no fuzz targets built yet"
