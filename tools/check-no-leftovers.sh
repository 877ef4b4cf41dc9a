#!/usr/bin/env bash
# Fails when a process started from one of the given build trees still runs
# after the tests (a simulator orphaned by a test, a program a test did not
# end). Processes get a few seconds to end by themselves first: a simulator
# whose bus went away with the test session ends on its own.
set -uo pipefail
[ $# -gt 0 ] || { echo "usage: $0 BUILD_DIR..." >&2; exit 2; }
trees=()
for dir in "$@"; do
  [ -d "$dir" ] && trees+=("$(cd "$dir" && pwd -P)/")
done

leftovers() {
  local proc exe
  for proc in /proc/[0-9]*; do
    [ "${proc#/proc/}" = "$$" ] && continue
    exe=$(readlink "$proc/exe" 2>/dev/null) || continue
    for tree in "${trees[@]}"; do
      case "$exe" in
        "$tree"*) echo "${proc#/proc/} $exe"; break ;;
      esac
    done
  done
}

for _ in $(seq 1 50); do
  found=$(leftovers)
  [ -z "$found" ] && exit 0
  sleep 0.1
done
echo "processes of the build trees still running after the tests:" >&2
while read -r pid exe; do
  echo "  $pid $exe: $(tr '\0' ' ' < "/proc/$pid/cmdline" 2>/dev/null)" >&2
done <<< "$found"
exit 1
