#!/usr/bin/env bash
# The private Wine prefix of a Windows test tree.
#   tools/wine-prefix.sh start PREFIX   make it when missing; start Wine's
#                                       server and services, detached
#   tools/wine-prefix.sh stop PREFIX    end them (wineserver -k)
# Starting is safe from several test programs at once: the first one does
# it under a lock, the others wait for it.
set -euo pipefail
action=$1
prefix=$2
# No Mono, no Gecko; and no menu builder, which would turn every Start menu
# entry made in the prefix into a menu entry in the host's home.
export WINEPREFIX=$prefix WINEDEBUG=-all TZ=UTC WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="

case $action in
start)
  mkdir -p "$(dirname "$prefix")"
  exec 9>"$prefix.lock"
  flock 9
  # The services answer a running program at once; a fresh prefix costs
  # seconds and several hundred megabytes.
  if [ ! -f "$prefix/.quorvel-ready" ]; then
    rm -rf "$prefix"
    wineboot -i </dev/null >/dev/null 2>&1 9>&-
    wineserver -w 9>&-
    touch "$prefix/.quorvel-ready"
  fi
  if [ ! -f "$prefix/.quorvel-windows" ]; then
    # Windows get a caption from Wine itself, in the fonts Wine ships.
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >/dev/null 2>&1 9>&- || true
    # The menu builder stays off for every program of the prefix, also one
    # started without this environment.
    wine reg add 'HKCU\Software\Wine\DllOverrides' /v winemenubuilder.exe /d '' /f </dev/null >/dev/null 2>&1 9>&- || true
    if [ -d /usr/share/wine/fonts ]; then
      cp -n /usr/share/wine/fonts/* "$prefix/drive_c/windows/Fonts/" 2>/dev/null || true
    fi
    wineserver -w 9>&-
    touch "$prefix/.quorvel-windows"
  fi
  if [ ! -f "$prefix/.quorvel-running" ]; then
    # A persistent server, and the services started by one program that
    # holds none of the caller's pipes.
    # None of them may keep the lock either.
    setsid wineserver -p </dev/null >/dev/null 2>&1 9>&- || true
    setsid wine cmd /c exit </dev/null >/dev/null 2>&1 9>&- || true
    touch "$prefix/.quorvel-running"
  fi
  ;;
stop)
  [ -d "$prefix" ] || exit 0
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
  rm -f "$prefix/.quorvel-running"
  ;;
*)
  echo "usage: $0 start|stop PREFIX" >&2
  exit 2
  ;;
esac
