#!/usr/bin/env bash
# Runs the tests of the 32-bit Windows tree under 32-bit Wine, which the
# host's Wine cannot run: inside the root file system of
# tools/wine32-image.sh, as a chroot where this kernel runs 32-bit x86 code,
# else booted in a VM (QEMU, software emulation). QUORVEL_WINDOWS32_VM=1
# takes the VM even where the chroot would do.
#   tools/run-windows32-lane.sh WINDOWS32_BUILD_DIR JOBS [ctest arguments...]
# The source tree and the build tree are seen inside at the same paths (a
# bind mount, or a 9p share in the VM), so the tree's test files hold. A
# lane that cannot start says why and fails.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source_dir=$(cd "$here/.." && pwd)
build_dir=$(cd "$1" && pwd)
jobs=${2:-2}
shift $(($# < 2 ? $# : 2))
# The cases the lane leaves out, in one -E with the caller's own: the layer
# rule's cases compile, and the image has no compiler (the 64-bit tree runs
# them on the host). The main window's template layout case failed once in
# three runs under 32-bit Wine (a combo box's dropped list 26 pixels short);
# it runs in the 64-bit lane.
leave_out='^layer_rule\.|^Templates/TemplateLayout\.EveryControlSitsWhereTheTemplatePutsItInDialogUnits/MainWindow'
ctest_args=()
while [ $# -gt 0 ]; do
  case $1 in
    -E | --exclude-regex)
      leave_out="$leave_out|${2:-}"
      shift 2 || shift
      ;;
    *)
      ctest_args+=("$1")
      shift
      ;;
  esac
done
# Under emulation every process runs about ten times slower: cases that hold
# the program to deadlines of a few hundred milliseconds (a command cancelled
# after 300 ms, timers of 20 ms counted within a limit) cannot hold there.
# They run in the chroot, and in the 64-bit lane.
vm_leave_out='^ComPagingServerTest\.(ACommandTheServerDoesNotAnswerInTimeIsCancelled|AServerThatHasGoneIsRecognisedAndMadeAnew)$|^MainWindowHost\.TimersTickUntilKilled$'

fail() {
  echo "run-windows32-lane: $*" >&2
  exit 1
}

[ "$(id -u)" -eq 0 ] || fail "the lane needs root (chroot and mounts, or the VM's image)"
[ -f "$build_dir/CTestTestfile.cmake" ] || fail "$build_dir is no tree with tests (make windows32)"

# Whether this kernel runs 32-bit x86 programs: a static i386 ELF file of 96
# bytes that only exits with status 42.
kernel_runs_i386() {
  local probe status=0
  # In the build tree, which may hold programs (a /tmp may not).
  probe=$(mktemp "$build_dir/.i386-probe.XXXXXX")
  python3 - "$probe" <<'PY'
import struct, sys
base = 0x08048000
code = bytes.fromhex("bb2a000000" "b801000000" "cd80")  # exit(42) by int 0x80
size = 52 + 32 + len(code)
header = b"\x7fELF\x01\x01\x01" + bytes(9) + struct.pack(
    "<HHIIIIIHHHHHH", 2, 3, 1, base + 84, 52, 0, 0, 52, 32, 1, 0, 0, 0)
segment = struct.pack("<IIIIIIII", 1, 0, base, base, size, size, 5, 0x1000)
with open(sys.argv[1], "wb") as f:
    f.write(header + segment + code)
PY
  chmod +x "$probe"
  "$probe" 2>/dev/null || status=$?
  rm -f "$probe"
  [ "$status" -eq 42 ]
}

# Every directory the tests name: the sources (tools/, the test data) and
# the build tree; a tree outside the sources gets a share of its own.
shares=("$source_dir")
case $build_dir/ in
  "$source_dir"/*) ;;
  *) shares+=("$build_dir") ;;
esac
for extra in ${QUORVEL_WINDOWS32_SHARES:-}; do
  extra=$(cd "$extra" && pwd)
  case $extra/ in
    "$source_dir"/* | "$build_dir"/*) ;;
    *) shares+=("$extra") ;;
  esac
done

work=$(mktemp -d /tmp/quorvel-windows32-lane.XXXXXX)
trap 'rm -rf "$work"' EXIT

# What runs inside: the Windows lane's runner, with the tree's own Wine
# prefix (made there by this image's Wine), on as many test processes as
# given (the VM's processors).
lane_script() {
  echo 'export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8'
  printf 'cd %q\n' "$source_dir"
  printf 'exec bash tools/run-windows-tests.sh %q %q' "$build_dir" "$1"
  shift
  printf ' %q' "$@"
  echo
}
lane_script "$jobs" "${ctest_args[@]}" -E "$leave_out" >"$work/lane.sh"

run_chroot() {
  local root=$1
  echo "run-windows32-lane: in a chroot of $root"
  # A mount namespace of its own, so every mount goes when it ends, and a
  # process namespace, so that no Wine server or Xvfb outlives the lane.
  unshare --mount --pid --fork --kill-child --propagation private \
    bash -s "$root" "$work" "${shares[@]}" <<'INSIDE' &
set -euo pipefail
root=$1 work=$2
shift 2
top=$work/top
mkdir -p "$top"
mount -t tmpfs -o size=8g tmpfs "$top"
mkdir -p "$top/upper" "$top/scratch" "$top/root"
# The image stays as it is: what the lane writes into the system goes to
# memory.
mount -t overlay overlay -o "lowerdir=$root,upperdir=$top/upper,workdir=$top/scratch" "$top/root"
new=$top/root
mount -t proc proc "$new/proc"
mount --rbind /sys "$new/sys"
mount --rbind /dev "$new/dev"
mount -t tmpfs tmpfs "$new/tmp"
mount -t tmpfs tmpfs "$new/run"
for share in "$@"; do
  mkdir -p "$new$share"
  mount --bind "$share" "$new$share"
done
cp "$work/lane.sh" "$new/tmp/lane.sh"
# Not exec: the first process of the namespace gets no signal it has not
# asked for, and xvfb-run waits for Xvfb's.
status=0
chroot "$new" /usr/bin/env -i bash /tmp/lane.sh || status=$?
exit "$status"
INSIDE
  local namespace=$! status=0
  # Ended from outside (ctrl-C, make's end): the namespace's first process
  # goes, and with it every process of the lane.
  trap 'pkill -KILL -P "$namespace" 2>/dev/null; kill "$namespace" 2>/dev/null' INT TERM
  wait "$namespace" || status=$?
  trap - INT TERM
  return "$status"
}

run_vm() {
  local disk=$1 root kernel initrd cpus memory status i
  root=${disk%.ext4}
  kernel=$(ls "$root"/boot/vmlinuz-* | sort -V | tail -1)
  initrd=$(ls "$root"/boot/initrd.img-* | sort -V | tail -1)
  command -v qemu-system-x86_64 >/dev/null || fail "qemu-system-x86_64 is missing (tools/deps.sh installs it)"
  # Every process is several times slower under emulation, and the tests
  # wait more than they compute: more of them at once than on the host.
  cpus=${QUORVEL_VM_CPUS:-$((2 * jobs > 4 ? 2 * jobs : 4))}
  memory=${QUORVEL_VM_MEMORY:-6144}
  echo "run-windows32-lane: in a VM ($cpus processors, $memory MB, software emulation) of $disk"
  local virtfs=(-virtfs "local,path=$work,mount_tag=io,security_model=none")
  {
    echo 'set -e'
    i=0
    for share in "${shares[@]}"; do
      printf 'mkdir -p %q\n' "$share"
      printf 'mount -t 9p -o trans=virtio,version=9p2000.L,msize=524288,cache=loose share%d %q\n' "$i" "$share"
      i=$((i + 1))
    done
    # The Wine prefix in the VM's memory: Wine reads and writes it at every
    # start of a program, which is slow through the share. The tree's
    # prefix, made in an earlier run, is its start; it stays as it was.
    printf 'prefix=%q\n' "$build_dir/wine-prefix"
    echo 'if [ -f "$prefix/.quorvel-ready" ]; then'
    echo '  mkdir -p /tmp/prefix && cp -a "$prefix/." /tmp/prefix/ && rm -f /tmp/prefix/.quorvel-running'
    echo 'else'
    echo '  mkdir -p "$prefix" /tmp/prefix'
    echo 'fi'
    echo 'mount --bind /tmp/prefix "$prefix"'
    echo 'exec /usr/bin/env -i bash /io/lane-vm.sh'
  } >"$work/run.sh"
  echo "run-windows32-lane: left out in the VM, as they hold the program to deadlines emulation cannot keep: $vm_leave_out"
  lane_script "$cpus" "${ctest_args[@]}" -E "$leave_out|$vm_leave_out" >"$work/lane-vm.sh"
  i=0
  for share in "${shares[@]}"; do
    virtfs+=(-virtfs "local,path=$share,mount_tag=share$i,security_model=passthrough")
    i=$((i + 1))
  done
  # /dev/kvm here boots only kernels built as its guests: software
  # emulation on every processor, and without SMAP, with which QEMU 7.2
  # faults the return by which Wine's WoW64 enters 32-bit code.
  qemu-system-x86_64 -accel tcg,thread=multi -cpu max,-smap -smp "$cpus" -m "$memory" \
    -nodefaults -no-reboot -display none -serial stdio -nic none \
    -kernel "$kernel" -initrd "$initrd" \
    -append "root=/dev/vda rw rootfstype=ext4 console=ttyS0 quiet loglevel=1 init=/sbin/quorvel-guest-init" \
    -drive "file=$disk,format=raw,if=virtio,snapshot=on" \
    "${virtfs[@]}" </dev/null || fail "QEMU failed"
  [ -f "$work/status" ] || fail "the VM ended without running the lane (its console is above)"
  status=$(cat "$work/status")
  return "$status"
}

started=$SECONDS
status=0
if [ "${QUORVEL_WINDOWS32_VM:-0}" = 1 ]; then
  echo "run-windows32-lane: the VM, as QUORVEL_WINDOWS32_VM=1 asks"
  disk=$(bash "$here/wine32-image.sh" disk) || fail "no image for the VM"
  run_vm "$disk" || status=$?
elif kernel_runs_i386; then
  root=$(bash "$here/wine32-image.sh" root) || fail "no image for the chroot"
  run_chroot "$root" || status=$?
else
  echo "run-windows32-lane: this kernel does not run 32-bit x86 programs: the VM"
  disk=$(bash "$here/wine32-image.sh" disk) || fail "no image for the VM"
  run_vm "$disk" || status=$?
fi
echo "run-windows32-lane: ended with status $status after $((SECONDS - started)) s"
exit "$status"
