#!/usr/bin/env bash
# The real-kernel rig: boots Debian's 6.12 kernel in QEMU on the host's root
# file system (shared read-only, a tmpfs over it), where a USB gadget camera
# with our ids meets the real uvcvideo driver and the vivid driver streams,
# and runs the cases of tests/kernel/cases.sh against our programs in the
# build tree. Prints one line per case and a summary; exits 0 when no case
# failed. The kernel package is downloaded with apt-get and unpacked (never
# installed) under BUILD/kernel-rig/, where every failed case leaves the
# guest's kernel log and our programs' output.
#
# usage: scripts/test-kernel.sh [BUILD_DIR] (default: build)
# VELMO_RIG_CASES: a space-separated list of case names to run (all when unset).
# VELMO_RIG_ACCEL=tcg: no KVM even where it works; =kvm: KVM without the probe.
# VELMO_RIG_VUDC_ISO=0: the stock virtual device controller, without the
# isochronous transfers the rig builds by default (the gadget camera's
# streaming cases skip then). VELMO_RIG_KERNEL: another kernel image to boot (its modules must
# still be the package's).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-${VELMO_BUILD:-$top/build}}")
rig=$build/kernel-rig
here=$top/tests/kernel

# The bound of each guest run: boot, every case with its own bound, power-off;
# no case may run longer than hang_bound (the longest case bound and a margin).
boot_bound=${VELMO_RIG_BOOT_BOUND:-120}
hang_bound=300

step() { echo "kernel rig: $*"; }
die() {
  echo "kernel rig: FAILED: $*" >&2
  exit 1
}

qemu_pid=""
cleanup() {
  if [ -n "$qemu_pid" ] && kill -0 "$qemu_pid" 2>/dev/null; then
    kill -KILL "$qemu_pid" 2>/dev/null || true
    wait "$qemu_pid" 2>/dev/null || true
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

[ -x "$build/bin/kamview-capture" ] || die "no build in $build (build it first)"
"$top/scripts/install-deps.sh"
for tool in qemu-system-x86_64 cpio depmod usbip usbipd v4l2-ctl dpkg-deb apt-get; do
  command -v "$tool" >/dev/null || die "$tool is missing (scripts/install-deps.sh installs it)"
done
[ -x /bin/busybox ] && file -L /bin/busybox | grep -q 'statically linked' ||
  die "a static busybox is missing (busybox-static)"
[ -x /lib/systemd/systemd-udevd ] || die "systemd-udevd is missing (udev)"
mkdir -p "$rig"

# --- the kernel: the newest 6.12 package of the archive, unpacked and cached ---
kernel_package() {
  apt-cache search --names-only '^linux-image-6\.12\.[0-9]+\+deb12-amd64$' 2>/dev/null |
    awk '{print $1}' | sort -V | tail -1
}
pkg=$(kernel_package)
if [ -z "$pkg" ]; then
  step "updating the package lists to find the kernel package"
  timeout 300 apt-get update -qq >/dev/null || die "apt-get update failed"
  pkg=$(kernel_package)
fi
[ -n "$pkg" ] || die "no linux-image-6.12.*+deb12-amd64 package is offered by apt"
kroot=$rig/kernel/$pkg
if [ ! -f "$kroot/.unpacked" ]; then
  step "fetching $pkg"
  rm -rf "$kroot" "$rig/kernel/download"
  mkdir -p "$rig/kernel/download"
  # apt's download user must be able to write there.
  chmod 777 "$rig/kernel/download"
  (cd "$rig/kernel/download" && timeout 600 apt-get download -q "$pkg" >/dev/null 2>&1) ||
    die "apt-get download $pkg failed"
  mkdir -p "$kroot"
  dpkg-deb -x "$rig"/kernel/download/*.deb "$kroot" || die "the kernel package does not unpack"
  dpkg-deb -f "$rig"/kernel/download/*.deb Version >"$kroot/.version"
  rm -rf "$rig/kernel/download"
  kv=$(ls "$kroot/lib/modules")
  depmod -b "$kroot" "$kv" || die "depmod failed"
  touch "$kroot/.unpacked"
fi
kv=$(ls "$kroot/lib/modules")
vmlinuz=${VELMO_RIG_KERNEL:-$kroot/boot/vmlinuz-$kv}
[ -f "$vmlinuz" ] || die "no kernel image $vmlinuz"

# --- isochronous transfers for the virtual device controller ---
# The stock usbip-vudc completes isochronous transfers with -EXDEV, so the
# gadget camera's frames never reach the driver; tests/kernel/vudc-iso.patch
# adds them. Unless VELMO_RIG_VUDC_ISO=0, the module is built out of tree from
# the matching source and headers packages (downloaded and unpacked, never
# installed), cached, and loaded in the guest instead of the stock one; the
# gadget's streaming cases skip without it (a failed build says so and falls
# back to the stock module); the removal cases in the start need no stream.
kversion=$(cat "$kroot/.version" 2>/dev/null || apt-cache policy "$pkg" | awk '/Candidate:/ {print $2}')
iso_dir=$rig/vudc-iso/$pkg
iso_ko=$iso_dir/usbip-vudc.ko
iso_stamp=$(cat "$here/vudc-iso.patch" | sha256sum | cut -c1-16)
if [ "${VELMO_RIG_VUDC_ISO:-1}" = 1 ] &&
  { [ ! -f "$iso_ko" ] || [ "$(cat "$iso_dir/.stamp" 2>/dev/null)" != "$iso_stamp" ]; }; then
  step "building usbip-vudc with isochronous transfers"
  rm -rf "$iso_dir"
  mkdir -p "$iso_dir/download" "$iso_dir/root" "$iso_dir/src"
  chmod 777 "$iso_dir/download"
  kbase=${kv%-amd64}
  (
    set -e
    cd "$iso_dir/download"
    for p in "linux-headers-$kv" "linux-headers-$kbase-common" "linux-kbuild-${kbase}" "linux-source-6.12"; do
      timeout 600 apt-get download -q "$p=$kversion" >/dev/null 2>&1
    done
    for d in *.deb; do dpkg-deb -x "$d" "$iso_dir/root"; done
    tar -xJf "$iso_dir"/root/usr/src/linux-source-6.12.tar.xz -C "$iso_dir/src" --strip-components=4 \
      linux-source-6.12/drivers/usb/usbip
    patch -s -p1 -d "$iso_dir/src" <"$here/vudc-iso.patch"
    printf 'obj-m := usbip-vudc.o\nusbip-vudc-y := vudc_dev.o vudc_sysfs.o vudc_tx.o vudc_rx.o vudc_transfer.o vudc_main.o\n' \
      >"$iso_dir/src/Makefile"
    # The headers' Makefile names the common headers by their installed path.
    hdr=$iso_dir/root/usr/src/linux-headers-$kv
    sed -i "s|/usr/src/linux-headers-$kbase-common|$iso_dir/root/usr/src/linux-headers-$kbase-common|" "$hdr/Makefile"
    timeout 600 make -s -C "$hdr" M="$iso_dir/src" CONFIG_DEBUG_INFO_BTF_MODULES= modules
    cp "$iso_dir/src/usbip-vudc.ko" "$iso_ko"
  ) >"$rig/vudc-iso-build.log" 2>&1 || true
  rm -rf "$iso_dir/download" "$iso_dir/root"
  if [ -f "$iso_ko" ]; then
    echo "$iso_stamp" >"$iso_dir/.stamp"
  else
    step "the isochronous usbip-vudc did not build (see $rig/vudc-iso-build.log); the stock module is used"
  fi
fi
if [ "${VELMO_RIG_VUDC_ISO:-1}" = 1 ] && [ -f "$iso_ko" ]; then
  echo "$iso_ko" >"$rig/vudc-module"
else
  rm -f "$rig/vudc-module"
fi

# --- the initramfs: busybox and the modules of the shared file systems ---
initrd=$rig/initrd-$kv.cpio.gz
stamp=$(cat "$here/initramfs-init.sh" /bin/busybox | sha256sum | cut -c1-16)
if [ ! -f "$initrd" ] || [ "$(cat "$initrd.stamp" 2>/dev/null)" != "$stamp" ]; then
  step "building the initramfs"
  staging=$(mktemp -d "$rig/initramfs.XXXXXX")
  mkdir -p "$staging/bin" "$staging/modules"
  cp /bin/busybox "$staging/bin/busybox"
  install -m 755 "$here/initramfs-init.sh" "$staging/init"
  : >"$staging/modules/order"
  for mod in 9pnet_virtio 9p overlay; do
    modprobe -d "$kroot" -S "$kv" --show-depends "$mod" | awk '$1 == "insmod" {print $2}'
  done | awk '!seen[$0]++' | while read -r ko; do
    name=$(basename "$ko" .xz)
    xz -dc "$ko" >"$staging/modules/$name"
    echo "$name" >>"$staging/modules/order"
  done
  (cd "$staging" && find . | cpio -o -H newc --quiet | gzip -1) >"$initrd.tmp"
  rm -rf "$staging"
  mv "$initrd.tmp" "$initrd"
  echo "$stamp" >"$initrd.stamp"
fi

# --- running the guest ---
# run_guest NAME MODE ACCEL BOUND: boots the guest with the guest script in
# MODE; its console goes to $rig/NAME.console. 0 when the guest powered off
# by itself within BOUND seconds, 1 otherwise (it is then killed). A guest
# that starts no case for longer than the longest case's bound (each case
# touches the heartbeat file as it starts) is taken as hung and killed too.
run_guest() {
  local name=$1 mode=$2 accel=$3 bound=$4 console=$rig/$1.console
  local -a machine
  if [ "$accel" = kvm ]; then
    machine=(-accel kvm -cpu host)
  else
    # One host thread for the guest's CPUs: with a thread each, the kernel's
    # own code patching (int3 breakpoints) raced and the guest panicked or
    # stalled now and then.
    machine=(-accel tcg,thread=single -cpu max)
  fi
  qemu-system-x86_64 "${machine[@]}" -smp 2 -m 2048 -nographic -no-reboot -nic none \
    -kernel "$vmlinuz" -initrd "$initrd" \
    -append "console=ttyS0 quiet loglevel=4 panic=-1 rig.mode=$mode rig.dir=$rig rig.script=$here/guest.sh" \
    -virtfs "local,path=/,mount_tag=hostroot,security_model=none,readonly=on,multidevs=remap" \
    -virtfs "local,path=$rig,mount_tag=rig,security_model=none,multidevs=remap" \
    </dev/null >"$console" 2>&1 &
  qemu_pid=$!
  local waited=0 hung=0 beat last_beat="" beat_at=$SECONDS limit=$boot_bound
  rm -f "$rig/heartbeat"
  while kill -0 "$qemu_pid" 2>/dev/null; do
    # The guest's clock may differ from ours: only a change of the file counts.
    beat=$(stat -c %Y.%N "$rig/heartbeat" 2>/dev/null || echo "")
    if [ "$beat" != "$last_beat" ]; then
      last_beat=$beat
      beat_at=$SECONDS
      limit=$hang_bound
    fi
    [ "$mode" != probe ] && [ $((SECONDS - beat_at)) -gt "$limit" ] && hung=1
    # A guest that the accelerator cannot run stops with this; it never ends.
    if [ "$waited" -ge $((bound * 5)) ] || [ "$hung" = 1 ] ||
      grep -q "KVM internal error" "$console" 2>/dev/null; then
      kill -KILL "$qemu_pid" 2>/dev/null || true
      wait "$qemu_pid" 2>/dev/null || true
      qemu_pid=""
      return 1
    fi
    sleep 0.2
    waited=$((waited + 1))
  done
  wait "$qemu_pid" 2>/dev/null || true
  qemu_pid=""
  return 0
}

# --- the cases: NAME|GUEST PASS|WHAT, in the order they run ---
cases_table="
gadget_enumerates|udevd|the gadget 3f1c:c5a1 enumerates and uvcvideo binds it
gadget_photo|udevd|kamview-capture photo from the gadget camera, decoded on the host
gadget_video|udevd|5 s video from the gadget camera, decoded on the host
removal_while_recording|udevd|camera pulled while a recording streams: exit 5, the file kept and decoded
list_devices|udevd|listed with its friendly name and ids; devprobe exits 0
gadget_formats_and_ranges|udevd|formats, sizes, intervals and every property range of the gadget
camctl_exports|udevd|camctl's exports; mirror, flip, sensor mode, focus, night mode at the gadget
uvctune_flags|udevd|usbenum registers the camera from sysfs, uvctune writes its UvcFlags
other_guid|udevd|an extension unit of another property set refuses mirror and flip
hotplug|udevd|detach and re-attach seen as removal and arrival; a held handle fails cleanly
removal_in_video_start|udevd|camera pulled in kamview-capture video's stream start: exit 5 (udevd)
siblings|udevd|c5a2 to c5a7 listed and probed by their ids, c5a8 not
devprobe_none|udevd|without a camera devprobe exits 1 and nothing is listed
vivid_formats_and_ranges|udevd|vivid chosen with VELMO_V4L2_DEVICE: formats and ranges
vivid_photo|udevd|kamview-capture photo from vivid, decoded on the host
vivid_video_raw|udevd|5 s uncompressed video from vivid, decoded on the host
vivid_video_default|udevd|5 s video with the default compressor, decoded on the host
hotplug_without_udevd|noudevd|detach and re-attach seen from the kernel's uevents (no udevd)
removal_without_udevd|noudevd|camera pulled in kamview-capture video's stream start: exit 5 (no udevd)
"
selected=${VELMO_RIG_CASES:-}
rm -rf "$rig/results" "$rig/logs" "$rig/out" "$rig/guest-setup.log"
mkdir -p "$rig/results" "$rig/logs" "$rig/out"
for pass in udevd noudevd; do
  echo "$cases_table" | awk -F'|' -v p="$pass" '$2 == p {print $1}' | while read -r name; do
    if [ -z "$selected" ] || [[ " $selected " == *" $name "* ]]; then echo "$name"; fi
  done >"$rig/cases-$pass.list"
done

. "$here/cases.sh"  # for case_bound

# Host-side checks of what a case wrote: recordings decoded frame by frame.
decoded_frames() {  # FILE: "FRAMES LAST_PTS_SECONDS" of its video stream
  timeout 120 gst-launch-1.0 filesrc location="$1" ! decodebin ! video/x-raw ! \
    fakesink silent=false sync=false -v 2>/dev/null |
    awk '/chain/ && match($0, /pts: [0-9]+:[0-9]+:[0-9.]+/) {
           n++; split(substr($0, RSTART + 5, RLENGTH - 5), t, ":"); last = t[1] * 3600 + t[2] * 60 + t[3] }
         END { printf "%d %.3f\n", n, last }'
}
# The gadget's picture: vertical bars 40 pixels wide, bright and dark, so
# most columns of a frame are all bright or all dark.
gadget_bars() {  # FILE WIDTH HEIGHT
  timeout 60 gst-launch-1.0 -q filesrc location="$1" ! decodebin ! videoconvert ! \
    "video/x-raw,format=GRAY8,width=$2,height=$3" ! filesink location="$rig/out/bars.gray" \
    >/dev/null 2>&1 || { echo "$1 does not decode to a $2x$3 picture"; return 1; }
  python3 - "$rig/out/bars.gray" "$2" "$3" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
w, h = int(sys.argv[2]), int(sys.argv[3])
frame = data[:w * h]
cols = [sum(frame[y * w + x] for y in range(h)) / h for x in range(w)]
bright = sum(c > 170 for c in cols)
dark = sum(c < 90 for c in cols)
print(f"{bright} bright and {dark} dark columns of {w}")
sys.exit(0 if bright >= w // 3 and dark >= w // 3 else 1)
PY
}

host_check() {  # NAME: 0 when the case's output checks out on the host
  local f
  case "$1" in
    gadget_photo)
      gadget_bars "$rig/out/gadget.jpg" 320 240 || return 1
      ;;
    gadget_video)
      f=$rig/out/gadget.avi
      read -r frames last < <(decoded_frames "$f")
      echo "decoded $frames frames, last at $last s"
      # 5 s at the 5 fps asked: most of the 25 frames, spread over the 5 s.
      [ "${frames:-0}" -ge 15 ] || { echo "too few frames in $f"; return 1; }
      awk -v l="$last" 'BEGIN { exit !(l >= 4.0 && l <= 5.5) }' || { echo "last frame at $last s"; return 1; }
      gadget_bars "$f" 320 240 || return 1
      ;;
    removal_while_recording)
      f=$rig/out/gadget-removed.avi
      read -r frames last < <(decoded_frames "$f")
      echo "decoded $frames frames, last at $last s"
      [ "${frames:-0}" -ge 3 ] || { echo "too few frames in $f"; return 1; }
      gadget_bars "$f" 320 240 || return 1
      ;;
    vivid_photo)
      f=$rig/out/vivid.jpg
      timeout 60 gst-launch-1.0 -q filesrc location="$f" ! jpegdec ! video/x-raw,width=640,height=480 ! \
        fakesink >/dev/null 2>&1 || { echo "$f does not decode to a 640x480 picture"; return 1; }
      ;;
    vivid_video_raw | vivid_video_default)
      [ "$1" = vivid_video_raw ] && f=$rig/out/vivid-raw.avi || f=$rig/out/vivid-default.avi
      read -r frames last < <(decoded_frames "$f")
      echo "decoded $frames frames, last at $last s"
      # 5 s at the 5 fps asked: most of the 25 frames, spread over the 5 s
      # (not a burst at the start, nor a clock that ran away).
      [ "${frames:-0}" -ge 15 ] || { echo "too few frames in $f"; return 1; }
      awk -v l="$last" 'BEGIN { exit !(l >= 4.0 && l <= 5.5) }' || { echo "last frame at $last s"; return 1; }
      ;;
  esac
  return 0
}

# --- KVM where it works, else TCG ---
accel=tcg
if [ "${VELMO_RIG_ACCEL:-}" = kvm ]; then
  accel=kvm
elif [ -r /dev/kvm ] && [ -w /dev/kvm ] && [ "${VELMO_RIG_ACCEL:-}" != tcg ]; then
  rm -f "$rig/probe.ok"
  run_guest kvm-probe probe kvm 30 || true
  [ -f "$rig/probe.ok" ] && accel=kvm
fi
step "running the guest with $accel"

SECONDS=0
failed=0
skipped=0
passed=0
for pass in udevd noudevd; do
  [ -s "$rig/cases-$pass.list" ] || continue
  bound=$boot_bound
  for name in $(cat "$rig/cases-$pass.list"); do
    bound=$((bound + $(case_bound "$name")))
  done
  if ! run_guest "guest-$pass" "$pass" "$accel" "$bound"; then
    echo "kernel rig: the $pass guest did not power off by itself (bound $bound s, or its accelerator stopped it) and was ended"
  fi
  if ! grep -q "rig-init: root ready" "$rig/guest-$pass.console"; then
    echo "kernel rig: the $pass guest did not boot to its root; its console ($rig/guest-$pass.console) ends:"
    tail -5 "$rig/guest-$pass.console" | sed 's/^/  /'
  fi
done
if [ -s "$rig/guest-setup.log" ]; then
  echo "kernel rig: the guest's set-up reported:"
  sed 's/^/  /' "$rig/guest-setup.log"
fi
echo "$cases_table" | while IFS='|' read -r name pass what; do
  [ -n "$name" ] || continue
  if [ -n "$selected" ] && [[ " $selected " != *" $name "* ]]; then continue; fi
  echo "$name|$pass|$what"
done >"$rig/table"
while IFS='|' read -r name pass what; do
  rcfile=$rig/results/$name.rc
  if [ ! -f "$rcfile" ]; then
    result="FAIL (no result: the guest hung, died or did not boot)"
  else
    rc=$(cat "$rcfile")
    if [ "$rc" = 0 ]; then
      check=$(host_check "$name" 2>&1) && result="pass" || result="FAIL ($check)"
      [ -n "$check" ] && echo "$check" >>"$rig/logs/$name.log"
    elif [ "$rc" = 77 ]; then
      result="skipped: $(tail -1 "$rig/logs/$name.log")"
    elif [ "$rc" = 124 ]; then
      result="FAIL (outlived its bound)"
    else
      result="FAIL (status $rc)"
    fi
  fi
  case "$result" in
    pass) passed=$((passed + 1)) ;;
    skipped*) skipped=$((skipped + 1)) ;;
    *) failed=$((failed + 1))
       echo "  --- $name: its output (logs/$name.log) ---"
       { tail -25 "$rig/logs/$name.log" 2>/dev/null || true; } | sed 's/^/  /' ;;
  esac
  printf '%-28s %-8s %s: %s\n' "$name" "$pass" "$what" "$result"
done <"$rig/table"
echo "kernel rig: $passed passed, $failed failed, $skipped skipped in $SECONDS s ($accel); logs in $rig/logs"
[ "$failed" = 0 ]
