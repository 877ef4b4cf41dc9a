#!/usr/bin/env bash
# Runs the tests of a Windows build tree under Wine: a private prefix inside
# the tree (made on first use, tools/wine-prefix.sh), every test program
# through tools/wine-run.sh, Wine's server and services ended afterwards
# whatever the outcome. Arguments after the job count go to ctest.
#   tools/run-windows-tests.sh build-windows 2 -R Regex
#   QUORVEL_WINE_PREFIX=DIR tools/run-windows-tests.sh build-windows 2 -L com
# runs them in another prefix than the tree's own, so that two runs of one
# tree can go side by side.
set -euo pipefail
build_dir=$(cd "$1" && pwd)
jobs=${2:-2}
shift $(($# < 2 ? $# : 2))
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
prefix=${QUORVEL_WINE_PREFIX:-$build_dir/wine-prefix}
export QUORVEL_WINE_PREFIX=$prefix
# Windows need a display: without one, the whole run gets a virtual one of
# its own, whose number the server picks itself (two runs at once never
# race for one).
xvfb=
finish() {
  bash "$here/wine-prefix.sh" stop "$prefix"
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
}
trap finish EXIT
if [ -z "${DISPLAY:-}" ] && command -v Xvfb >/dev/null; then
  display_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 </dev/null &
  xvfb=$!
  for _ in $(seq 100); do [ -s "$display_file" ] && break; sleep 0.1; done
  DISPLAY=:$(head -n 1 "$display_file")
  export DISPLAY
  rm -f "$display_file"
fi
# A server left from an interrupted run is ended first, so that the
# services start afresh, detached from this run's pipes.
bash "$here/wine-prefix.sh" stop "$prefix"
bash "$here/wine-prefix.sh" start "$prefix"
# The simulated paging server, registered with COM in the prefix: tests
# create it by its class. Registering again only rewrites the same keys. A
# 32-bit tree holds the 64-bit one (win64), as a site runs it.
for sim in "$build_dir"/sim/paging/win32/norvicaster-sim.exe "$build_dir"/sim/paging/win64/norvicaster-sim.exe; do
  [ -f "$sim" ] || continue
  bash "$here/wine-run.sh" "$prefix" "$sim" /RegServer </dev/null >/dev/null 2>&1 ||
    echo "run-windows-tests: registering $sim failed" >&2
done
# Under load Wine now and then fails to start a test program at all: the
# case ends at once without a line of output. Such a case runs once more; a
# case that failed after saying anything is a failure at once, so that a
# flaky test is not hidden by a second run.
results=$build_dir/Testing/windows-lane-$(basename "$prefix").xml
status=0
ctest --test-dir "$build_dir" --output-on-failure -j "$jobs" --output-junit "$results" "$@" || status=$?
[ "$status" -eq 0 ] && exit 0
# The failed cases, "silent" or "said" (names as ctest's exact regexes).
mapfile -t failed < <(python3 - "$results" <<'PY'
import re, sys
import xml.etree.ElementTree as tree
for case in tree.parse(sys.argv[1]).getroot().iter("testcase"):
    if case.get("status") != "fail":
        continue
    said = (case.findtext("system-out") or "").strip()
    print(("said " if said else "silent ") + re.sub(r"([][.*+?^$|()\\])", r"\\\1", case.get("name")))
PY
)
silent=()
said=0
for line in "${failed[@]}"; do
  case $line in
    silent\ *) silent+=("${line#silent }") ;;
    *) said=1 ;;
  esac
done
if [ "${#silent[@]}" -gt 0 ]; then
  echo "run-windows-tests: ${#silent[@]} case(s) ended without output (Wine did not start them): once more" >&2
  pattern=$(IFS='|'; echo "^(${silent[*]})\$")
  ctest --test-dir "$build_dir" --output-on-failure -j "$jobs" -R "$pattern" || said=1
elif [ "${#failed[@]}" -eq 0 ]; then
  said=1 # ctest failed before any case, or its results could not be read
fi
exit "$said"
