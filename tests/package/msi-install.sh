#!/usr/bin/env bash
# Installs the Windows Installer packages with msiexec in a fresh Wine prefix
# of its own and checks what is left behind:
#   - the x64 package of a lower version, then the current one over it: the
#     program is replaced, a profile changed in between is kept;
#   - msiexec /x leaves only the profile;
#   - the x86 package goes to Program Files (x86) with its entries;
#   - the package of the other bitness is refused while one is installed;
#   - the simulators' package registers the paging server's class and its
#     uninstall removes the registration;
#   - with both the simulators' and the x64 package installed, the program
#     started from its Start menu entry finds the node on the search path,
#     hands an alarm to the simulator and writes its events
#     (msi-run-installed.sh).
#   tests/package/msi-install.sh MSI_DIR VERSION WINDOWS_RELEASE_BUILD_DIR
set -euo pipefail
# The installed program opens its window: without a display, the whole check
# gets a virtual one, numbered from 140 so that it never races the Windows
# lane's (from 99) for a number when make test runs both at once.
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
  exec xvfb-run -a -n 140 -s "-screen 0 1280x1024x24" bash "${BASH_SOURCE[0]}" "$@"
fi
msi_dir=$(cd "$1" && pwd)
version=$2
release=$(cd "$3" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/quorvel-msi-install.XXXXXX)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
cleanup() {
  bash "$here/../../tools/wine-prefix.sh" stop "$WINEPREFIX"
  rm -rf "$work"
}
trap cleanup EXIT

failed=0
check() {
  if eval "$2"; then echo "ok   $1"; else echo "FAIL $1"; failed=1; fi
}
msiexec() { wine msiexec "$@" </dev/null >/dev/null 2>&1; }
reg_value() { wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | awk -v n="$2" '$1 == n { $1 = ""; $2 = ""; sub(/^ +/, ""); print }'; }
win() { winepath -w "$1" 2>/dev/null; }

# Made, and its server and services kept running detached from this
# script's pipes, as for the Windows tests.
bash "$here/../../tools/wine-prefix.sh" start "$WINEPREFIX"

program_dir="$WINEPREFIX/drive_c/Program Files/Quorvel"
program_x86_dir="$WINEPREFIX/drive_c/Program Files (x86)/Quorvel"
run_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Run'
# Where the 32-bit package's entry lands: the registry's 32-bit view.
run_key_x86='HKLM\Software\Wow6432Node\Microsoft\Windows\CurrentVersion\Run'
event_key='HKLM\SYSTEM\CurrentControlSet\Services\EventLog\Application\Quorvel'

# A package of a lower version from the same files.
older=$work/quorvel-0.9-x64.msi
groff -man -Tascii -P-c -P-b -P-u "$here/../../packaging/quorvel.1" | sed 's/$/\r/' > "$work/quorvel.txt"
python3 "$here/../../packaging/windows/make-msi.py" program x64 0.9 "$release" "$work/quorvel.txt" "$older"

msiexec /i "$(win "$older")" /qn
check "0.9 installed" '[ -f "$program_dir/quorvel.exe" ]'
printf '[Quorvel]\r\nQueueName=SiteQueue\r\n' > "$program_dir/quorvel.cfg"
# Stands for the older program: the upgrade must put the current one there.
echo older > "$program_dir/quorvel.exe"
msiexec /i "$(win "$msi_dir/quorvel-$version-x64.msi")" /qn
check "upgrade replaced the program" 'cmp -s "$program_dir/quorvel.exe" "$release/gui/win32/quorvel.exe"'
check "upgrade kept the changed profile" 'grep -q SiteQueue "$program_dir/quorvel.cfg"'
check "autostart entry, hidden" '[ "$(reg_value "$run_key" Quorvel)" = "\"C:\\Program Files\\Quorvel\\quorvel.exe\" /HIDE" ]'
check "event source registered" '[ "$(reg_value "HKLM\\SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\Quorvel" EventMessageFile)" = "C:\\Program Files\\Quorvel\\quorvel.exe" ]'
check "Start menu entry" '[ -n "$(find "$WINEPREFIX/drive_c" -name Quorvel.lnk | head -1)" ]'
# One Quorvel a computer: the package of the other bitness is refused, and
# the installed one keeps its entries.
refused=0
msiexec /i "$(win "$msi_dir/quorvel-$version-x86.msi")" /qn || refused=$?
check "x86 refused while the x64 one is installed" \
  '[ "$refused" -ne 0 ] && [ ! -e "$program_x86_dir/quorvel.exe" ] && [ -z "$(reg_value "$run_key_x86" Quorvel)" ]'
check "x64 kept its event source and Start menu entry" \
  '[ "$(reg_value "$event_key" EventMessageFile)" = "C:\\Program Files\\Quorvel\\quorvel.exe" ] && [ -n "$(find "$WINEPREFIX/drive_c" -name Quorvel.lnk | head -1)" ]'
msiexec /x "$(win "$msi_dir/quorvel-$version-x64.msi")" /qn
check "uninstall left only the profile" '[ "$(ls -A "$program_dir")" = "quorvel.cfg" ] && grep -q SiteQueue "$program_dir/quorvel.cfg"'
check "uninstall removed the autostart entry" '[ -z "$(reg_value "$run_key" Quorvel)" ]'
check "uninstall removed the Start menu entry" '[ -z "$(find "$WINEPREFIX/drive_c" -name Quorvel.lnk | head -1)" ]'

msiexec /i "$(win "$msi_dir/quorvel-$version-x86.msi")" /qn
check "x86: program, manual and profile in Program Files (x86)" \
  '[ -f "$program_x86_dir/quorvel.exe" ] && [ -f "$program_x86_dir/quorvel.txt" ] && [ -f "$program_x86_dir/quorvel.cfg" ]'
check "x86: autostart entry in the 32-bit view, event source" \
  '[ -n "$(reg_value "$run_key_x86" Quorvel)" ] && [ "$(reg_value "$event_key" EventMessageFile)" = "C:\\Program Files (x86)\\Quorvel\\quorvel.exe" ]'
refused=0
msiexec /i "$(win "$msi_dir/quorvel-$version-x64.msi")" /qn || refused=$?
check "x64 refused while the x86 one is installed" \
  '[ "$refused" -ne 0 ] && [ ! -e "$program_dir/quorvel.exe" ] && [ -z "$(reg_value "$run_key" Quorvel)" ]'
msiexec /x "$(win "$msi_dir/quorvel-$version-x86.msi")" /qn
check "x86: uninstall left only the profile" '[ "$(ls -A "$program_x86_dir")" = "quorvel.cfg" ]'

clsid_key='HKLM\Software\Classes\Norvicaster.Server'
msiexec /i "$(win "$msi_dir/quorvel-sim-$version-x64.msi")" /qn
check "simulators: the paging server's class registered" 'wine reg query "$clsid_key" >/dev/null 2>&1'
msiexec /i "$(win "$msi_dir/quorvel-$version-x64.msi")" /qn
source "$here/msi-run-installed.sh"
msiexec /x "$(win "$msi_dir/quorvel-$version-x64.msi")" /qn
check "uninstall kept the profile and the user's alarm journal" \
  '[ -f "$program_dir/quorvel.cfg" ] && [ -n "$(ls -A "$WINEPREFIX"/drive_c/users/*/AppData/Local/Quorvel/*.journal 2>/dev/null)" ] && [ ! -e "$program_dir/quorvel.exe" ]'
msiexec /x "$(win "$msi_dir/quorvel-sim-$version-x64.msi")" /qn
check "simulators: the registration removed" '! wine reg query "$clsid_key" >/dev/null 2>&1'
check "simulators: nothing left" '[ ! -e "$WINEPREFIX/drive_c/Program Files/Quorvel Simulators" ]'
exit $failed
