#!/usr/bin/env bash
# The whole chain on one machine: a simulated node, norvicaster-sim, a trace
# server and the quorvel program, on a private session bus. Raises a few alarms
# over a minute, acknowledges one in the node and one at the paging server,
# and shows what each component does. Ctrl+C stops everything cleanly.
set -euo pipefail

build_dir=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")/.." && pwd)

# A private session bus unless one is given. Activation files of the build
# let the bus start norvicaster-sim on demand as well.
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && [ -z "${QUORVEL_DEMO_ON_BUS:-}" ]; then
  export XDG_DATA_DIRS="$build_dir/share:${XDG_DATA_DIRS:-/usr/share}"
  exec env QUORVEL_DEMO_ON_BUS=1 dbus-run-session -- bash "$0" "$@"
fi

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

# Bold only on a terminal, and never when NO_COLOR is set (https://no-color.org).
bold=; plain=
if [ -t 1 ] && [ -z "${NO_COLOR:-}" ]; then
  bold=$(tput bold 2>/dev/null || true); plain=$(tput sgr0 2>/dev/null || true)
fi
say() { printf '%s[demo]%s %s\n' "$bold" "$plain" "$*"; }
# Each component's output, one prefix per component.
# $! is then the component itself, not the sed behind it.
prefixed() { local tag=$1; shift; "$@" > >(sed -u "s/^/[$tag] /") 2>&1 & }

pids=()
cleanup() {
  trap - INT TERM EXIT
  say "stopping: quorvel first (it says [exit()] to the server), then the simulators"
  [ -n "${quorvel_pid:-}" ] && kill -TERM "$quorvel_pid" 2>/dev/null && wait "$quorvel_pid" 2>/dev/null || true
  sleep 0.5
  "$sim_bin" quit >/dev/null 2>&1 || true
  for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  say "the node, the profile and the logs stay in $work"
  say "done"
}
trap cleanup INT TERM EXIT

fixsim() { "$fixsim_bin" "$@"; }

say "work directory $work"
say "creating the node SCADA1 (iFIX 7.1) with tags TANK_LEVEL, PUMP_1, PRESSURE, DOOR"
fixsim create SCADA1 --version 7.1 >/dev/null
for t in TANK_LEVEL PUMP_1 PRESSURE DOOR; do fixsim tag SCADA1 "$t" 3 >/dev/null; done
fixsim queue AlarmUserQueue1 >/dev/null

mkdir "$work/bin"
cp "$quorvel_bin" "$work/bin/quorvel"
printf '[Messages]\r\nAddNode=1\r\nAddTag=1\r\nTxtComming=KOMMT\r\nTxtGoing=GEHT\r\nTransferAreasAtoP=1\r\nTransferGoingMessages=1\r\n[Signing]\r\nSignFixToNorv=1\r\nSignFixToNorvMode=0\r\nSignNorvToFix=1\r\n' \
  > "$work/bin/quorvel.cfg"

say "starting norvicaster-sim and the trace server quorvel-trace"
prefixed norvicaster "$sim_bin" serve; pids+=($!)
prefixed trace "$trace_bin"; pids+=($!)
for _ in $(seq 50); do "$sim_bin" sinks >/dev/null 2>&1 && break; sleep 0.1; done

say "starting quorvel /DEBUG (${QT_QPA_PLATFORM:-a window on $DISPLAY})"
LD_LIBRARY_PATH="$node_libs" "$work/bin/quorvel" /DEBUG > >(sed -u 's/^/[quorvel] /') 2>&1 &
quorvel_pid=$!
sleep 3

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
  "$sim_bin" ack "SCADA1|PUMP_1" --by Smith
say "B_NALM of PUMP_1 in the node is now: $(fixsim get SCADA1 PUMP_1 B_NALM)"
step "TANK_LEVEL goes" \
  fixsim clear AlarmUserQueue1 SCADA1 TANK_LEVEL "Level normal" --area Norvicaster.Team1
say "calls at the paging server:"
"$sim_bin" calls | sed 's/^/    /'

if [ -t 0 ]; then
  say "everything keeps running; raise more alarms with: QUORVEL_FIXSIM_DB=$work/node.db $fixsim_bin raise AlarmUserQueue1 SCADA1 DOOR 'text' --area Norvicaster.Team1"
  say "press Ctrl+C to stop"
  wait "$quorvel_pid" || true
fi
