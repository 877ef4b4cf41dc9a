#!/usr/bin/env bash
# The story of tools/demo.sh with the Windows build under Wine: a simulated
# node (fixsim.exe and the eight node DLLs), norvicaster-sim.exe as a COM
# local server, the trace server quorvel-trace.exe on its named pipe, and
# quorvel.exe with its window (on $DISPLAY when there is one, else on a
# private Xvfb). Raises a few alarms, acknowledges one in the node and one at
# the paging server, and shows what each component does. Everything runs in a
# private Wine prefix of its own, which is stopped at the end; Ctrl+C stops
# everything cleanly.
#   tools/demo-windows.sh [BUILD-DIR]     (default build-windows)
set -euo pipefail

build_dir=$(cd "${1:-build-windows}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)

# A window needs a display: without one, the whole demo runs on its own Xvfb.
if [ -z "${DISPLAY:-}" ] && [ -z "${QUORVEL_DEMO_ON_XVFB:-}" ]; then
  command -v xvfb-run >/dev/null || { echo "demo: no display and no xvfb-run (package xvfb)" >&2; exit 1; }
  exec env QUORVEL_DEMO_ON_XVFB=1 xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$@"
fi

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
export WINEPREFIX=$prefix WINEDEBUG=-all TZ=UTC WINEDLLOVERRIDES="mscoree,mshtml="
# Windows names for the files of the work directory (Wine maps / to Z:).
winpath() { printf 'Z:%s' "${1//\//\\}"; }
export QUORVEL_FIXSIM_DB=$(winpath "$work/node.db")

bold=; plain=
if [ -t 1 ] && [ -z "${NO_COLOR:-}" ]; then
  bold=$(tput bold 2>/dev/null || true); plain=$(tput sgr0 2>/dev/null || true)
fi
say() { printf '%s[demo]%s %s\n' "$bold" "$plain" "$*"; }
# Each component's output with its own prefix; $! is then the component.
prefixed() { local tag=$1; shift; "$@" > >(sed -u "s/^/[$tag] /; s/\r\$//") 2>&1 & }
fixsim() { wine "$fixsim_exe" "$@" | tr -d '\r'; }
sim() { wine "$sim_exe" "$@" | tr -d '\r'; }

pids=()
cleanup() {
  trap - INT TERM EXIT
  say "stopping: a close request to quorvel.exe first (it says [exit()] to the server), then the simulators"
  if [ -n "${quorvel_pid:-}" ] && kill -0 "$quorvel_pid" 2>/dev/null; then
    # taskkill without /F posts WM_CLOSE to the program's window: the close
    # request from outside, with the whole orderly shut-down.
    wine taskkill /IM quorvel.exe >/dev/null 2>&1 || true
    for _ in $(seq 100); do kill -0 "$quorvel_pid" 2>/dev/null || break; sleep 0.1; done
    kill -TERM "$quorvel_pid" 2>/dev/null || true
  fi
  sim quit >/dev/null 2>&1 || true
  sleep 0.5
  for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null || true; done
  bash "$here/wine-prefix.sh" stop "$prefix"
  wait 2>/dev/null || true
  say "the node, the profile and the logs stay in $work"
  say "done"
}
trap cleanup INT TERM EXIT

say "work directory $work, Wine prefix $prefix"
bash "$here/wine-prefix.sh" start "$prefix"

say "creating the node SCADA1 (iFIX 7.1) with tags TANK_LEVEL, PUMP_1, PRESSURE, DOOR"
fixsim create SCADA1 --version 7.1 >/dev/null
for t in TANK_LEVEL PUMP_1 PRESSURE DOOR; do fixsim tag SCADA1 "$t" 3 >/dev/null; done
fixsim queue AlarmUserQueue1 >/dev/null

mkdir "$work/bin"
cp "$quorvel_exe" "$work/bin/quorvel.exe"
for dll in TASKREG OSXLIB NOHLIB NLSAPI FCATABLE EDA FIXTOOLS VDBA; do
  cp "$(find "$node_dir" -maxdepth 1 -iname "$dll.DLL" -print -quit)" "$work/bin/$dll.DLL"
done
printf '[Messages]\r\nAddNode=1\r\nAddTag=1\r\nTxtComming=KOMMT\r\nTxtGoing=GEHT\r\nTransferAreasAtoP=1\r\nTransferGoingMessages=1\r\n[Signing]\r\nSignFixToNorv=1\r\nSignFixToNorvMode=0\r\nSignNorvToFix=1\r\n' \
  > "$work/bin/quorvel.cfg"

say "registering norvicaster-sim.exe (COM class Norvicaster.Server), starting it and quorvel-trace.exe"
sim /RegServer >/dev/null
prefixed norvicaster wine "$sim_exe" serve; pids+=($!)
prefixed trace wine "$trace_exe"; pids+=($!)
for _ in $(seq 100); do sim sinks >/dev/null 2>&1 && break; sleep 0.2; done

say "starting quorvel.exe /DEBUG (a window on $DISPLAY)"
(cd "$work" && exec wine "$work/bin/quorvel.exe" /DEBUG) > >(sed -u 's/^/[quorvel] /; s/\r$//') 2>&1 &
quorvel_pid=$!
advised() { local sinks; sinks=$(sim sinks 2>/dev/null || true); [[ -n $sinks && $sinks != *"no sinks"* ]]; }
for _ in $(seq 100); do advised && break; sleep 0.2; done

step() { say "$1"; shift; "$@" >/dev/null; sleep "${DEMO_STEP_SECONDS:-8}"; }
step "alarm: TANK_LEVEL in area Norvicaster.Team1" \
  fixsim raise AlarmUserQueue1 SCADA1 TANK_LEVEL "Level high" --area Norvicaster.Team1 --priority 0
step "alarm: PUMP_1 in area Norvicaster.Team2" \
  fixsim raise AlarmUserQueue1 SCADA1 PUMP_1 "Pump failed" --area Norvicaster.Team2 --priority 1
step "alarm: DOOR in the one-letter area C" \
  fixsim raise AlarmUserQueue1 SCADA1 DOOR "Door open" --area C
step "operator acknowledges TANK_LEVEL in the node (B_NALM becomes 0)" \
  fixsim ack SCADA1 TANK_LEVEL
step "alarm: PRESSURE in area Norvicaster.Team1; quorvel reports the node's acknowledgement as it passes" \
  fixsim raise AlarmUserQueue1 SCADA1 PRESSURE "Pressure low" --area Norvicaster.Team1
step "Smith acknowledges PUMP_1 at the paging server" \
  sim ack "SCADA1|PUMP_1" --by Smith
say "B_NALM of PUMP_1 in the node is now: $(fixsim get SCADA1 PUMP_1 B_NALM)"
step "TANK_LEVEL goes" \
  fixsim clear AlarmUserQueue1 SCADA1 TANK_LEVEL "Level normal" --area Norvicaster.Team1
say "calls at the paging server:"
sim calls | sed 's/^/    /'

if [ -t 0 ]; then
  say "everything keeps running; raise more alarms with: WINEPREFIX=$prefix QUORVEL_FIXSIM_DB='$QUORVEL_FIXSIM_DB' wine $fixsim_exe raise AlarmUserQueue1 SCADA1 DOOR 'text' --area Norvicaster.Team1"
  say "press Ctrl+C to stop"
  wait "$quorvel_pid" || true
fi
