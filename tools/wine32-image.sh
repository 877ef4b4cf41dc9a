#!/usr/bin/env bash
# The root file system in which 32-bit Windows programs run: Debian 12 with
# i386 multiarch and Wine (both halves), Xvfb, Python and CTest, made with
# mmdebstrap from this machine's own apt sources. The host's Wine stays
# 64-bit only: installing wine32:i386 there breaks the `wine` command for
# 64-bit programs too.
#   tools/wine32-image.sh root   print the image's directory (a chroot)
#   tools/wine32-image.sh disk   print its ext4 disk image (for a VM); its
#                                kernel and initrd are in the directory's /boot
# The image is built once per machine and kept under QUORVEL_IMAGE_CACHE
# (default /var/cache/quorvel), named after a hash of this script and of the
# guest's init, which hold the package list: a changed list builds a new
# image and the old one is removed. Build output goes to stderr; only the
# path goes to stdout.
set -euo pipefail
what=${1:-root}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cache=${QUORVEL_IMAGE_CACHE:-/var/cache/quorvel}
init_script=$here/wine32-guest-init.sh

# Both halves of Wine and of the X libraries it opens at run time (they are
# only recommended by libwine, and mmdebstrap installs no recommendations),
# the kernel and initrd a VM boots, what the lane runs (ctest, xvfb-run,
# Python for the lane's result file), and mount for the VM's init.
packages=(
  wine wine32 wine64 libwine libwine:i386 fonts-wine
  xvfb xauth python3 cmake procps kmod mount
  linux-image-amd64 initramfs-tools
)
for arch in amd64 i386; do
  for lib in libx11-6 libxext6 libxrender1 libxrandr2 libxi6 libxcursor1 libxinerama1 \
    libxcomposite1 libxfixes3 libxxf86vm1 libfreetype6 libfontconfig1; do
    packages+=("$lib:$arch")
  done
done

key=$(cat "${BASH_SOURCE[0]}" "$init_script" | sha256sum | cut -c1-16)
name=wine32-$key
root=$cache/$name
disk=$cache/$name.ext4

fail() {
  echo "wine32-image: $*" >&2
  exit 1
}

[ "$(id -u)" -eq 0 ] || fail "building and using the image needs root (mmdebstrap, chroot, mounts)"
mkdir -p "$cache"
exec 8>"$cache/wine32.lock"
flock 8

build_root() {
  command -v mmdebstrap >/dev/null || fail "mmdebstrap is missing (tools/deps.sh installs it)"
  # The mirrors and the download settings (a proxy, the validity of an
  # archive snapshot) are this machine's own, read when the image is made.
  local sources=() work=$cache/.$name.partial options
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] && grep -q '^[^#[:space:]]' "$file" && sources+=("$file")
  done
  [ ${#sources[@]} -gt 0 ] || fail "this machine has no apt sources to make the image from"
  rm -rf "$work"
  mkdir -p "$work"
  options=$work.apt.conf
  apt-config dump | grep -E '^Acquire::' >"$options" || true
  echo "wine32-image: making $root (${#packages[@]} packages, about 2 GB, one or two minutes)" >&2
  local started=$SECONDS
  mmdebstrap --variant=apt --architectures=amd64,i386 --aptopt="$options" \
    --dpkgopt='path-exclude=/usr/share/doc/*' --dpkgopt='path-exclude=/usr/share/man/*' \
    --dpkgopt='path-exclude=/usr/share/locale/*' \
    --include="$(IFS=,; echo "${packages[*]}")" \
    bookworm "$work/root" "${sources[@]}" >&2 || fail "mmdebstrap failed"
  install -m 0755 "$init_script" "$work/root/sbin/quorvel-guest-init"
  ls "$work"/root/boot/vmlinuz-* "$work"/root/boot/initrd.img-* >/dev/null 2>&1 ||
    fail "the image has no kernel or initrd in /boot"
  rm -rf "$root" "$disk"
  mv "$work/root" "$root"
  rm -rf "$work" "$options"
  echo "wine32-image: made in $((SECONDS - started)) s, $(du -sh "$root" | cut -f1)" >&2
}

build_disk() {
  local size started=$SECONDS
  # Room for the prefix a run makes inside the VM's writable snapshot.
  size=$(($(du -sm "$root" | cut -f1) + 1024))
  echo "wine32-image: making $disk ($size MB)" >&2
  rm -f "$disk.partial"
  mkfs.ext4 -q -F -L quorvel-root -d "$root" "$disk.partial" "${size}M" >&2 || fail "mkfs.ext4 failed"
  mv "$disk.partial" "$disk"
  echo "wine32-image: disk made in $((SECONDS - started)) s" >&2
}

# Images of another package list are of no further use.
for old in "$cache"/wine32-*; do
  [ -e "$old" ] || continue
  case $old in
    "$root" | "$disk") ;;
    *) echo "wine32-image: removing the outdated $old" >&2; rm -rf "$old" ;;
  esac
done

[ -d "$root" ] || build_root
case $what in
  root) echo "$root" ;;
  disk)
    [ -f "$disk" ] || build_disk
    echo "$disk"
    ;;
  *) fail "usage: $0 root|disk" ;;
esac
