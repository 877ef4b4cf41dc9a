#!/usr/bin/env bash
# The whole program's figures under Wine beside the same figures on Linux, in
# one table: idle CPU over 60 s, working set / resident memory, alarm to
# send2 (median and worst of 50) and the Command round trip to the
# out-of-process simulator (COM on Windows, D-Bus on Linux).
#   tools/run-bench-windows.sh LINUX_BUILD WINDOWS_BUILD
# Both trees are of the same build type (the Makefile uses the Debug ones).
set -euo pipefail
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "${BASH_SOURCE[0]}" "$@"
fi
linux_dir=$(cd "$1" && pwd)
windows_dir=$(cd "$2" && pwd)
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
out=$windows_dir/bench-windows
mkdir -p "$out"

"$linux_dir/bench/e2e/bench_e2e" --idle-seconds=60 --alarms=50 | tee "$out/linux-program.txt"
"$linux_dir/bench/e2e/bench_command_round_trip" | tee "$out/linux-round-trip.txt"

prefix=$windows_dir/wine-prefix
trap 'bash "$here/wine-prefix.sh" stop "$prefix"' EXIT
bash "$here/wine-prefix.sh" stop "$prefix"
bash "$here/wine-prefix.sh" start "$prefix"
bash "$here/wine-run.sh" "$prefix" "$windows_dir/sim/paging/win32/norvicaster-sim.exe" /RegServer \
  </dev/null >/dev/null 2>&1 || echo "run-bench-windows: registering the simulator failed" >&2
bash "$here/wine-run.sh" "$prefix" "$windows_dir/bench/windows/bench_windows_program.exe" \
  --idle-seconds=60 --alarms=50 </dev/null | tr -d '\r' | tee "$out/windows-program.txt"

# value FILE TEXT: the number at the end of the line that holds TEXT.
value() { grep -F "$2" "$1" | head -n 1 | awk '{ print $NF }'; }
linux=$out/linux-program.txt
trip=$out/linux-round-trip.txt
windows=$out/windows-program.txt
{
  printf '| figure | Linux (Qt, D-Bus) | Windows under Wine (Win32, COM) |\n|---|---:|---:|\n'
  printf '| idle CPU over 60 s, s | %s | %s |\n' "$(value "$linux" 'idle CPU over')" "$(value "$windows" 'idle CPU over')"
  printf '| idle CPU, %% of one core | %s | %s |\n' "$(value "$linux" 'percent of one core')" \
    "$(value "$windows" 'percent of one core')"
  printf '| RSS / working set at the end of idling, kB | %s | %s |\n' \
    "$(value "$linux" 'resident memory at the end')" "$(value "$windows" 'working set at the end')"
  printf '| RSS / working set, peak while idling, kB | %s | %s |\n' \
    "$(value "$linux" 'resident memory, peak')" "$(value "$windows" 'working set, peak')"
  printf '| alarm to send2, median of 50, ms | %s | %s |\n' "$(value "$linux" 'median of')" \
    "$(value "$windows" 'alarm to send2, median')"
  printf '| alarm to send2, worst of 50, ms | %s | %s |\n' "$(value "$linux" 'worst of')" \
    "$(value "$windows" 'alarm to send2, worst')"
  printf '| Command round trip, median of 200, ms | %s | %s |\n' "$(value "$trip" 'median of 200')" \
    "$(value "$windows" 'Command round trip, median')"
  printf '| Command round trip, worst of 200, ms | %s | %s |\n' "$(value "$trip" 'worst of 200')" \
    "$(value "$windows" 'Command round trip, worst')"
} | tee "$out/table.md"
