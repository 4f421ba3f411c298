#!/usr/bin/env bash
# Starts the real kamview on a virtual X server and uses it as a person
# does: clicks the photo button, then Save, types a name into the save
# dialog and presses Enter; records a video with two clicks of the video
# button and saves it the same way; records sound and deletes it. The written files are read back (the
# photo's JPEG header and size, the video decoded to its last frame), and
# screenshots of every state are kept under BUILD/test-artifacts/capture.
#
# Usage: kamview_capture_xvfb_test.sh BUILD_DIR [LANG...]   (default: en_US de_DE zh_CN)
set -euo pipefail

# shellcheck source=app/tests/xvfb_support.sh
. "$(dirname "$0")/xvfb_support.sh"
xvfb_args "$@"
xvfb_require Xvfb xdotool xwininfo gst-launch-1.0 gst-discoverer-1.0 python3

program=$build/bin/kamview
[ -x "$program" ] || { echo "FAIL: no $program"; exit 1; }
artifacts=$build/test-artifacts/capture
mkdir -p "$artifacts"
xvfb_begin kamview-capture

# The dialog titles in each language.
declare -A save_picture=([en_US]="Save Picture" [de_DE]="Bild speichern" [zh_CN]="保存图片")
declare -A save_video=([en_US]="Save Video" [de_DE]="Video speichern" [zh_CN]="保存视频")

# Waits (bounded) until a file exists and has stopped growing.
wait_file() {  # path
  local i size=-1 now
  for i in $(seq 1 "$(awk -v s="$(scaled 100)" 'BEGIN { print int(s) }')"); do
    if [ -s "$1" ]; then
      now=$(stat -c %s "$1")
      [ "$now" = "$size" ] && return 0
      size=$now
    fi
    sleep 0.2
  done
  return 1
}

# The first temporary recording of a kind in the run's private recording
# folder ("videotmp", "audiotmp"); nothing when there is none.
temp_recording() {  # dir kind
  ls "$1"/tmp/velmo-recordings-*/"$2"* 2>/dev/null | head -1
}

# A temporary recording of the kind holds at least the bytes given.
recorded_past() {  # dir kind bytes
  local file
  file=$(temp_recording "$1" "$2")
  [ -n "$file" ] && [ "$(stat -c %s "$file" 2>/dev/null || echo 0)" -ge "$3" ]
}

click() {  # display x y
  DISPLAY=$1 xdotool mousemove "$2" "$3" sleep 0.2 mousemove "$(($2 + 1))" "$3" sleep 0.2 \
    mousedown 1 sleep 0.1 mouseup 1
}

# The program's window that opened over its main window (the save dialog);
# found by the process, since its title is in the user's language.
find_dialog() {  # display pid main-window
  local id="" i w
  for i in $(seq 1 150); do
    for w in $(DISPLAY=$1 xdotool search --onlyvisible --pid "$2" 2>/dev/null || true); do
      [ "$w" != "$3" ] && id=$w && break
    done
    [ -n "$id" ] && break
    sleep 0.1
  done
  echo "$id"
}

# Answers a save dialog: the pointer over it (no window manager gives the
# keyboard to anything else), the whole path typed into its name box, Enter.
answer_save_dialog() {  # display pid main-window title path tag
  local dialog
  dialog=$(find_dialog "$1" "$2" "$3")
  [ -n "$dialog" ] || { fail "$6: no save dialog appeared"; return 1; }
  local title
  title=$(DISPLAY=$1 xdotool getwindowname "$dialog" 2>/dev/null || true)
  [ "$title" = "$4" ] || fail "$6: the save dialog is titled \"$title\", expected \"$4\""
  local info dx dy
  info=$(DISPLAY=$1 xwininfo -id "$dialog")
  dx=$(sed -n 's/^ *Absolute upper-left X: *//p' <<<"$info")
  dy=$(sed -n 's/^ *Absolute upper-left Y: *//p' <<<"$info")
  DISPLAY=$1 xdotool mousemove $((dx + 40)) $((dy + 40))
  sleep 0.5
  shot "$1" "$artifacts/$6.png"
  DISPLAY=$1 xdotool key --clearmodifiers ctrl+a
  DISPLAY=$1 xdotool type --delay 5 "$5"
  DISPLAY=$1 xdotool key Return
}

run() {  # lang
  local lang=$1 tag=${1%%.*}
  local dir=$work/$tag
  mkdir -p "$dir/registry" "$dir/tmp" "$dir/out"
  VELMO_REGISTRY_DIR=$dir/registry "$build/bin/reg" import "$build/data/registry/VelmoWebcam.reg" >/dev/null

  local display xvfb
  start_xvfb 1280x1024 "$dir" || return

  start_kamview "$display" "$dir" "$lang" || return
  wait_camera_start "$dir/run" "$app" "$tag" || return

  # The photo: the button's middle, then Save (inside the bar at its own left 52 + 190).
  click "$display" $((x + 198)) $((y + 665))
  settle 1
  shot "$display" "$artifacts/photo-review-$tag.png"
  click "$display" $((x + 52 + 52 + 190 + 40)) $((y + 519 + 4 + 16))
  local photo=$dir/out/snapshot.jpg
  answer_save_dialog "$display" "$app" "$window" "${save_picture[$tag]}" "$photo" \
    "save-picture-dialog-$tag" || true
  if wait_file "$photo"; then
    local dims
    dims=$(python3 - "$photo" <<'EOF'
import struct, sys
data = open(sys.argv[1], "rb").read()
assert data[:2] == b"\xff\xd8", "not a JPEG"
i = 2
while i < len(data):
    marker = data[i + 1]
    length = struct.unpack(">H", data[i + 2:i + 4])[0]
    if marker == 0xC0:  # baseline frame header
        h, w = struct.unpack(">HH", data[i + 5:i + 9])
        print(f"{w}x{h}")
        break
    assert marker != 0xC2, "progressive JPEG"
    i += 2 + length
EOF
    ) || dims=""
    [ "$dims" = 640x480 ] || fail "$tag: the photo is not a 640x480 baseline JPEG ($dims)"
  else
    fail "$tag: the photo was not written"
  fi
  settle 2
  shot "$display" "$artifacts/photo-saved-$tag.png"

  # The video: start, let it run past the three-second hold (its frames
  # reach the temporary file) and two seconds of clock, stop, Save once the
  # temporary file is finished.
  click "$display" $((x + 371)) $((y + 665))
  wait_until 30 recorded_past "$dir" videotmp 100000 ||
    fail "$tag: the video recording did not start writing"
  settle 2
  shot "$display" "$artifacts/video-recording-$tag.png"
  click "$display" $((x + 371)) $((y + 665))
  wait_file "$(temp_recording "$dir" videotmp)" || fail "$tag: the video recording did not end"
  settle 1
  shot "$display" "$artifacts/video-review-$tag.png"
  click "$display" $((x + 52 + 280 + 40)) $((y + 519 + 4 + 16))
  local video=$dir/out/clip.avi
  answer_save_dialog "$display" "$app" "$window" "${save_video[$tag]}" "$dir/out/clip" \
    "save-video-dialog-$tag" || true
  if wait_file "$video"; then
    local report
    report=$(gst-discoverer-1.0 "$video" 2>&1 || true)
    grep -q "video #" <<<"$report" || grep -qi "video:" <<<"$report" ||
      fail "$tag: the saved video has no picture: $report"
    grep -qi "audio" <<<"$report" || fail "$tag: the saved video has no sound: $report"
    local frames
    frames=$(gst-launch-1.0 -v filesrc location="$video" ! avidemux name=d d.video_0 \
      ! identity silent=false ! fakesink sync=false 2>/dev/null | grep -c 'last-message = chain' || true)
    [ "${frames:-0}" -gt 10 ] || fail "$tag: the saved video decodes to ${frames:-0} frames"
  else
    fail "$tag: the video was not written"
  fi
  settle 2
  shot "$display" "$artifacts/video-saved-$tag.png"

  # Sound: "Audio Only" is mixed into the preview while it records and
  # until its review ends; Delete ends it here.
  click "$display" $((x + 544)) $((y + 665))
  wait_until 30 recorded_past "$dir" audiotmp 4096 ||
    fail "$tag: the sound recording did not start writing"
  settle 1
  shot "$display" "$artifacts/audio-recording-$tag.png"
  click "$display" $((x + 544)) $((y + 665))
  local sound
  sound=$(temp_recording "$dir" audiotmp)
  [ -z "$sound" ] || wait_file "$sound" || fail "$tag: the sound recording did not end"
  settle 1
  shot "$display" "$artifacts/audio-review-$tag.png"
  if [ -n "$sound" ]; then
    local heard
    heard=$(gst-discoverer-1.0 "$sound" 2>&1 || true)
    grep -qi "audio" <<<"$heard" || fail "$tag: the sound recording does not play: $heard"
  else
    fail "$tag: no sound recording in the temporary folder"
  fi
  click "$display" $((x + 52 + 368 + 40)) $((y + 519 + 4 + 16))
  [ -z "$sound" ] || wait_until 10 test ! -e "$sound" ||
    fail "$tag: Delete left the sound recording behind"
  shot "$display" "$artifacts/audio-deleted-$tag.png"

  kill "$app" 2>/dev/null || true
  wait "$app" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  echo "$tag: photo $photo and video $video written; screenshots in $artifacts"
}

for lang in "${langs[@]}"; do
  run "$lang"
done
xvfb_end
