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
# A lane that runs some of a tree's tests in a prefix of its own names it
# (tools/run-windows-tests.sh).
prefix=${QUORVEL_WINE_PREFIX:-$prefix}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
bash "$here/wine-prefix.sh" start "$prefix"
# UTC unless a test asks for another zone (QUORVEL_WINE_TZ).
export WINEPREFIX=$prefix WINEDEBUG=-all TZ=${QUORVEL_WINE_TZ:-UTC} WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
# The system's locale, and with it the ANSI code page, unless a test asks for
# another one (QUORVEL_WINE_LANG).
if [ -n "${QUORVEL_WINE_LANG:-}" ]; then
  export LANG=$QUORVEL_WINE_LANG LC_ALL=$QUORVEL_WINE_LANG
fi
exec wine "$@"
