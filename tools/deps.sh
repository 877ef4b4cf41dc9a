#!/usr/bin/env bash
# Installs the Debian packages the project needs, when any is missing.
# As root it runs apt-get; otherwise it prints the command to run and fails.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-base-dev-tools
  libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev sqlite3
  dbus dbus-bin dbus-daemon
  clang libclang-rt-14-dev
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix mingw-w64-tools googletest python3-pefile
  libwine-dev
  wine wine64 fonts-wine
  fonts-dejavu-core xvfb xauth
  dpkg-dev file lintian desktop-file-utils systemd xdotool
  gnuplot-nox
  wixl msitools groff-base
)
# The 32-bit Windows lane (tools/run-windows32-lane.sh): the root file system
# with 32-bit Wine is made with mmdebstrap and, where this kernel runs no
# 32-bit code, booted with QEMU; mkfs.ext4 makes its disk.
packages+=(
  mmdebstrap qemu-system-x86 e2fsprogs
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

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
