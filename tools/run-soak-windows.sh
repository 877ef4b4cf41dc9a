#!/usr/bin/env bash
# Runs the soaks of a Windows build tree under Wine, in the tree's private
# prefix (as the Windows tests do), and plots each CSV beside it: the window
# logic over the node's DLLs and COM on its own clock (soak_windows_window)
# and the whole program with the simulators (soak_windows_program).
#   tools/run-soak-windows.sh build-windows [OUTPUT DIRECTORY] [SOAK NAME...]
# QUORVEL_SOAK_WINDOW_ALARMS and QUORVEL_SOAK_WINDOW_SECONDS scale the first
# run (50,000 alarms by default), QUORVEL_SOAK_ALARMS the second (3,000).
set -euo pipefail
# Windows need a display: without one, the run gets a virtual one.
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "${BASH_SOURCE[0]}" "$@"
fi
build_dir=$(cd "$1" && pwd)
out_dir=${2:-$build_dir/soak}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
prefix=$build_dir/wine-prefix
mkdir -p "$out_dir"
out_dir=$(cd "$out_dir" && pwd)
trap 'bash "$here/wine-prefix.sh" stop "$prefix"' EXIT
bash "$here/wine-prefix.sh" stop "$prefix"
bash "$here/wine-prefix.sh" start "$prefix"
bash "$here/wine-run.sh" "$prefix" "$build_dir/sim/paging/win32/norvicaster-sim.exe" /RegServer \
  </dev/null >/dev/null 2>&1 || echo "run-soak-windows: registering the simulator failed" >&2
names=("${@:3}")
[ ${#names[@]} -gt 0 ] || names=(soak_windows_window soak_windows_program)
for name in "${names[@]}"; do
  echo "== $name"
  csv="$out_dir/$name.csv"
  bash "$here/wine-run.sh" "$prefix" "$build_dir/bench/windows/$name.exe" "Z:$csv" </dev/null |
    tr -d '\r' | tee "$out_dir/$name.txt"
  bash "$here/run-soak.sh" --plot-windows "$csv" "$out_dir/$name.png" "$name"
  echo "plot: $out_dir/$name.png"
done
