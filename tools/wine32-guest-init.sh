#!/bin/sh
# The first process of the VM that runs 32-bit Windows programs
# (tools/run-windows32-lane.sh): the system's file systems, the share "io"
# at /io, then /io/run.sh with its output on the serial console, its exit
# code in /io/status, and the power off. Nothing else starts: no network,
# no services.
PATH=/usr/sbin:/usr/bin:/sbin:/bin
export PATH
# The initrd has moved some of them here already.
mountpoint -q /proc || mount -t proc proc /proc
mountpoint -q /sys || mount -t sysfs sysfs /sys
mountpoint -q /dev || mount -t devtmpfs devtmpfs /dev
mkdir -p /dev/pts /dev/shm /io
mountpoint -q /dev/pts || mount -t devpts devpts /dev/pts
mount -t tmpfs tmpfs /dev/shm
mount -t tmpfs tmpfs /tmp
mount -t tmpfs tmpfs /run
modprobe 9pnet_virtio 2>/dev/null
modprobe 9p 2>/dev/null
status=1
if mount -t 9p -o trans=virtio,version=9p2000.L,msize=524288 io /io; then
    sh /io/run.sh >/dev/ttyS0 2>&1 </dev/null
    status=$?
    echo "$status" >/io/status
else
    echo "quorvel-guest-init: the share io did not mount" >/dev/ttyS0
fi
sync
echo o >/proc/sysrq-trigger
sleep 60
