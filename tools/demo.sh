#!/usr/bin/env bash
# The whole chain on one machine: a simulated node, norvicaster-sim, a trace
# server and the quorvel program, on a private session bus. Raises a few alarms
# over a minute, acknowledges one in the node and one at the paging server,
# lets one go, and shows what each component does. On a terminal it then
# keeps running until Ctrl+C, which ends quorvel first, then the simulators.
set -euo pipefail

build_dir=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")/.." && pwd)

quorvel_bin="$build_dir/gui/qt/quorvel"
sim_bin="$build_dir/sim/paging/norvicaster-sim"
trace_bin="$build_dir/sim/trace/quorvel-trace"
fixsim_bin="$build_dir/sim/ifix/fixsim"
node_libs="$build_dir/sim/ifix/ifix-node"
for f in "$quorvel_bin" "$sim_bin" "$trace_bin" "$fixsim_bin" "$node_libs/EDA.DLL"; do
  [ -e "$f" ] || { echo "demo: not built: $f (run make build)" >&2; exit 1; }
done

work=$(mktemp -d /tmp/quorvel-demo.XXXXXX)
mkdir -m 700 "$work/run"
export QUORVEL_PIPE_DIR="$work/run"
export QUORVEL_FIXSIM_DB="$work/node.db"
# The demo's quorvel must not hand over to a copy the user already runs, so it
# gets a runtime directory of its own; a Wayland display is then named by its
# full path.
if [ -n "${WAYLAND_DISPLAY:-}" ] && [ "${WAYLAND_DISPLAY#/}" = "$WAYLAND_DISPLAY" ]; then
  export WAYLAND_DISPLAY="${XDG_RUNTIME_DIR:-/run/user/$(id -u)}/$WAYLAND_DISPLAY"
fi
export XDG_RUNTIME_DIR="$work/run"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export QT_QPA_PLATFORM=offscreen
fi

source "$(dirname "$0")/demo-story.sh"

# A private session bus unless one is given. The build's activation files let
# the bus start norvicaster-sim on demand as well. As root, the bus says
# that it may not raise its file limit: harmless, and not shown.
bus_pid=
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  export XDG_DATA_DIRS="$build_dir/share:${XDG_DATA_DIRS:-/usr/share}"
  setsid dbus-daemon --session --nofork --print-address=3 3>"$work/bus" \
    2> >(trap '' INT; exec grep --line-buffered -v 'Failed to set fd limit' >&2) </dev/null >/dev/null &
  bus_pid=$!
  for _ in $(seq 50); do [ -s "$work/bus" ] && break; sleep 0.1; done
  DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$work/bus")
  export DBUS_SESSION_BUS_ADDRESS
fi

quorvel_pid=
sim_pid=
trace_pid=
cleanup() {
  trap - INT TERM EXIT
  # The steps of the story are in the terminal's group: Ctrl+C has ended them.
  say "stopping: quorvel first (it says [exit()] to the server), then the simulators"
  if [ -n "$quorvel_pid" ]; then
    kill -TERM "$quorvel_pid" 2>/dev/null || true
    await "$quorvel_pid" 100 || kill -KILL "$quorvel_pid" 2>/dev/null || true
  fi
  if [ -n "$sim_pid" ]; then
    "$sim_bin" quit >/dev/null 2>&1 || kill -TERM "$sim_pid" 2>/dev/null || true
    await "$sim_pid" 50 || kill -KILL "$sim_pid" 2>/dev/null || true
  fi
  [ -n "$trace_pid" ] && kill -TERM "$trace_pid" 2>/dev/null || true
  [ -n "$bus_pid" ] && kill -TERM "$bus_pid" 2>/dev/null || true
  # Every component's last lines, before the demo's own.
  wait "${readers[@]}" 2>/dev/null || true
  wait 2>/dev/null || true
  # The program's copy goes; what it wrote beside it stays.
  rm -f "$work/bin/quorvel" "$work"/*.pipe "$work/bus"
  say "the node (node.db), the profile and journal (bin/) and each component's log (*.log) stay in $work"
  say "done"
}
trap cleanup INT TERM EXIT

fixsim() { "$fixsim_bin" "$@"; }
sim() { "$sim_bin" "$@"; }

say "work directory $work"
say "creating the node SCADA1 (iFIX 7.1) with tags TANK_LEVEL, PUMP_1, PRESSURE, DOOR"
fixsim create SCADA1 --version 7.1 >/dev/null
for t in TANK_LEVEL PUMP_1 PRESSURE DOOR; do fixsim tag SCADA1 "$t" 3 >/dev/null; done
fixsim queue AlarmUserQueue1 >/dev/null

# The program keeps its profile and journal beside itself: a link to the
# built one in the work directory (a copy where no link can be made, which
# the end of the demo removes again).
mkdir "$work/bin"
ln "$quorvel_bin" "$work/bin/quorvel" 2>/dev/null || cp "$quorvel_bin" "$work/bin/quorvel"
printf '[Messages]\r\nAddNode=1\r\nAddTag=1\r\nTxtComming=KOMMT\r\nTxtGoing=GEHT\r\nTransferAreasAtoP=1\r\nTransferGoingMessages=1\r\n[Signing]\r\nSignFixToNorv=1\r\nSignFixToNorvMode=0\r\nSignNorvToFix=1\r\n' \
  > "$work/bin/quorvel.cfg"

say "starting norvicaster-sim and the trace server quorvel-trace"
component norvicaster "$sim_bin" serve
sim_pid=$component
component trace "$trace_bin"
trace_pid=$component
for _ in $(seq 50); do "$sim_bin" sinks >/dev/null 2>&1 && break; sleep 0.1; done

say "starting quorvel /DEBUG (${QT_QPA_PLATFORM:-a window on $DISPLAY})"
component quorvel env LD_LIBRARY_PATH="$node_libs" "$work/bin/quorvel" /DEBUG
quorvel_pid=$component
sleep 3

story

if [ -t 0 ]; then
  say "everything keeps running; raise more alarms with: QUORVEL_FIXSIM_DB=$work/node.db $fixsim_bin raise AlarmUserQueue1 SCADA1 DOOR 'text' --area Norvicaster.Team1"
  say "press Ctrl+C to stop"
  wait "$quorvel_pid" || true
fi
