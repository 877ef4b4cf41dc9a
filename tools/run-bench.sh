#!/usr/bin/env bash
# Runs every bench_* program of a build directory and prints one table.
set -euo pipefail
build_dir=$1
found=0
while IFS= read -r b; do
  found=1
  echo "== $(basename "$b")"
  "$b" --benchmark_format=console
done < <(find "$build_dir" -type f -name 'bench_*' -perm -u+x | sort)
[ "$found" = 1 ] || echo "no benchmarks built yet"
