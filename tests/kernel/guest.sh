#!/bin/bash
# The rig's guest side, run by the initramfs in the guest's root (the host's,
# under a tmpfs): loads the drivers, starts systemd-udevd (mode "udevd") or
# not (mode "noudevd"), and runs the cases of cases.sh named in
# $rig/cases.list, each with its own bound, writing for each case NAME
# $rig/results/NAME.rc and its output to $rig/logs/NAME.log.
mode=${1:-udevd}
here=$(cd "$(dirname "$0")" && pwd)
rig=$(cat /proc/cmdline | tr ' ' '\n' | sed -n 's/^rig\.dir=//p')
build=$(dirname "$rig")
bin=$build/bin
top=$(cd "$here/../.." && pwd)
export PATH=/usr/sbin:/usr/bin:/sbin:/bin

kroot=$(ls -d "$rig"/kernel/linux-image-* | head -1)
mkdir -p /lib/modules && mount --bind "$kroot/lib/modules" /lib/modules
ln -sf /proc/self/fd /dev/fd
modprobe configfs && mount -t configfs none /sys/kernel/config
ip link set lo up
mkdir -p "$rig/results" "$rig/logs" "$rig/out"
# The virtual device controller with isochronous transfers where the host
# built it, else the stock one.
vudc=usbip-vudc
[ -f "$rig/vudc-module" ] && vudc=$(cat "$rig/vudc-module")
for m in libcomposite usb_f_uvc usbip-core udc-core vhci-hcd uvcvideo "$vudc"; do
  if [ -f "$m" ]; then
    insmod "$m" && echo "$m" >/tmp/vudc-iso
  else
    modprobe "$m"
  fi || echo "step: module $m does not load" >>"$rig/guest-setup.log"
done
if [ "$mode" = udevd ]; then
  /lib/systemd/systemd-udevd --daemon --children-max=2 >"$rig/logs/udevd.log" 2>&1
fi

# The programs' environment: a private settings tree seeded from the default
# tree, a private temporary folder and Qt's offscreen platform.
export HOME=/root XDG_RUNTIME_DIR=/run/user0 TMPDIR=/tmp/rig QT_QPA_PLATFORM=offscreen
export VELMO_REGISTRY_DIR=/tmp/rig-registry GST_REGISTRY=/tmp/gst-registry.bin
mkdir -p "$XDG_RUNTIME_DIR" "$TMPDIR" "$VELMO_REGISTRY_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
"$bin/reg" import "$top/data/registry/VelmoWebcam.reg" >/dev/null 2>&1
"$bin/reg" copy 'HKU\.DEFAULT\Software\VelmoWebcam' 'HKCU\Software\VelmoWebcam' /s /f >/dev/null 2>&1

. "$here/gadget.sh"
. "$here/cases.sh"

for name in $(cat "$rig/cases-$mode.list"); do
  bound=$(case_bound "$name")
  touch "$rig/heartbeat"
  log=$rig/logs/$name.log
  : >"$log"
  # Each case in its own shell, ended when it outlives its bound.
  ( "case_$name" ) >>"$log" 2>&1 &
  pid=$!
  waited=0
  while kill -0 "$pid" 2>/dev/null && [ "$waited" -lt $((bound * 10)) ]; do
    sleep 0.1
    waited=$((waited + 1))
  done
  if kill -0 "$pid" 2>/dev/null; then
    pkill -KILL -P "$pid" 2>/dev/null
    kill -KILL "$pid" 2>/dev/null
    echo "the case outlived its bound of ${bound} s" >>"$log"
    rc=124
  else
    wait "$pid"
    rc=$?
  fi
  dmesg >"$rig/logs/$name.dmesg"
  echo "$rc" >"$rig/results/$name.rc"
  sync
done
gadget_remove "$(cat /tmp/gadget-pid 2>/dev/null || echo c5a1)" >/dev/null 2>&1
exit 0
