#!/usr/bin/env bash
# The story of tools/demo.sh with the Windows build under Wine: a simulated
# node (fixsim.exe and the eight node DLLs), norvicaster-sim.exe as a COM
# local server, the trace server quorvel-trace.exe on its named pipe, and
# quorvel.exe with its window (on $DISPLAY when there is one, else on a
# private Xvfb). Raises a few alarms, acknowledges one in the node and one at
# the paging server, lets one go, and shows what each component does.
# Everything runs in a private Wine prefix of its own, which is stopped at
# the end; on a terminal the demo keeps running until Ctrl+C, which closes
# quorvel.exe first, then ends the simulators.
#   tools/demo-windows.sh [BUILD-DIR]     (default build-windows)
set -euo pipefail

build_dir=$(cd "${1:-build-windows}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)

# The first file of that name below the directory, or nothing.
find_piece() { find "$build_dir/$1" -iname "$2" -not -path '*/CMakeFiles/*' -print -quit 2>/dev/null || true; }
quorvel_exe=$(find_piece gui quorvel.exe)
sim_exe=$(find_piece sim/paging norvicaster-sim.exe)
trace_exe=$(find_piece sim/trace quorvel-trace.exe)
fixsim_exe=$(find_piece sim/ifix fixsim.exe)
# The iFIX node: the directory whose VDBA.DLL exports the user-queue read.
node_dir=
while IFS= read -r vdba; do
  exports=$(x86_64-w64-mingw32-objdump -p "$vdba" 2>/dev/null || true)
  if [[ $exports == *eda_alm_get_user_que_item* ]]; then
    node_dir=$(dirname "$vdba"); break
  fi
done < <(find "$build_dir/sim/ifix" -iname VDBA.DLL -not -path '*/CMakeFiles/*' 2>/dev/null)
for f in "$quorvel_exe" "$sim_exe" "$trace_exe" "$fixsim_exe" "$node_dir"; do
  [ -n "$f" ] || { echo "demo: the Windows program or a simulator is not built in $build_dir (run make windows)" >&2; exit 1; }
done

work=$(mktemp -d /tmp/quorvel-demo-windows.XXXXXX)
prefix=$build_dir/wine-prefix-demo
export WINEPREFIX=$prefix WINEDEBUG=-all TZ=UTC WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
# Windows names for the files of the work directory (Wine maps / to Z:).
winpath() { printf 'Z:%s' "${1//\//\\}"; }
export QUORVEL_FIXSIM_DB=$(winpath "$work/node.db")

source "$here/demo-story.sh"
# A window needs a display: without one, the demo starts an Xvfb of its own,
# in a session of its own like the components, so that it outlives Ctrl+C
# until quorvel.exe has closed its window.
xvfb_pid=
if [ -z "${DISPLAY:-}" ]; then
  command -v Xvfb >/dev/null || { echo "demo: no display and no Xvfb (package xvfb)" >&2; exit 1; }
  setsid Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 </dev/null &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  DISPLAY=:$(head -n 1 "$work/display")
  export DISPLAY
fi
fixsim() { wine "$fixsim_exe" "$@" | tr -d '\r'; }
sim() { wine "$sim_exe" "$@" | tr -d '\r'; }

quorvel_pid=
sim_pid=
trace_pid=
cleanup() {
  trap - INT TERM EXIT
  say "stopping: a close request to quorvel.exe first (it says [exit()] to the server), then the simulators"
  if [ -n "$quorvel_pid" ] && kill -0 "$quorvel_pid" 2>/dev/null; then
    # taskkill without /F posts WM_CLOSE to the program's window: the close
    # request from outside, with the whole orderly shut-down.
    wine taskkill /IM quorvel.exe >/dev/null 2>&1 || true
    await "$quorvel_pid" 100 || kill -TERM "$quorvel_pid" 2>/dev/null || true
  fi
  if [ -n "$sim_pid" ]; then
    sim quit >/dev/null 2>&1 || true
    await "$sim_pid" 50 || kill -TERM "$sim_pid" 2>/dev/null || true
  fi
  [ -n "$trace_pid" ] && kill -TERM "$trace_pid" 2>/dev/null || true
  bash "$here/wine-prefix.sh" stop "$prefix"
  [ -n "$xvfb_pid" ] && kill -TERM "$xvfb_pid" 2>/dev/null || true
  # Every component's last lines, before the demo's own.
  wait "${readers[@]}" 2>/dev/null || true
  wait 2>/dev/null || true
  # The program's copies go; what it wrote beside them stays.
  rm -f "$work"/bin/*.exe "$work"/bin/*.DLL "$work"/*.pipe "$work/display"
  say "the node (node.db), the profile and journal (bin/) and each component's log (*.log) stay in $work"
  say "done"
}
trap cleanup INT TERM EXIT

say "work directory $work, Wine prefix $prefix"
bash "$here/wine-prefix.sh" start "$prefix"

say "creating the node SCADA1 (iFIX 7.1) with tags TANK_LEVEL, PUMP_1, PRESSURE, DOOR"
fixsim create SCADA1 --version 7.1 >/dev/null
for t in TANK_LEVEL PUMP_1 PRESSURE DOOR; do fixsim tag SCADA1 "$t" 3 >/dev/null; done
fixsim queue AlarmUserQueue1 >/dev/null

# The program with the node's DLLs beside it, and its profile: links to the
# built files where they can be made, else copies, removed at the end.
place() { ln "$1" "$2" 2>/dev/null || cp "$1" "$2"; }
mkdir "$work/bin"
place "$quorvel_exe" "$work/bin/quorvel.exe"
for dll in TASKREG OSXLIB NOHLIB NLSAPI FCATABLE EDA FIXTOOLS VDBA; do
  place "$(find "$node_dir" -maxdepth 1 -iname "$dll.DLL" -print -quit)" "$work/bin/$dll.DLL"
done
printf '[Messages]\r\nAddNode=1\r\nAddTag=1\r\nTxtComming=KOMMT\r\nTxtGoing=GEHT\r\nTransferAreasAtoP=1\r\nTransferGoingMessages=1\r\n[Signing]\r\nSignFixToNorv=1\r\nSignFixToNorvMode=0\r\nSignNorvToFix=1\r\n' \
  > "$work/bin/quorvel.cfg"

say "registering norvicaster-sim.exe (COM class Norvicaster.Server), starting it and quorvel-trace.exe"
sim /RegServer >/dev/null
component norvicaster wine "$sim_exe" serve
sim_pid=$component
component trace wine "$trace_exe"
trace_pid=$component
for _ in $(seq 100); do sim sinks >/dev/null 2>&1 && break; sleep 0.2; done

say "starting quorvel.exe /DEBUG (a window on $DISPLAY)"
component quorvel env --chdir="$work" wine "$work/bin/quorvel.exe" /DEBUG
quorvel_pid=$component
advised() { local sinks; sinks=$(sim sinks 2>/dev/null || true); [[ -n $sinks && $sinks != *"no sinks"* ]]; }
for _ in $(seq 100); do advised && break; sleep 0.2; done

story

if [ -t 0 ]; then
  say "everything keeps running; raise more alarms with: WINEPREFIX=$prefix QUORVEL_FIXSIM_DB='$QUORVEL_FIXSIM_DB' wine $fixsim_exe raise AlarmUserQueue1 SCADA1 DOOR 'text' --area Norvicaster.Team1"
  say "press Ctrl+C to stop"
  wait "$quorvel_pid" || true
fi
