#!/usr/bin/env bash
# Installs the Debian packages of the named groups, when any is missing (no
# group: all of them). Each make target asks for the groups it uses, so that
# `make demo` installs no Windows toolchain; `make test` asks for all.
# As root it runs apt-get; otherwise it prints the command to run and fails.
#   tools/deps.sh [--list | --dry-run] [GROUP...]
#     --list     print the packages the groups ask for, install nothing
#     --dry-run  print those of them that are missing, install nothing
set -euo pipefail

# One line per group: its name, a colon, its packages.
groups=(
  "linux: build-essential cmake ninja-build ccache pkg-config qt6-base-dev qt6-base-dev-tools libsqlite3-dev dbus dbus-bin dbus-daemon"
  "linux-tests: libgtest-dev libgmock-dev libbenchmark-dev sqlite3 clang libclang-rt-14-dev clang-format fonts-dejavu-core xvfb xauth systemd xdotool gnuplot-nox"
  "windows: g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix mingw-w64-tools googletest python3-pefile libwine-dev wine wine64 fonts-wine xvfb xauth"
  "packages: dpkg-dev file lintian desktop-file-utils wixl msitools groff-base"
  # The 32-bit Windows lane (tools/run-windows32-lane.sh): its root file
  # system with 32-bit Wine is made with mmdebstrap and, where this kernel
  # runs no 32-bit code, booted with QEMU; mkfs.ext4 makes its disk.
  "windows32: mmdebstrap qemu-system-x86 e2fsprogs"
)
# The packages of a group, or nothing for an unknown one.
group_packages() {
  local line
  for line in "${groups[@]}"; do
    [ "${line%%:*}" = "$1" ] && { echo "${line#*:}"; return 0; }
  done
  return 1
}

mode=install
case ${1:-} in
--list) mode=list; shift ;;
--dry-run) mode=dry-run; shift ;;
esac
names=("${groups[@]%%:*}")
[ $# -gt 0 ] || set -- "${names[@]}"

packages=()
for group in "$@"; do
  if ! list=$(group_packages "$group"); then
    echo "deps: no group '$group' (groups: ${names[*]})" >&2
    exit 2
  fi
  for p in $list; do
    [[ " ${packages[*]} " == *" $p "* ]] || packages+=("$p")
  done
done

if [ "$mode" = list ]; then
  echo "${packages[*]}"
  exit 0
fi

# Two targets of one parallel make may ask at once: one installs at a time,
# and the other then finds what the first installed.
if [ "$mode" = install ]; then
  exec 9>"${TMPDIR:-/tmp}/quorvel-deps.lock"
  flock 9
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "$mode" = dry-run ]; then
  echo "deps: $* ask for: ${packages[*]}"
  echo "deps: missing: ${missing[*]:-none}"
  exit 0
fi
[ ${#missing[@]} -eq 0 ] && exit 0

cmd="apt-get install -y --no-install-recommends ${missing[*]}"
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
    as_root=(sudo -n)
  else
    echo "Missing packages: ${missing[*]}" >&2
    echo "Run as root: apt-get update && $cmd" >&2
    exit 1
  fi
fi

echo "Installing: ${missing[*]}"
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
# shellcheck disable=SC2086
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends ${missing[*]}
