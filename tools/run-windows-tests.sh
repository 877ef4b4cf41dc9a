#!/usr/bin/env bash
# Runs the tests of a Windows build tree under Wine: a private prefix inside
# the tree (made on first use, tools/wine-prefix.sh), every test program
# through tools/wine-run.sh, Wine's server and services ended afterwards
# whatever the outcome. Arguments after the job count go to ctest.
#   tools/run-windows-tests.sh build-windows 2 -R Regex
set -euo pipefail
# Windows need a display: without one, the whole run gets a virtual one.
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "${BASH_SOURCE[0]}" "$@"
fi
build_dir=$(cd "$1" && pwd)
jobs=${2:-2}
shift $(($# < 2 ? $# : 2))
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
prefix=$build_dir/wine-prefix
trap 'bash "$here/wine-prefix.sh" stop "$prefix"' EXIT
# A server left from an interrupted run is ended first, so that the
# services start afresh, detached from this run's pipes.
bash "$here/wine-prefix.sh" stop "$prefix"
bash "$here/wine-prefix.sh" start "$prefix"
# The simulated paging server, registered with COM in the prefix: tests
# create it by its class. Registering again only rewrites the same keys.
sim=$build_dir/sim/paging/win32/norvicaster-sim.exe
if [ -f "$sim" ]; then
  bash "$here/wine-run.sh" "$prefix" "$sim" /RegServer </dev/null >/dev/null 2>&1 ||
    echo "run-windows-tests: registering $sim failed" >&2
fi
# Under load Wine now and then fails to start a test program at all (the
# case ends at once with no output): a failed case runs once more, and one
# that fails twice fails the lane. ctest names every case it ran again.
ctest --test-dir "$build_dir" --output-on-failure -j "$jobs" --repeat until-pass:2 "$@"
