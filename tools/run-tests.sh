#!/usr/bin/env bash
# Runs ctest of one build directory on a private session bus, offscreen.
# Arguments after the job count go to ctest as they are:
#   tools/run-tests.sh build 2 -R 'PollCycle' --repeat until-fail:3
set -euo pipefail
build_dir=$1
jobs=${2:-2}
shift $(($# < 2 ? $# : 2))
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
exec dbus-run-session -- ctest --test-dir "$build_dir" --output-on-failure -j "$jobs" "$@"
