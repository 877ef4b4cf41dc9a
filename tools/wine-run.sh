#!/usr/bin/env bash
# Runs a Windows program under Wine in a private prefix: the emulator of the
# Windows build's tests.
#   tools/wine-run.sh PREFIX PROGRAM.exe [ARGUMENTS...]
# The prefix is made on first use. Wine's server and services start once,
# detached from every pipe: a service that inherits the caller's output (ctest
# reads it) would keep the caller waiting for an end of file that never
# comes. `tools/wine-prefix.sh stop PREFIX` ends them.
set -euo pipefail
prefix=$1
shift
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
bash "$here/wine-prefix.sh" start "$prefix"
export WINEPREFIX=$prefix WINEDEBUG=-all TZ=UTC WINEDLLOVERRIDES="mscoree,mshtml="
exec wine "$@"
