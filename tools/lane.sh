#!/usr/bin/env bash
# The lanes of make test, which run side by side: each one's output is kept
# whole in a log of its own and its outcome in a result file beside it, so
# that nothing interleaves; the summary prints the log of every lane that
# failed, then one line per lane, then the count of the whole run.
#   tools/lane.sh run DIR NAME COMMAND...    a test lane: its outcome is recorded,
#                                            and it ends 0 so that the others go on
#   tools/lane.sh build DIR NAME COMMAND...  a build step: its log is printed and
#                                            its status returned when it fails
#   tools/lane.sh summary DIR NAME...        the end of the run; fails when a lane
#                                            failed or never ran
set -uo pipefail
action=$1
dir=$2
shift 2
mkdir -p "$dir"

minutes() { awk -v s="$1" 'BEGIN { printf "%dm%04.1fs", int(s / 60), s - 60 * int(s / 60) }'; }

# "passed failed" of a log: ctest's closing lines (a lane that runs failed
# cases once more closes twice: the later runs pass what the first failed),
# else the "ok"/"FAIL" lines of a checking script, else nothing.
count() {
  local log=$1
  if grep -q 'tests failed out of' "$log"; then
    grep -o '[0-9]* tests failed out of [0-9]*' "$log" |
      awk '{ if (NR == 1) { passed = $6 - $1; failed = $1 } else { passed += $6 - $1; failed = $1 } }
           END { print passed, failed }'
  elif grep -qE '^(ok|FAIL) ' "$log"; then
    echo "$(grep -cE '^ok ' "$log") $(grep -cE '^FAIL ' "$log")"
  fi
}

case $action in
run | build)
  name=$1
  shift
  log=$dir/$name.log
  rm -f "$dir/$name.result"
  [ "$action" = run ] && echo "[lane] $name: started"
  TIMEFORMAT='%R %U %S'
  status=0
  { time { "$@" </dev/null >"$log" 2>&1 || status=$?; }; } 2>"$dir/$name.time"
  read -r wall user sys <"$dir/$name.time"
  cpu=$(awk -v u="$user" -v s="$sys" 'BEGIN { print u + s }')
  counts=$(count "$log")
  [ -n "$counts" ] || { [ "$status" -eq 0 ] && counts="1 0" || counts="0 1"; }
  read -r passed failed <<<"$counts"
  # A lane that failed counts a failure even where its log says none.
  [ "$status" -ne 0 ] && [ "$failed" -eq 0 ] && failed=1
  echo "$status $passed $failed $wall $cpu" >"$dir/$name.result"
  if [ "$action" = build ]; then
    if [ "$status" -ne 0 ]; then
      echo "[build] $name FAILED ($(minutes "$wall")); its log, $log:"
      sed -n '/FAILED:/,$p' "$log" | grep -q . && sed -n '/FAILED:/,$p' "$log" || cat "$log"
      exit "$status"
    fi
    echo "[build] $name: $(minutes "$wall") (cpu $(minutes "$cpu"))"
  else
    verdict=passed
    [ "$status" -ne 0 ] && verdict=FAILED
    echo "[lane] $name: $verdict, $passed passed, $failed failed, $(minutes "$wall") (cpu $(minutes "$cpu"))"
  fi
  exit 0
  ;;
summary)
  total_passed=0
  total_failed=0
  lines=()
  bad=0
  for name in "$@"; do
    result=$dir/$name.result
    if [ ! -f "$result" ]; then
      lines+=("$(printf '%-14s %-7s %s' "$name" "NOT RUN" "(a build it needs failed, see above)")")
      bad=1
      total_failed=$((total_failed + 1))
      continue
    fi
    read -r status passed failed wall cpu <"$result"
    verdict=ok
    if [ "$status" -ne 0 ]; then
      verdict=FAILED
      bad=1
      echo
      echo "======== lane $name failed; its log, $dir/$name.log:"
      cat "$dir/$name.log"
      echo "======== end of lane $name"
    fi
    total_passed=$((total_passed + passed))
    total_failed=$((total_failed + failed))
    lines+=("$(printf '%-14s %-7s %6d passed %4d failed  %9s wall  %9s cpu' "$name" "$verdict" \
      "$passed" "$failed" "$(minutes "$wall")" "$(minutes "$cpu")")")
  done
  echo
  echo "make test: the lanes (logs in $dir)"
  printf '  %s\n' "${lines[@]}"
  echo "$total_passed passed, $total_failed failed"
  exit "$bad"
  ;;
*)
  echo "usage: $0 run|build|summary DIR ..." >&2
  exit 2
  ;;
esac
