#!/usr/bin/env bash
# The packages as a user meets them, without touching the system: both are
# unpacked into a throw-away root and the program is run from there against
# the simulators of quorvel-sim, on a private session bus that starts the
# paging simulator through the package's activation file.
#   1. the menu entry's command on a display: a setting changed in the window
#      is written to the profile beside the program, an alarm reaches the
#      paging simulator, a second start (the autostart entry's command) hands
#      over and ends, SIGTERM ends the program with "[exit()]";
#   2. the user unit's command without a display: the profile's setting is
#      used, an alarm reaches the simulator, SIGTERM (the unit's stop) ends it
#      with "[exit()]".
#   run-unpacked.sh <packages dir>
set -euo pipefail

fail() { echo "FAILED: $*" >&2; exit 1; }

if [ -z "${QUORVEL_PACKAGE_ON_BUS:-}" ]; then
  debs=$(cd "$1" && pwd)
  tmp=$(mktemp -d /tmp/quorvel-package-run.XXXXXX)
  trap 'rm -rf "$tmp"' EXIT
  root=$tmp/root
  mkdir -p "$root"
  for p in quorvel quorvel-sim; do
    deb=$(compgen -G "$debs/${p}_*.deb" | head -n 1) || fail "no package $p in $debs"
    dpkg-deb -x "$deb" "$root"
  done

  # The activation file names the installed simulator; in the unpacked root
  # it lives under the root.
  service=$root/usr/share/dbus-1/services/com.norvicaster.Server.service
  grep -qx 'Exec=/usr/bin/norvicaster-sim serve' "$service" || fail "the activation file does not start /usr/bin/norvicaster-sim"
  mkdir -p "$tmp/share/dbus-1/services"
  sed "s|^Exec=/usr/bin/|Exec=$root/usr/bin/|" "$service" > "$tmp/share/dbus-1/services/com.norvicaster.Server.service"

  status=0
  env -u DBUS_SESSION_BUS_ADDRESS QUORVEL_PACKAGE_ON_BUS=1 QUORVEL_PACKAGE_ROOT="$root" QUORVEL_PACKAGE_TMP="$tmp" \
    XDG_DATA_DIRS="$tmp/share" NORVICASTER_SIM_LOG="$tmp/norvicaster.log" \
    dbus-run-session -- bash "$0" "$@" || status=$?
  if [ "$status" -ne 0 ]; then
    for log in "$tmp"/*.log; do
      [ -f "$log" ] && { echo "== $(basename "$log")"; cat "$log"; }
    done
  fi
  exit "$status"
fi

# On the private bus from here on.
root=$QUORVEL_PACKAGE_ROOT
tmp=$QUORVEL_PACKAGE_TMP
program=$root/opt/quorvel/quorvel
profile=$root/opt/quorvel/quorvel.cfg
sim=$root/usr/bin/norvicaster-sim
fixsim=$root/usr/bin/fixsim

pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do
    kill -TERM "$pid" 2>/dev/null || true
  done
  for pid in "${pids[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  "$sim" quit >/dev/null 2>&1 || true
}
trap cleanup EXIT

# Polls a condition for up to 30 seconds.
wait_for() {
  local what=$1; shift
  for _ in $(seq 300); do
    "$@" && return 0
    sleep 0.1
  done
  fail "waited in vain for: $what"
}

server_got() { "$sim" commands 2>/dev/null | grep -qF -- "$1"; }
exited() { ! kill -0 "$1" 2>/dev/null; }

# The answers that need no window, from the unpacked root.
version=$("$program" --version) || fail "--version did not end with 0"
[[ "$version" =~ ^quorvel\ [0-9]+\.[0-9]+ ]] || fail "--version printed '$version'"
help=$("$program" --help) || fail "--help did not end with 0"
grep -qF "Usage: quorvel" <<<"$help" || fail "--help printed no usage"
grep -qF "$profile" <<<"$help" || fail "--help does not name the profile $profile"
[ "$(readlink "$root/usr/bin/quorvel")" = /opt/quorvel/quorvel ] || fail "the launcher does not point at /opt/quorvel/quorvel"
[ ! -e "$profile" ] || fail "the package brings a profile of its own"

# The simulated node and the program's own runtime and trace directories.
export QUORVEL_FIXSIM_DB=$tmp/node.db
"$fixsim" create SCADA1 --version 7.1 >/dev/null
"$fixsim" tag SCADA1 TANK_LEVEL 3 >/dev/null
"$fixsim" tag SCADA1 PUMP_1 3 >/dev/null
"$fixsim" queue AlarmUserQueue1 >/dev/null
mkdir -m 700 "$tmp/run"
export XDG_RUNTIME_DIR=$tmp/run QUORVEL_PIPE_DIR=$tmp/run
export LD_LIBRARY_PATH=$root/usr/lib/quorvel-sim/ifix-node

# A command line of a desktop entry or the unit, with the installed paths
# mapped into the unpacked root.
command_of() {
  local file=$1 key=$2 line
  line=$(grep -m1 "^$key=" "$file") || fail "$file has no $key"
  line=${line#"$key"=}
  line=${line/#quorvel /$program }
  [ "$line" = quorvel ] && line=$program
  echo "${line/#\/opt\/quorvel\/quorvel/$program}"
}

# 1. On a display, as the menu entry starts it.
exec 3>"$tmp/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$tmp/xvfb.log" 2>&1 &
pids+=($!)
exec 3>&-
wait_for "the display" test -s "$tmp/display"
export DISPLAY=:$(cat "$tmp/display")

read -r -a menu_command <<<"$(command_of "$root/usr/share/applications/quorvel.desktop" Exec)"
env -u QT_QPA_PLATFORM "${menu_command[@]}" >"$tmp/quorvel-desktop.log" 2>&1 &
desktop_pid=$!
pids+=("$desktop_pid")
window=""
find_window() { window=$(xdotool search --onlyvisible --name '^Quorvel$' 2>/dev/null | head -n 1); [ -n "$window" ]; }
wait_for "the program's window" find_window
sim_runs() { "$sim" sinks >/dev/null 2>&1; }
wait_for "the Norvicaster simulator, started by the bus for the program" sim_runs

# The user ticks "Tag" (Alt+T) in the window: the setting goes at once into
# the profile beside the program.
xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers alt+t
profile_has() { [ -f "$profile" ] && grep -q $'^AddTag=1\r$' "$profile"; }
wait_for "AddTag=1 in $profile" profile_has
grep -q $'^\\[Messages\\]\r$' "$profile" || fail "the profile has no [Messages] section"

"$fixsim" raise AlarmUserQueue1 SCADA1 TANK_LEVEL "Level high" --area Norvicaster.Team1 >/dev/null
# AddTag=1: the tag goes in front of the text.
wait_for "the alarm of TANK_LEVEL, with its tag in front, at the paging simulator" \
  server_got '"TANK_LEVEL Level high","",3,"Quorvel","SCADA1|TANK_LEVEL"'


# A second start, as the autostart entry makes it, hands over and ends.
read -r -a autostart_command <<<"$(command_of "$root/etc/xdg/autostart/quorvel.desktop" Exec)"
"${autostart_command[@]}" >"$tmp/quorvel-second.log" 2>&1 || fail "the second start did not end with 0"
exited "$desktop_pid" && fail "the first copy ended when a second one started"

kill -TERM "$desktop_pid"
wait_for "the program's end after SIGTERM" exited "$desktop_pid"
wait "$desktop_pid" || fail "the program ended with $? after SIGTERM"
wait_for "[exit()] at the paging simulator" server_got "[exit()]"

# 2. Without a display, as the user unit starts and stops it.
unit=$root/usr/lib/systemd/user/quorvel.service
read -r -a unit_command <<<"$(command_of "$unit" ExecStart)"
unit_environment=$(sed -n 's/^Environment=//p' "$unit")
"$sim" commands >"$tmp/commands-before-unit.txt"
exits_before=$(grep -cF "[exit()]" "$tmp/commands-before-unit.txt")
# shellcheck disable=SC2086
env -u DISPLAY $unit_environment "${unit_command[@]}" >"$tmp/quorvel-unit.log" 2>&1 &
unit_pid=$!
pids+=("$unit_pid")
sleep 2
exited "$unit_pid" && fail "the unit's command ended at once"
"$fixsim" raise AlarmUserQueue1 SCADA1 PUMP_1 "Pump failed" --area Norvicaster.Team2 >/dev/null
# AddTag=1 comes from the profile the first run wrote.
wait_for "the alarm of PUMP_1, with its tag in front, at the paging simulator" \
  server_got '"PUMP_1 Pump failed","",3,"Quorvel","SCADA1|PUMP_1"'
kill -TERM "$unit_pid"
wait_for "the unit's program's end after SIGTERM" exited "$unit_pid"
wait "$unit_pid" || fail "the unit's program ended with $? after SIGTERM"
exits_now() { [ "$("$sim" commands | grep -cF "[exit()]")" -gt "$exits_before" ]; }
wait_for "a second [exit()] at the paging simulator" exits_now

echo "== commands at the paging simulator"
"$sim" commands
echo "== profile $profile"
cat -A "$profile"
echo "ran from the unpacked packages"
