#!/usr/bin/env bash
# Takes the pictures of quorvel.exe's two windows for docs/: the program runs
# under Wine on a virtual X display (xvfb-run) in the private prefix of a
# Windows build tree, Wine drawing the captions (X11 driver Managed=N) in the
# fonts Wine ships (tools/wine-prefix.sh prepares both).
#   tools/windows-screenshots.sh [build-windows] [docs]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build_dir=$(cd "${1:-build-windows}" && pwd)
out_dir=$(mkdir -p "${2:-$here/../docs}" && cd "${2:-$here/../docs}" && pwd)
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "${BASH_SOURCE[0]}" "$build_dir" "$out_dir"
fi
cmake --build "$build_dir" --target quorvel quorvel-window-capture
prefix=$build_dir/wine-prefix
trap 'bash "$here/wine-prefix.sh" stop "$prefix"' EXIT
bash "$here/wine-prefix.sh" stop "$prefix"
bash "$here/wine-prefix.sh" start "$prefix"
export WINEPREFIX=$prefix WINEDEBUG=-all TZ=UTC WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
# A profile of its own beside a copy of the program, so that the pictures
# show the defaults.
work=$(mktemp -d)
trap 'bash "$here/wine-prefix.sh" stop "$prefix"; rm -rf "$work"' EXIT
cp "$build_dir/gui/win32/quorvel.exe" "$work/"
wine "$work/quorvel.exe" </dev/null >/dev/null 2>&1 &
program=$!
wine "$build_dir/tests/windows/gui/quorvel-window-capture.exe" \
  "$(winepath -w "$out_dir/windows-window.png")" "$(winepath -w "$out_dir/windows-queue-dialog.png")"
wait "$program"
