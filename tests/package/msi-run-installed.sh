# Sourced by msi-install.sh once the simulators' package and the x64 package
# are installed in its prefix: the installed program at work, started as the
# Start menu starts it.
#   - the target, working folder and arguments come from the shortcut the
#     package made (tests/package/lnk-target.py);
#   - the node is the simulators' package's ifix-node folder on the search
#     path (WINEPATH, which Wine puts in front of PATH), nothing beside the
#     program; the paging server is norvicaster-sim.exe as the package
#     registered it, started by COM;
#   - an alarm raised with fixsim reaches the simulator as its send2;
#   - the node lost and the paging server unreachable are written to the
#     Event Log: Wine keeps no log, but its advapi32 writes each event's
#     text to the "eventlog" debug channel (warn: for warnings, err: for
#     errors, trace: for information), which is read back from the
#     program's standard error;
#   - a close request ends the program, and neither it nor a simulator stays.
# Uses check, $work, $here and $program_dir of the caller.

sim_dir="$WINEPREFIX/drive_c/Program Files/Quorvel Simulators"
node_db="Z:${work//\//\\}\\node.db"
# A Windows command's output, through a file: a process of Wine's that the
# command starts may keep a pipe open for as long as the prefix runs.
run_windows() {
  local status=0
  "$@" </dev/null >"$work/tool.out" 2>&1 || status=$?
  tr -d '\r' <"$work/tool.out"
  return $status
}
fixsim() { run_windows env QUORVEL_FIXSIM_DB="$node_db" wine "$sim_dir/fixsim.exe" "$@"; }
paging_sim() { run_windows wine "$sim_dir/norvicaster-sim.exe" "$@"; }
# The events the program wrote, one a line: the level (trace, warn, err) and
# the text as Wine's debugstr shows it (quotes behind a backslash).
events() { sed -n 's/^[0-9a-f]*:\([a-z]*\):eventlog:ReportEventW L"\(.*\)"\r\{0,1\}$/\1 \2/p' "$work/quorvel.err"; }
# Whether the command succeeds within 30 seconds.
wait_for() {
  for _ in $(seq 150); do
    if "$@"; then return 0; fi
    sleep 0.2
  done
  return 1
}
# The Windows processes of this prefix that are the program or a simulator.
own_processes() {
  local environ
  for environ in $(grep -lsxz "WINEPREFIX=$WINEPREFIX" /proc/[0-9]*/environ); do
    tr '\0' ' ' 2>/dev/null <"${environ%/environ}/cmdline" || true
    echo
  done | grep -aiE 'quorvel\.exe|norvicaster-sim\.exe|fixsim\.exe' || true
}

# Wine's msiexec puts the entry into the installing user's Start menu.
shortcut=$(find "$WINEPREFIX/drive_c" -name Quorvel.lnk -print -quit)
mapfile -t entry < <(python3 "$here/lnk-target.py" "$shortcut" || true)
target=${entry[0]:-} start_in=${entry[1]:-} arguments=${entry[2]:-}
check "Start menu entry: the installed program, in its folder" \
  '[ "$target" = "C:\\Program Files\\Quorvel\\quorvel.exe" ] && [ "$start_in" = "C:\\Program Files\\Quorvel\\" ]'
check "no node library beside the program" '[ -z "$(find "$program_dir" -maxdepth 1 -iname "*.dll")" ]'

fixsim create SCADA1 --version 7.1 >/dev/null
fixsim tag SCADA1 T1 3 >/dev/null
fixsim tag SCADA1 T2 3 >/dev/null
fixsim queue AlarmUserQueue1 >/dev/null
fixsim status-text 1234 "node connection lost" >/dev/null
# The settings an operator makes in the window: node and tag behind KOMMT.
printf '[Messages]\r\nAddNode=1\r\nAddTag=1\r\nTxtComming=KOMMT\r\nTransferAreasAtoP=1\r\nUseMessagePriority=1\r\n' \
  > "$program_dir/quorvel.cfg"

has_sink() { local sinks; sinks=$(paging_sim sinks) && [[ $sinks != *"no sinks"* ]]; }
received() { paging_sim commands | grep -qxF "$1"; }
has_event() { events | grep -qxF "$1"; }
server_not_found() { events | grep -q '^warn Paging server not found: .*(0x80040154)'; }
not_handed_over() {
  events | grep '^err Command not handed over to the paging server: ' | grep -F "KOMMT SCADA1 $1" | grep -qF "SCADA1|$2"
}
program_ended() { ! kill -0 "$program" 2>/dev/null; }
none_running() { [ -z "$(own_processes)" ]; }
send2_t1='[send2("Team1","KOMMT SCADA1 T1 Level high","",3,"Quorvel","SCADA1|T1",)]'
node_lost='warn SCADA node lost: reading the alarm queue failed: RESULT 1234: node connection lost'

if [ -n "$target" ]; then
  (cd "$(winepath -u "$start_in")" &&
    WINEDEBUG=-all,+eventlog WINEPATH='C:\Program Files\Quorvel Simulators\ifix-node' QUORVEL_FIXSIM_DB=$node_db \
      exec wine "$target" $arguments) </dev/null >"$work/quorvel.out" 2>"$work/quorvel.err" &
  program=$!
  check "the program made the paging server, which COM started" 'wait_for has_sink'
  fixsim raise AlarmUserQueue1 SCADA1 T1 "Level high" --area Norvicaster.Team1 >/dev/null
  check "the alarm reached the simulator" 'wait_for received "$send2_t1"'

  # The queue read fails: the sweep of the open calls reads the node at every
  # tick too, and must not be the operation that takes the failure.
  fixsim fail 1234 --op take >/dev/null
  check "event: the node lost, with the status and its text" 'wait_for has_event "$node_lost"'
  # The paging server unreachable: its class gone and the running one ended.
  paging_sim /UnregServer >/dev/null
  paging_sim quit >/dev/null
  fixsim raise AlarmUserQueue1 SCADA1 T2 "Pressure low" --area Norvicaster.Team1 >/dev/null
  check "event: the paging server not found, with the status" 'wait_for server_not_found'
  check "event: the command not handed over, with the call id and text" \
    'wait_for not_handed_over "T2 Pressure low" T2'

  # taskkill without /F posts WM_CLOSE: the orderly end.
  wine taskkill /IM quorvel.exe </dev/null >/dev/null 2>&1 || true
  check "the program ended on a close request" 'wait_for program_ended'
  kill -TERM "$program" 2>/dev/null || true
  wait "$program" 2>/dev/null || true
  check "events: started and ended" 'has_event "trace Quorvel started" && has_event "trace Quorvel ended"'
fi
check "neither the program nor a simulator still runs" 'wait_for none_running'
# What the package registered, back for its uninstall to remove.
paging_sim /RegServer >/dev/null
