#!/bin/busybox sh
# The guest's first program, in a small initramfs: loads the modules of the
# shared file systems, lays a tmpfs over the host's root shared read-only,
# shares the rig's folder writable at its host path, and runs the rig's guest
# script there. The machine powers off when the script ends, whatever happens.
/bin/busybox mkdir -p /proc /sys /dev /bin
/bin/busybox --install -s /bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev

arg() {  # the value of rig.NAME= on the kernel command line
  for w in $(cat /proc/cmdline); do
    case "$w" in "rig.$1="*) echo "${w#rig.$1=}" ;; esac
  done
}
fail() {
  echo "rig-init: $*"
  poweroff -f
}

for m in $(cat /modules/order); do
  insmod "/modules/$m" || fail "module $m does not load"
done

rigdir=$(arg dir)
mode=$(arg mode)
mkdir -p /lower /rw /newroot
mount -t 9p -o trans=virtio,version=9p2000.L,ro,msize=262144,cache=loose hostroot /lower ||
  fail "the host's root cannot be mounted"
if [ "$mode" = probe ]; then
  mkdir -p /share
  mount -t 9p -o trans=virtio,version=9p2000.L,msize=262144 rig /share || fail "no rig share"
  echo ok >/share/probe.ok
  sync
  poweroff -f
fi
mount -t tmpfs -o size=1536m,mode=755 rw /rw
mkdir -p /rw/upper /rw/work
mount -t overlay overlay -o lowerdir=/lower,upperdir=/rw/upper,workdir=/rw/work /newroot ||
  fail "the overlay cannot be mounted"
mkdir -p "/newroot$rigdir"
mount -t 9p -o trans=virtio,version=9p2000.L,msize=262144 rig "/newroot$rigdir" ||
  fail "the rig's folder cannot be mounted"
mount -t proc proc /newroot/proc
mount -t sysfs sys /newroot/sys
mount -t devtmpfs dev /newroot/dev
mkdir -p /newroot/dev/shm /newroot/dev/pts
mount -t tmpfs shm /newroot/dev/shm
mount -t devpts devpts /newroot/dev/pts
mount -t tmpfs run /newroot/run
mount -t tmpfs tmp /newroot/tmp
echo "rig-init: root ready"
chroot /newroot /bin/bash "$(arg script)" "$mode"
echo "rig-init: guest script ended with $?"
sync
poweroff -f
