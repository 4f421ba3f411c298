#!/usr/bin/env bash
# Renews the screenshots of the help pages: stages the build, runs the real
# Kamview on a virtual X display once per language (English, German,
# Chinese) with the simulated camera, opens its windows and menus with the
# mouse as a person does, and grabs each state into <language id>/img/ beside
# the pages. Run it after the windows changed:
#
#   data/help/make-screenshots.sh [BUILD_DIR] [--small OUT_DIR]
#
# --small runs the small-screen layout (a 1024x600 display) and writes the
# menu pictures into OUT_DIR instead, for looking at that layout.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build=$top/build
small_out=""
while [ $# -gt 0 ]; do
  case $1 in
    --small) small_out=$2; shift 2 ;;
    *) build=$1; shift ;;
  esac
done
for tool in Xvfb xdotool gst-launch-1.0; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done

work=$(mktemp -d)
xvfb=""
kamview=""
cleanup() {
  [ -n "$kamview" ] && kill "$kamview" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

stage=$work/stage
# The further installer steps (driver keys, viewer) are not needed here.
mkdir -p "$work/no-steps"
VELMO_INSTALLER_STEPS=$work/no-steps "$top/installer/stage.sh" "$build" "$stage" >/dev/null

if [ -n "$small_out" ]; then screen=1024x600; else screen=1280x1024; fi
screen_w=${screen%x*}
screen_h=${screen#*x}
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(head -n1 "$work/display")

# grab X Y W H FILE: one frame of the screen's rectangle as PNG.
grab() {
  gst-launch-1.0 -q ximagesrc display-name="$DISPLAY" use-damage=false show-pointer=false \
    startx="$1" starty="$2" endx=$(($1 + $3 - 1)) endy=$(($2 + $4 - 1)) num-buffers=1 \
    ! videoconvert ! pngenc ! filesink location="$5"
}

# start LANG ID: a fresh settings tree for the language and the program.
start() {
  local lang=$1 id=$2 reg=$work/reg-$id
  rm -rf "$reg"
  mkdir -p "$reg"
  cp "$stage/registry/HKU_DEFAULT.db" "$reg/"
  local r="VELMO_REGISTRY_DIR=$reg"
  env "$r" "$stage/reg" copy 'HKU\.DEFAULT\Software\VelmoWebcam' 'HKCU\Software\VelmoWebcam' /s /f >/dev/null
  local pictures=Pictures videos=Videos music=Music
  case $id in
    1031) pictures=Bilder videos=Videos music=Musik ;;
    2052) pictures=图片 videos=视频 music=音乐 ;;
  esac
  for pair in "PicFilePath=/home/user/$pictures" "VideoFilePath=/home/user/$videos" "AudioFilePath=/home/user/$music"; do
    env "$r" "$stage/reg" add 'HKCU\Software\VelmoWebcam\SettingValue' /v "${pair%%=*}" /t REG_SZ /d "${pair#*=}" /f >/dev/null
  done
  mkdir -p -m 0700 "$work/runtime"
  (cd "$stage" && exec env "$r" XDG_RUNTIME_DIR="$work/runtime" VELMO_SIMCAM=3f1c:c5a1 LANG="$lang" LC_ALL= LANGUAGE= QT_QPA_PLATFORM=xcb ./kamview >"$work/kamview-$id.log" 2>&1) &
  kamview=$!
  main=""
  for _ in $(seq 200); do
    for w in $(xdotool search --onlyvisible --name '^Velmo Webcam$' 2>/dev/null); do
      geometry=$(xdotool getwindowgeometry "$w" 2>/dev/null)
      if grep -qE 'Geometry: (752x733|576x570)' <<<"$geometry"; then main=$w; break 2; fi
    done
    sleep 0.1
  done
  [ -n "$main" ] || { echo "no main window for $lang: $(cat "$work/kamview-$id.log")" >&2; exit 1; }
  eval "$(xdotool getwindowgeometry --shell "$main")"
  left=$X top=$Y width=$WIDTH height=$HEIGHT
  # The camera start and the reload after it.
  sleep 4
}
stop() {
  kill "$kamview" 2>/dev/null || true
  wait "$kamview" 2>/dev/null || true
  kamview=""
}
click() {  # x y relative to the main window
  xdotool mousemove --sync $((left + $1)) $((top + $2)) click 1
  sleep 0.8
}
away() {  # a click on an empty spot of the main window closes a menu
  click 200 20
}

for entry in "en_US.UTF-8 1033" "de_DE.UTF-8 1031" "zh_CN.UTF-8 2052"; do
  read -r lang id <<<"$entry"
  if [ -n "$small_out" ]; then
    out=$small_out/$id
    folder=313 menu=372 res=425
  else
    out=$here/$id/img
    folder=483 menu=542 res=595
  fi
  mkdir -p "$out"
  start "$lang" "$id"
  area_left=$((left + width - 352)); [ -n "$small_out" ] && area_left=$((left + 260))
  grab "$left" "$top" "$width" "$height" "$out/main.png"
  click $((folder + 29)) 22
  grab "$area_left" "$top" 352 240 "$out/menu-folder.png"
  away
  click $((res + 43)) 22
  grab "$area_left" "$top" 352 240 "$out/menu-resolution.png"
  away
  click $((menu + 26)) 22
  grab "$area_left" "$top" 352 240 "$out/menu-function.png"
  if [ -n "$small_out" ]; then
    away
    stop
    continue
  fi
  # About, from the function menu that is open.
  click $((menu + 40)) $((44 + 6 + 8))
  grab "$left" "$top" "$width" "$height" "$out/about.png"
  click 300 300
  # The settings window, at the middle of the screen, and its pages.
  click $((menu + 26)) 22
  click $((menu + 40)) $((44 + 6 + 17 * 2 + 8))
  # The settings window: wherever the desktop put it.
  sx=$(((screen_w - 297) / 2)) sy=$(((screen_h - 514) / 2))
  for w in $(xdotool search --onlyvisible --name '^Velmo Webcam$' 2>/dev/null); do
    if xdotool getwindowgeometry "$w" 2>/dev/null | grep -q 'Geometry: 297x514'; then
      eval "$(xdotool getwindowgeometry --shell "$w")"
      sx=$X sy=$Y
    fi
  done
  shot_settings() {  # x y of a button in the window, then the picture
    xdotool mousemove --sync $((sx + $1)) $((sy + $2)) click 1
    sleep 0.8
    grab "$sx" "$sy" 297 514 "$3"
  }
  shot_settings 58 75 "$out/settings-options.png"
  shot_settings 150 75 "$out/settings-profiles.png"
  shot_settings 242 75 "$out/settings-photo.png"
  shot_settings $((14 + 136)) $((95 + 23)) "$out/settings-video.png"
  shot_settings $((14 + 224)) $((95 + 23)) "$out/settings-audio.png"
  xdotool mousemove --sync $((sx + 275)) $((sy + 22)) click 1
  sleep 0.5
  # A photo waiting for review.
  click 198 665
  sleep 1
  grab "$left" "$top" "$width" "$height" "$out/photo-review.png"
  stop
  # A video recording, and its review.
  start "$lang" "$id"
  click 371 665
  sleep 6
  grab "$left" "$top" "$width" "$height" "$out/video-recording.png"
  click 371 665
  sleep 2
  grab "$left" "$top" "$width" "$height" "$out/video-review.png"
  stop
  # A sound recording.
  start "$lang" "$id"
  click 544 665
  sleep 4
  grab "$left" "$top" "$width" "$height" "$out/sound-recording.png"
  stop
done
echo "screenshots written"
