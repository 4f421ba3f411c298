# The rig's cases, run in the guest against the real drivers; sourced by
# guest.sh. A case passes with status 0, is skipped with 77 (it prints why)
# and fails otherwise, printing what it saw. Cases run in the order of the
# case list and share the gadget camera: each leaves it attached as c5a1, or
# says otherwise. The host decodes the recordings afterwards (test-kernel.sh).

capture() { "$bin/kamview-capture" "$@"; }
expect() {  # expect TEXT FILE: FILE holds TEXT as a whole line part
  grep -qF -- "$1" "$2" || { echo "expected \"$1\" in:"; cat "$2"; return 1; }
}
gadget_log=$rig/logs/gadget-registers.log

case_bound() {
  case "$1" in
    siblings) echo 240 ;;
    gadget_enumerates | other_guid | hotplug | hotplug_without_udevd | removal_in_video_start | \
      removal_without_udevd) echo 120 ;;
    vivid_video_raw | vivid_video_default | gadget_video | removal_while_recording) echo 150 ;;
    *) echo 90 ;;
  esac
}

# The gadget camera 3f1c:c5a1 enumerates through usbip-vudc and vhci-hcd and
# the real uvcvideo driver binds it.
case_gadget_enumerates() {
  : >"$gadget_log"
  gadget_create c5a1 || { echo "step: the configfs gadget cannot be made"; return 1; }
  echo c5a1 >/tmp/gadget-pid
  gadget_start c5a1 "$gadget_log" || return 1
  dmesg | grep -q "Found UVC 1.10 device Velmo USB Camera (3f1c:c5a1)" ||
    { echo "uvcvideo did not report the camera"; return 1; }
  expect "event connect" "$gadget_log"
}

# Streaming from the gadget camera, through the virtual device controller
# with isochronous transfers (the rig builds it unless VELMO_RIG_VUDC_ISO=0).
# The picture is the gadget's bars; the host checks them.
gadget_streams() {
  [ -f /tmp/vudc-iso ] && return 0
  echo "the stock usbip-vudc has no isochronous transfers (VELMO_RIG_VUDC_ISO=0, or the patched one did not build: see vudc-iso-build.log)"
  return 1
}
case_gadget_photo() {
  gadget_streams || return 77
  capture --size 320x240 --fps 5 photo "$rig/out/gadget.jpg"
}
case_gadget_video() {
  gadget_streams || return 77
  capture --size 320x240 --fps 5 video "$rig/out/gadget.avi" --seconds 5 \
    --compressor "No Compress AVI" --no-audio
}

# The camera pulled while a recording streams from it: the recording stops
# at once with the removal's message and exit 5 and keeps what it recorded
# (the host decodes it). The controller must give its isochronous requests
# back while the host goes away.
case_removal_while_recording() {
  gadget_streams || return 77
  local out=$rig/out/gadget-removed.avi
  rm -f "$TMPDIR"/videotmp*
  capture --size 320x240 --fps 5 video "$out" --seconds 30 --compressor "No Compress AVI" \
    --no-audio >/tmp/rec.txt 2>&1 &
  local rec=$!
  # Recorded frames in the temporary file: the streams were released.
  wait_for 60 sh -c "[ -n \"\$(find '$TMPDIR' -name 'videotmp*' -size +600k)\" ]" ||
    { echo "the recording did not record"; cat /tmp/rec.txt; kill "$rec"; return 1; }
  gadget_detach c5a1 || { kill "$rec"; return 1; }
  wait_for 30 sh -c "! kill -0 $rec" || { echo "the recording did not end"; kill "$rec"; return 1; }
  wait "$rec"
  local rc=$?
  echo "kamview-capture video exited $rc:"
  cat /tmp/rec.txt
  gadget_attach c5a1 || return 1
  [ "$rc" = 5 ] || { echo "exit code $rc, 5 expected"; return 1; }
  expect "The camera was removed. Recording stopped." /tmp/rec.txt || return 1
  [ -s "$out" ] || { echo "$out was not kept"; return 1; }
}

# The device layer lists the camera with its friendly name under its ids, and
# its display name carries the real ids in lower case; devprobe finds it.
case_list_devices() {
  capture list-devices >/tmp/list.txt 2>&1 || { cat /tmp/list.txt; return 1; }
  expect "$(printf 'Velmo USB Camera: UVC Camera\t(3f1c,c5a1)')" /tmp/list.txt || return 1
  "$bin/rig-camctl" open product close >/tmp/product.txt
  expect "product -> 0 vid_3f1c&pid_c5a1" /tmp/product.txt || return 1
  "$bin/devprobe" setup
  local rc=$?
  [ "$rc" = 0 ] || { echo "devprobe setup exited $rc with the camera attached"; return 1; }
}

# What the settings window reads, as the real driver reports the gadget's
# controls through our V4L2 layer and camctl: formats, sizes, intervals, and
# every property range with its default.
case_gadget_formats_and_ranges() {
  local node
  node=$(uvc_node 3f1c:c5a1) || { echo "no node"; return 1; }
  v4l2-ctl -d "$node" --list-formats-ext >/tmp/fmt.txt
  local sizes
  sizes=$(grep -c "Size: Discrete" /tmp/fmt.txt)
  [ "$sizes" = 8 ] || { echo "8 sizes expected, $sizes seen"; cat /tmp/fmt.txt; return 1; }
  sed -n '/640x480/,/Size/p' /tmp/fmt.txt >/tmp/vga.txt
  for fps in 30.000 20.000 15.000 10.000 5.000; do
    expect "($fps fps)" /tmp/vga.txt || return 1
  done
  "$bin/rig-camctl" asic 0x112a open range 100 range 101 range 102 range 103 range 104 range 105 \
    range 107 range 108 range 109 range 113 range 206 range 219 get 100 get 107 get 206 get 113 \
    close >/tmp/ranges.txt
  local line
  for line in \
    "range 100 -> 0 min -64 max 64 step 1 default 0 caps 2" \
    "range 101 -> 0 min 0 max 64 step 1 default 32 caps 2" \
    "range 102 -> 0 min -40 max 40 step 1 default 0 caps 2" \
    "range 103 -> 0 min 0 max 128 step 1 default 64 caps 2" \
    "range 104 -> 0 min 0 max 6 step 1 default 3 caps 2" \
    "range 105 -> 0 min 72 max 500 step 1 default 100 caps 2" \
    "range 107 -> 0 min 2800 max 6500 step 1 default 4600 caps 3" \
    "range 108 -> 0 min 0 max 2 step 1 default 0 caps 2" \
    "range 109 -> 0 min 0 max 100 step 1 default 0 caps 2" \
    "range 113 -> 0 min 0 max 2 step 1 default 2 caps 2" \
    "range 206 -> 0 min 0 max 40 step 1 default 0 caps 3" \
    "range 219 -> 0 min 0 max 1 step 1 default 0 caps 2" \
    "get 100 -> 0 value 0 flags 2" \
    "get 107 -> 0 value 4600 flags 1" \
    "get 206 -> 0 value 0 flags 1" \
    "get 113 -> 0 value 2 flags 2"; do
    expect "$line" /tmp/ranges.txt || return 1
  done
}

# camctl's nine exports on the real driver; mirror, flip and the sensor mode
# go through the extension unit to the gadget's bridge model.
case_camctl_exports() {
  : >"$gadget_log.case"
  local before
  before=$(wc -l <"$gadget_log")
  "$bin/rig-camctl" caps 100 caps 303 caps 400 asic 0x112a open get 100 range 100 \
    set 100 40 2 get 100 set 301 1 2 set 300 1 2 get 301 get 300 get 303 set 303 1 2 get 303 \
    set 303 0 2 set 206 0 1 set 206 1 2 set 219 1 2 get 206 get 219 product mapopen mapclose \
    close >/tmp/camctl.txt
  tail -n +"$((before + 1))" "$gadget_log" >"$gadget_log.case"
  local line
  for line in "caps 100 1" "caps 303 1" "caps 400 0" "asic 0x112a 1" "open ok" \
    "set 100 40 2 -> 0" "get 100 -> 0 value 40 flags 2" "set 301 1 2 -> 0" "set 300 1 2 -> 0" \
    "get 301 -> 0 value 1 flags 0" "get 300 -> 0 value 1 flags 0" "get 303 -> 0 value 0" \
    "set 303 1 2 -> 0" "get 303 -> 0 value 1" "set 303 0 2 -> 0" "set 206 0 1 -> 0" \
    "set 206 1 2 -> 0" "set 219 1 2 -> 0" "get 206 -> 0 value 1 flags 2" \
    "get 219 -> 0 value 1 flags 2" "mapopen 0" "mapclose 1" "close 1"; do
    expect "$line" /tmp/camctl.txt || return 1
  done
  # At the gadget: the brightness set, then the control register written with
  # mirror (bit 1) and then flip (bit 2) as well.
  expect "pu brightness set 40" "$gadget_log.case" || return 1
  expect "xu set 2A 11 02 00 -> 00000000" "$gadget_log.case" || return 1
  expect "xu set 2A 11 06 00 -> 00000000" "$gadget_log.case" || return 1
  expect "xu set D7 10 10 00 -> 00000000" "$gadget_log.case" || return 1
  # Focus automatic, then macro (manual at 1); night mode through the
  # auto-exposure priority.
  grep -A3 "ct focus-auto set 1" "$gadget_log.case" | grep -q "ct focus-auto set 0" &&
    grep -q "ct focus set 1" "$gadget_log.case" && grep -q "ct ae-priority set 1" "$gadget_log.case" ||
    { echo "focus and night mode did not reach the gadget:"; cat "$gadget_log.case"; return 1; }
}

# usbenum registers the real camera's video function from sysfs and uvctune
# writes the driver flag into its driver key.
case_uvctune_flags() {
  "$bin/usbenum" >/tmp/usbenum.txt || { echo "usbenum failed"; cat /tmp/usbenum.txt; return 1; }
  expect 'VID_3F1C&PID_C5A1&MI_00\' /tmp/usbenum.txt || return 1
  "$bin/uvctune"
  local rc=$?
  [ "$rc" = 0 ] || { echo "uvctune exited $rc"; return 1; }
  "$bin/reg" query 'HKLM\SYSTEM\ControlSet001\Control\Class' /s >/tmp/class.txt
  grep -A1 -F 'MatchingDeviceId    REG_SZ    usb\vid_3f1c&pid_c5a1&mi_00' /tmp/class.txt |
    grep -q "UvcFlags    REG_DWORD    0x10" || { echo "no UvcFlags for the camera:"; cat /tmp/class.txt; return 1; }
}

# With an extension unit of another property set, mirror and flip are refused
# and the standard controls still work.
case_other_guid() {
  gadget_remove c5a1 || return 1
  gadget_create c5a1 '\x78\x56\x34\x12\x34\x12\x34\x12\x12\x34\x12\x34\x56\x78\x9a\xbc' || return 1
  gadget_start c5a1 "$gadget_log" || return 1
  "$bin/rig-camctl" asic 0x112a open set 301 1 2 get 100 close >/tmp/guid.txt
  local rc=0
  expect "set 301 1 2 -> 1" /tmp/guid.txt && expect "get 100 -> 0 value 0 flags 2" /tmp/guid.txt || rc=1
  gadget_remove c5a1 || return 1
  gadget_create c5a1 || return 1
  gadget_start c5a1 "$gadget_log" || return 1
  return $rc
}

# A detach is a removal with the camera's name from the real kernel events,
# a re-attach an arrival; a handle taken before fails cleanly after, and
# camctl and devprobe work again.
case_hotplug() {
  "$bin/rig-events" 90 >/tmp/events.txt 2>&1 &
  local events=$!
  wait_for 20 grep -q ready /tmp/events.txt || { echo "rig-events did not start"; return 1; }
  rm -f /tmp/go
  "$bin/rig-camctl" asic 0x112a open get 100 await /tmp/go 60 get 100 set 301 1 2 close \
    >/tmp/held.txt 2>&1 &
  local held=$!
  wait_for 20 grep -q "get 100 -> 0" /tmp/held.txt || { echo "no handle"; cat /tmp/held.txt; return 1; }
  gadget_detach c5a1 || return 1
  wait_for 20 grep -qF 'removal 3f1c:c5a1 \\?\USB#VID_3F1C&PID_C5A1#' /tmp/events.txt ||
    { echo "no removal seen"; cat /tmp/events.txt; return 1; }
  touch /tmp/go
  wait_for 30 sh -c "! kill -0 $held" || { echo "the held handle hangs"; return 1; }
  wait "$held"
  local rc=$?
  [ "$rc" = 0 ] || { echo "rig-camctl exited $rc"; cat /tmp/held.txt; return 1; }
  [ "$(grep -c 'get 100 -> 0 ' /tmp/held.txt)" = 1 ] || { echo "a get after the removal succeeded"; cat /tmp/held.txt; return 1; }
  grep -q "set 301 1 2 -> 0$" /tmp/held.txt && { echo "a set after the removal succeeded"; return 1; }
  "$bin/devprobe" setup && { echo "devprobe found a camera while detached"; return 1; }
  gadget_attach c5a1 || return 1
  wait_for 30 grep -qF 'arrival 3f1c:c5a1 \\?\USB#VID_3F1C&PID_C5A1#' /tmp/events.txt ||
    { echo "no arrival seen"; cat /tmp/events.txt; return 1; }
  kill "$events" 2>/dev/null
  "$bin/devprobe" setup || { echo "devprobe does not find the camera again"; return 1; }
  "$bin/rig-camctl" asic 0x112a open get 100 close >/tmp/again.txt
  expect "get 100 -> 0" /tmp/again.txt
}

# The camera pulled while `kamview-capture video` starts: the removal's
# message and exit code 5, nothing left behind. The gadget leaves the host's
# stream commit unanswered, so the camera's stream start (VIDIOC_STREAMON of
# the command's first graph) is still inside the real driver when the camera
# is pulled, and no isochronous transfer is ever started, which the stock
# virtual device controller could not carry. The driver lets go of the
# device only when that request ends, at its own 5 s control timeout: the
# pull must come before it. A removal before the streams are released has
# the start's message.
removal_in_start() {
  local before kbefore out=$rig/out/$1.avi
  before=$(wc -l <"$gadget_log")
  kbefore=$(dmesg | wc -l)
  # What the arrival and removal layer hears meanwhile, from the same events.
  "$bin/rig-events" 90 >/tmp/start-events.txt 2>&1 &
  local events=$!
  wait_for 20 grep -q ready /tmp/start-events.txt || { echo "rig-events did not start"; return 1; }
  kill -USR1 "$(cat /tmp/gadget-serve.pid)" || { echo "step: uvc-gadget does not run"; return 1; }
  capture --size 640x480 video "$out" --seconds 20 --no-audio >/tmp/rec.txt 2>&1 &
  local rec=$!
  wait_for 60 sh -c "tail -n +$((before + 1)) '$gadget_log' | grep -q '^hold commit$'" ||
    { echo "the recording's stream start never reached the gadget"; cat /tmp/rec.txt; kill "$rec" "$events"; return 1; }
  gadget_detach c5a1 || { kill "$rec" "$events"; return 1; }
  wait_for 30 sh -c "! kill -0 $rec" || { echo "the recording did not end"; kill "$rec" "$events"; return 1; }
  wait "$rec"
  local rc=$?
  echo "kamview-capture video exited $rc:"
  cat /tmp/rec.txt
  tail -n +"$((before + 1))" "$gadget_log"
  kill "$events" 2>/dev/null
  gadget_attach c5a1 || return 1
  grep -qF 'removal 3f1c:c5a1 \\?\USB#VID_3F1C&PID_C5A1#' /tmp/start-events.txt ||
    { echo "no removal heard from the kernel's events:"; cat /tmp/start-events.txt; return 1; }
  # The pull came while the commit was held: the kernel saw the disconnect
  # before the driver's commit timed out (if it did).
  dmesg | tail -n +"$((kbefore + 1))" |
    grep -oE "USB disconnect, device number|Failed to set UVC commit control" >/tmp/order.txt
  [ "$(head -1 /tmp/order.txt)" = "USB disconnect, device number" ] ||
    { echo "the driver's commit ended before the camera was pulled:"; cat /tmp/order.txt; return 1; }
  [ "$rc" = 5 ] || { echo "exit code $rc, 5 expected"; return 1; }
  grep -qx "The camera was removed." /tmp/rec.txt ||
    { echo "expected the line \"The camera was removed.\""; return 1; }
  [ ! -e "$out" ] || { echo "$out was left behind"; return 1; }
}
case_removal_in_video_start() { removal_in_start removed-udevd; }
# The cases again with no udev daemon: the kernel's uevents carry them. The
# first one run makes the gadget camera.
gadget_without_udevd() {
  pgrep -x systemd-udevd >/dev/null && { echo "udevd runs"; return 1; }
  has_uvc_node 3f1c:c5a1 && return 0
  : >"$gadget_log"
  gadget_create c5a1 && gadget_start c5a1 "$gadget_log" || return 1
  echo c5a1 >/tmp/gadget-pid
}
case_hotplug_without_udevd() { gadget_without_udevd && case_hotplug; }
case_removal_without_udevd() { gadget_without_udevd && removal_in_start removed-no-udevd; }

# The siblings by their ids: c5a2 to c5a7 are listed and found by devprobe,
# c5a8 is neither; the camera ends as c5a1 again.
case_siblings() {
  local pid rc=0
  for pid in c5a2 c5a3 c5a4 c5a5 c5a6 c5a7 c5a8; do
    gadget_remove "$(cat /tmp/gadget-pid)" || return 1
    gadget_create "$pid" && echo "$pid" >/tmp/gadget-pid && gadget_start "$pid" "$gadget_log" || return 1
    capture list-devices >/tmp/sib.txt 2>&1
    "$bin/devprobe" setup
    local probe=$?
    if [ "$pid" = c5a8 ]; then
      [ -s /tmp/sib.txt ] && { echo "c5a8 listed:"; cat /tmp/sib.txt; rc=1; }
      [ "$probe" = 1 ] || { echo "devprobe exited $probe for c5a8"; rc=1; }
    else
      expect "$(printf 'Velmo USB Camera: UVC Camera\t(3f1c,%s)' "$pid")" /tmp/sib.txt || rc=1
      [ "$probe" = 0 ] || { echo "devprobe exited $probe for $pid"; rc=1; }
    fi
    echo "$pid: list $(tr '\t' ' ' </tmp/sib.txt), devprobe $probe"
  done
  gadget_remove c5a8 && gadget_create c5a1 && echo c5a1 >/tmp/gadget-pid &&
    gadget_start c5a1 "$gadget_log" || return 1
  return $rc
}

# No camera: devprobe exits 1 and nothing is listed.
case_devprobe_none() {
  gadget_remove "$(cat /tmp/gadget-pid)" || return 1
  echo none >/tmp/gadget-pid
  "$bin/devprobe" setup
  local rc=$?
  [ "$rc" = 1 ] || { echo "devprobe exited $rc without a camera"; return 1; }
  capture list-devices >/tmp/none.txt 2>&1
  [ -s /tmp/none.txt ] && { echo "listed without a camera:"; cat /tmp/none.txt; return 1; }
  return 0
}

vivid_node() {
  local n
  for n in /sys/class/video4linux/video*; do
    [ "$(cat "$n/name")" = "vivid-000-vid-cap" ] && { echo "/dev/$(basename "$n")"; return 0; }
  done
  return 1
}

# vivid through the same V4L2 camera class, chosen with VELMO_V4L2_DEVICE:
# listed under the family's first ids, with its own formats and ranges.
case_vivid_formats_and_ranges() {
  modprobe vivid n_devs=1 node_types=0x1 || { echo "step: vivid does not load"; return 1; }
  wait_for 20 vivid_node || { echo "no vivid node"; return 1; }
  local node
  node=$(vivid_node)
  echo "$node" >/tmp/vivid-node
  capture list-devices >/tmp/vl.txt 2>&1
  [ -s /tmp/vl.txt ] && { echo "vivid listed without being chosen"; cat /tmp/vl.txt; return 1; }
  VELMO_V4L2_DEVICE=$node capture list-devices >/tmp/vl.txt 2>&1
  local card
  card=$(v4l2-ctl -d "$node" -D | sed -n 's/^\s*Card type\s*: //p')
  expect "$(printf '%s\t(3f1c,c5a1)' "$card")" /tmp/vl.txt || return 1
  v4l2-ctl -d "$node" --list-formats-ext | grep -q "'YUYV'" || { echo "vivid offers no YUYV"; return 1; }
  local ctl want
  VELMO_V4L2_DEVICE=$node "$bin/rig-camctl" open range 100 range 101 range 102 range 103 \
    get 100 range 104 close >/tmp/vr.txt
  for ctl in "100 brightness" "101 contrast" "102 hue" "103 saturation"; do
    set -- $ctl
    want=$(v4l2-ctl -d "$node" -l | awk -v c="$2" '$1 == c {
      for (i = 1; i <= NF; i++) { split($i, kv, "="); v[kv[1]] = kv[2] }
      printf "range %s -> 0 min %s max %s step %s default %s caps 2", code, v["min"], v["max"], v["step"], v["default"] }' code="$1")
    [ -n "$want" ] || { echo "vivid has no $2"; return 1; }
    expect "$want" /tmp/vr.txt || return 1
  done
  expect "range 104 -> 1" /tmp/vr.txt || grep -q "range 104 -> -" /tmp/vr.txt ||
    { echo "sharpness, which vivid lacks, was answered"; cat /tmp/vr.txt; return 1; }
}

case_vivid_photo() {
  VELMO_V4L2_DEVICE=$(cat /tmp/vivid-node) capture --size 640x480 --fps 5 photo "$rig/out/vivid.jpg"
}
case_vivid_video_raw() {
  VELMO_V4L2_DEVICE=$(cat /tmp/vivid-node) capture --size 640x480 --fps 5 video "$rig/out/vivid-raw.avi" \
    --seconds 5 --compressor "No Compress AVI" --no-audio
}
case_vivid_video_default() {
  VELMO_V4L2_DEVICE=$(cat /tmp/vivid-node) capture --size 640x480 --fps 5 video "$rig/out/vivid-default.avi" \
    --seconds 5 --no-audio
}
