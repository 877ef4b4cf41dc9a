# What both demos share (tools/demo.sh, tools/demo-windows.sh): their way of
# talking, of running the components, and the story itself, told with the
# functions fixsim and sim (the node's and the paging server's command
# lines) that each demo defines. Sourced; $work is the demo's work directory.

# Bold only on a terminal, and never when NO_COLOR is set (https://no-color.org).
bold=; plain=
if [ -t 1 ] && [ -z "${NO_COLOR:-}" ]; then
  bold=$(tput bold 2>/dev/null || true); plain=$(tput sgr0 2>/dev/null || true)
fi
say() { printf '%s[demo]%s %s\n' "$bold" "$plain" "$*"; }

# Every component runs in a session of its own, which a terminal's Ctrl+C
# does not reach: the demo ends them itself, in order. Its output goes to
# $work/<tag>.log and, prefixed with its tag, to the terminal, through a
# pipe whose reader the demo waits for, so that no line comes after the
# demo's last one. component TAG COMMAND... leaves its pid in $component.
readers=()
component() {
  local tag=$1
  shift
  mkfifo "$work/$tag.pipe"
  setsid sh -c 'sed -u "s/\r\$//" <"$1.pipe" | tee -a "$1.log" | sed -u "s/^/[$2] /"' sh "$work/$tag" "$tag" &
  readers+=($!)
  setsid "$@" >"$work/$tag.pipe" 2>&1 </dev/null &
  component=$!
}
# Waits at most $2 tenths of a second for process $1 to end.
await() { for _ in $(seq "$2"); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done; return 1; }

calls() { say "calls at the paging server:"; sim calls | sed 's/^/    /'; }
step() { say "$1"; shift; "$@" >/dev/null; sleep "${DEMO_STEP_SECONDS:-8}"; }
# The story: three alarms, one acknowledged in the node and one at the paging
# server, then one going alarm.
story() {
  # The node's priority codes 0 and 1 reach the server as priorities 3 and 4,
  # every other code as 0.
  step "alarm: TANK_LEVEL in area Norvicaster.Team1, priority code 0 (the server gets priority 3)" \
    fixsim raise AlarmUserQueue1 SCADA1 TANK_LEVEL "Level high" --area Norvicaster.Team1 --priority 0
  step "alarm: PUMP_1 in area Norvicaster.Team2, priority code 1 (the server gets priority 4)" \
    fixsim raise AlarmUserQueue1 SCADA1 PUMP_1 "Pump failed" --area Norvicaster.Team2 --priority 1
  step "alarm: DOOR in the one-letter area C, priority code 0 (priority 3)" \
    fixsim raise AlarmUserQueue1 SCADA1 DOOR "Door open" --area C
  step "operator acknowledges TANK_LEVEL in the node (B_NALM becomes 0)" \
    fixsim ack SCADA1 TANK_LEVEL
  step "alarm: PRESSURE in area Norvicaster.Team1; quorvel reports the node's acknowledgement of TANK_LEVEL as it passes" \
    fixsim raise AlarmUserQueue1 SCADA1 PRESSURE "Pressure low" --area Norvicaster.Team1
  step "Smith acknowledges PUMP_1 at the paging server" \
    sim ack "SCADA1|PUMP_1" --by Smith
  say "B_NALM of PUMP_1 in the node is now: $(fixsim get SCADA1 PUMP_1 B_NALM)"
  calls
  # A going alarm is one more send2, under the same call id: the server keeps
  # no coming and going apart, and opens that call anew.
  step "TANK_LEVEL goes: quorvel sends the going alarm (GEHT ...) under the call id SCADA1|TANK_LEVEL, and the server opens that acknowledged call again" \
    fixsim clear AlarmUserQueue1 SCADA1 TANK_LEVEL "Level normal" --area Norvicaster.Team1
  calls
}
