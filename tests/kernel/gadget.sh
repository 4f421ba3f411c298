# The gadget camera in the guest: a configfs UVC function with the family's
# ids, formats and controls (from uvc-gadget, so from the device layer's
# model) and an extension unit with the cameras' property set, bound to the
# USB/IP virtual device controller and attached over loopback, so that the
# real uvcvideo driver binds it. Sourced by guest.sh; every wait is bounded and
# a failure names its step.

gadget_dir=/sys/kernel/config/usb_gadget/velmo
gadget_fn=$gadget_dir/functions/uvc.0
gadget_udc=usbip-vudc.0
# The cameras' property set {28F03370-6311-4A2E-BA2C-6890EB334016} in the
# descriptor's byte order (the attribute takes the 16 bytes as they are).
gadget_guid='\x70\x33\xf0\x28\x11\x63\x2e\x4a\xba\x2c\x68\x90\xeb\x33\x40\x16'
gadget_serve_pid=""

# write_list FILE VALUES...: writes the values one a line in one write. The
# function's list attributes start over at every write and take a last value
# only with its newline, so a shell's line-by-line writes would keep the last.
write_list() {
  local file=$1
  shift
  printf '%s\n' "$@" >/tmp/rig-list
  cat /tmp/rig-list >"$file"
}

# wait_for SECONDS COMMAND...: runs COMMAND every 0.1 s until it succeeds.
wait_for() {
  local bound=$1 i=0
  shift
  while ! "$@" >/dev/null 2>&1; do
    i=$((i + 1))
    [ "$i" -ge $((bound * 10)) ] && return 1
    sleep 0.1
  done
}

# The uvcvideo capture node of the USB device VID:PID, if there is one.
uvc_node() {
  local want=$1 n d
  for n in /sys/class/video4linux/video*; do
    [ -e "$n/device/../idVendor" ] || continue
    d=$(readlink -f "$n/device/..")
    [ "$(cat "$d/idVendor"):$(cat "$d/idProduct")" = "$want" ] || continue
    [ "$(cat "$n/index" 2>/dev/null)" = 0 ] || continue
    echo "/dev/$(basename "$n")"
    return 0
  done
  return 1
}
has_uvc_node() { uvc_node "$1" >/dev/null; }
no_uvc_node() { ! uvc_node "$1" >/dev/null; }

# gadget_create PID [GUID]: makes the function for product PID.
gadget_create() {
  local pid=$1 guid=${2:-$gadget_guid} f=$gadget_fn line w h def
  mkdir -p "$gadget_dir" || return 1
  echo 0x3f1c >"$gadget_dir/idVendor"
  echo "0x$pid" >"$gadget_dir/idProduct"
  echo 0x0100 >"$gadget_dir/bcdDevice"
  echo 0x0200 >"$gadget_dir/bcdUSB"
  echo 0xEF >"$gadget_dir/bDeviceClass"
  echo 0x02 >"$gadget_dir/bDeviceSubClass"
  echo 0x01 >"$gadget_dir/bDeviceProtocol"
  mkdir -p "$gadget_dir/strings/0x409"
  echo "Velmo" >"$gadget_dir/strings/0x409/manufacturer"
  echo "Velmo USB Camera" >"$gadget_dir/strings/0x409/product"
  echo "RIG$pid" >"$gadget_dir/strings/0x409/serialnumber"
  mkdir -p "$gadget_dir/configs/c.1/strings/0x409"
  echo "Camera" >"$gadget_dir/configs/c.1/strings/0x409/configuration"
  echo 500 >"$gadget_dir/configs/c.1/MaxPower"
  mkdir -p "$f" || return 1
  # Formats: the model's YUY2 sizes and intervals.
  mkdir -p "$f/streaming/uncompressed/u"
  local index=0 default_index=1
  while read -r w h def rest; do
    index=$((index + 1))
    local fr=$f/streaming/uncompressed/u/${w}x${h}
    mkdir -p "$fr"
    echo "$w" >"$fr/wWidth"
    echo "$h" >"$fr/wHeight"
    echo $((w * h * 2)) >"$fr/dwMaxVideoFrameBufferSize"
    echo $((w * h * 16 * 5)) >"$fr/dwMinBitRate"
    echo $((w * h * 16 * 30)) >"$fr/dwMaxBitRate"
    echo "$def" >"$fr/dwDefaultFrameInterval"
    write_list "$fr/dwFrameInterval" "$def" $rest
    [ "$w" = 640 ] && default_index=$index
  done < <("$bin/uvc-gadget" frames "$pid")
  echo "$default_index" >"$f/streaming/uncompressed/u/bDefaultFrameIndex"
  mkdir -p "$f/streaming/header/h"
  ln -s "$f/streaming/uncompressed/u" "$f/streaming/header/h/u"
  for s in fs hs ss; do ln -s "$f/streaming/header/h" "$f/streaming/class/$s/h"; done
  mkdir -p "$f/control/header/h"
  ln -s "$f/control/header/h" "$f/control/class/fs/h"
  ln -s "$f/control/header/h" "$f/control/class/ss/h"
  # Controls: what the model offers.
  { read -r pu; read -r ct; } < <("$bin/uvc-gadget" controls "$pid")
  write_list "$f/control/processing/default/bmControls" $pu
  write_list "$f/control/terminal/camera/default/bmControls" $ct
  # The extension unit after the processing unit, with one 4-byte control.
  if [ "$guid" != none ]; then
    local xu=$f/control/extensions/xu.0
    mkdir -p "$xu"
    printf "$guid" >"$xu/guidExtensionCode"
    echo 1 >"$xu/bNumControls"
    echo 1 >"$xu/bControlSize"
    echo 1 >"$xu/bmControls"
    echo "$(cat "$f/control/processing/default/bUnitID")" >"$xu/baSourceID"
  fi
  ln -s "$f" "$gadget_dir/configs/c.1/uvc.0"
}

# The gadget's own video node (the function's output node).
gadget_node() {
  local n
  for n in /sys/class/video4linux/video*; do
    [ "$(readlink -f "$n/device" 2>/dev/null)" = "$(readlink -f /sys/class/udc/$gadget_udc/device 2>/dev/null)" ] ||
      [ -n "$(readlink -f "$n" | grep -F "$gadget_udc")" ] || continue
    echo "/dev/$(basename "$n")"
    return 0
  done
  return 1
}

# gadget_start PID LOG: binds the function, starts uvc-gadget on it and
# attaches the device over loopback; waits for uvcvideo's node.
gadget_start() {
  local pid=$1 log=$2 node xu=0
  echo "$gadget_udc" >"$gadget_dir/UDC" || { echo "step: binding the gadget to $gadget_udc failed"; return 1; }
  wait_for 10 gadget_node || { echo "step: the gadget's video node did not appear"; return 1; }
  node=$(gadget_node)
  [ -e "$gadget_fn/control/extensions/xu.0/bUnitID" ] && xu=$(cat "$gadget_fn/control/extensions/xu.0/bUnitID")
  "$bin/uvc-gadget" serve "$node" "$pid" "$xu" \
    "$(cat "$gadget_fn/control/bInterfaceNumber")" "$(cat "$gadget_fn/streaming/bInterfaceNumber")" \
    "$log" 2>>"$log.stderr" &
  gadget_serve_pid=$!
  # Cases run in their own shells: they find the program by this file.
  echo "$gadget_serve_pid" >/tmp/gadget-serve.pid
  pgrep -x usbipd >/dev/null || usbipd -D -e >/dev/null 2>&1 || { echo "step: usbipd does not start"; return 1; }
  gadget_attach "$pid"
}

gadget_attach() {
  local pid=$1
  wait_for 10 usbip_attach || { echo "step: usbip attach failed"; return 1; }
  wait_for 30 has_uvc_node "3f1c:$pid" || { echo "step: the gadget did not enumerate (no uvcvideo node for 3f1c:$pid)"; return 1; }
}
usbip_attach() { timeout 20 usbip attach -r 127.0.0.1 -d "$gadget_udc" >/dev/null 2>&1; }

gadget_detach() {
  local pid=$1
  timeout 20 usbip detach -p 00 >/dev/null 2>&1 || { echo "step: usbip detach failed"; return 1; }
  wait_for 30 no_uvc_node "3f1c:$pid" || { echo "step: the camera's node stayed after the detach"; return 1; }
}

# gadget_remove PID: detaches (before the unbind, which hangs while attached),
# stops uvc-gadget and takes the function apart.
gadget_remove() {
  local pid=$1 f=$gadget_fn
  has_uvc_node "3f1c:$pid" && gadget_detach "$pid"
  if [ -n "$gadget_serve_pid" ]; then
    kill "$gadget_serve_pid" 2>/dev/null
    wait "$gadget_serve_pid" 2>/dev/null
    gadget_serve_pid=""
  fi
  [ -d "$gadget_dir" ] || return 0
  echo "" >"$gadget_dir/UDC" 2>/dev/null
  rm -f "$gadget_dir/configs/c.1/uvc.0"
  rm -f "$f/control/class/fs/h" "$f/control/class/ss/h" "$f/streaming/class/"{fs,hs,ss}/h "$f/streaming/header/h/u"
  rmdir "$f/control/extensions/xu.0" "$f/control/header/h" "$f/streaming/header/h" 2>/dev/null
  rmdir "$f"/streaming/uncompressed/u/*x* "$f/streaming/uncompressed/u" 2>/dev/null
  rmdir "$f" "$gadget_dir/configs/c.1/strings/0x409" "$gadget_dir/configs/c.1" \
    "$gadget_dir/strings/0x409" "$gadget_dir" 2>/dev/null
  [ ! -d "$gadget_dir" ] || { echo "step: the gadget could not be taken apart"; return 1; }
}
