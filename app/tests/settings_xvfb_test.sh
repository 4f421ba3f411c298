#!/usr/bin/env bash
# Starts the real kamview on a virtual X server and uses its settings window
# as a person does: the menu button, the function menu's Settings row, the
# Mirror box on the Options page, the video Date Stamp box on the Output
# page, then OK; the store must hold both choices afterwards, and the window
# must be gone. Screenshots of the settings window are kept under
# BUILD/test-artifacts/settings.
#
# Usage: settings_xvfb_test.sh BUILD_DIR [LANG...]   (default: en_US de_DE zh_CN)
set -euo pipefail

# shellcheck source=app/tests/xvfb_support.sh
. "$(dirname "$0")/xvfb_support.sh"
xvfb_args "$@"
xvfb_require Xvfb xdotool xwininfo gst-launch-1.0

program=$build/bin/kamview
reg=$build/bin/reg
[ -x "$program" ] || { echo "FAIL: no $program"; exit 1; }
artifacts=$build/test-artifacts/settings
mkdir -p "$artifacts"
xvfb_begin settings-xvfb

# A visible window titled "Velmo Webcam" of that width (the function menu
# grows with its language); prints "id x y h".
find_width() {  # display width seconds not-this-id
  local i id info
  for i in $(seq 1 $(($3 * 10))); do
    for id in $(DISPLAY=$1 xdotool search --onlyvisible --name '^Velmo Webcam$' 2>/dev/null || true); do
      [ "$id" = "$4" ] && continue
      info=$(DISPLAY=$1 xwininfo -id "$id" 2>/dev/null) || continue
      local w h
      w=$(sed -n 's/^ *Width: //p' <<<"$info")
      h=$(sed -n 's/^ *Height: //p' <<<"$info")
      if [ "$w" -ge "$2" ] && [ "$w" -lt 200 ] && [ "$h" -lt 200 ]; then
        echo "$id $(sed -n 's/^ *Absolute upper-left X: *//p' <<<"$info") $(sed -n 's/^ *Absolute upper-left Y: *//p' <<<"$info") $h"
        return
      fi
    done
    sleep 0.1
  done
}

click() {  # display x y
  DISPLAY=$1 xdotool mousemove "$2" "$3" sleep 0.1 click 1
}

stored() {  # registry key value
  VELMO_REGISTRY_DIR=$1 "$reg" query "HKCU\\Software\\VelmoWebcam\\$2" /v "$3" 2>/dev/null |
    awk -v name="$3" '$1 == name { print $3 }'
}

run_lang() {
  local lang=$1 tag=${1%%.*}
  local registry="$work/$tag/registry"
  mkdir -p "$registry"
  local runtime="$work/$tag/run"
  VELMO_REGISTRY_DIR=$registry "$reg" import "$build/data/registry/VelmoWebcam.reg" >/dev/null

  local display xvfb
  start_xvfb 1280x1024 "$work/$tag" || return

  display_env "$display" "$runtime"
  "${on_display[@]}" VELMO_REGISTRY_DIR="$registry" VELMO_SIMCAM=3f1c:c5a1 \
    HOME="$work/$tag" LANG="$lang" LC_ALL="$lang" "$program" >"$work/$tag/kamview.log" 2>&1 &
  local program_pid=$!
  pids+=($program_pid)

  local main mx my
  read -r main mx my < <(find_sized "$display" 752x733 60; echo)
  if [ -z "$main" ]; then
    fail "$tag: the main window did not appear"
    cat "$work/$tag/kamview.log"
    kill "$xvfb" 2>/dev/null || true
    return
  fi
  # Let the first camera start and its delayed reload of the settings pass.
  wait_camera_start "$runtime" "$program_pid" "$tag" || return

  # The menu button (542,0 52x44), then the function menu's third row.
  click "$display" $((mx + 542 + 26)) $((my + 22))
  local menu ux uy uh
  read -r menu ux uy uh < <(find_width "$display" 79 10 "$main"; echo)
  if [ -z "$menu" ]; then
    fail "$tag: the function menu did not open"
    kill "$program_pid" "$xvfb" 2>/dev/null || true
    return
  fi
  click "$display" $((ux + 30)) $((uy + uh * 5 / 8))

  local settings sx sy
  read -r settings sx sy < <(find_sized "$display" 297x514 10; echo)
  if [ -z "$settings" ]; then
    fail "$tag: the settings window did not open from the function menu"
    kill "$program_pid" "$xvfb" 2>/dev/null || true
    return
  fi
  sleep 0.5
  shot "$display" "$artifacts/xvfb-options-$tag.png" "$sx" "$sy" 297 514

  local mirror_before showdate_before
  mirror_before=$(stored "$registry" PropertyValue Mirror)
  showdate_before=$(stored "$registry" SettingValue ShowDate)
  # Options page: the Mirror box (page at 14,95; the box at 16,12 of it).
  click "$display" $((sx + 14 + 16 + 8)) $((sy + 95 + 12 + 11))
  # Output page, Video sub-page, its Date Stamp box (46 below the page top,
  # then 138 down).
  click "$display" $((sx + 198 + 44)) $((sy + 60 + 15))
  click "$display" $((sx + 14 + 94 + 42)) $((sy + 95 + 8 + 15))
  sleep 0.3
  shot "$display" "$artifacts/xvfb-video-$tag.png" "$sx" "$sy" 297 514
  click "$display" $((sx + 14 + 16 + 8)) $((sy + 95 + 46 + 138 + 11))
  sleep 0.3
  shot "$display" "$artifacts/xvfb-video-changed-$tag.png" "$sx" "$sy" 297 514
  # OK: the last bottom button ends at 286.
  click "$display" $((sx + 278)) $((sy + 456 + 15))

  local gone="" i
  for i in $(seq 1 50); do
    if [ -z "$(find_sized "$display" 297x514 0)" ]; then gone=1; break; fi
    sleep 0.1
  done
  [ -n "$gone" ] || fail "$tag: OK left the settings window open"

  local mirror showdate
  mirror=$(stored "$registry" PropertyValue Mirror)
  showdate=$(stored "$registry" SettingValue ShowDate)
  [ "$mirror_before" = "0x0" ] || fail "$tag: Mirror was $mirror_before before the change"
  [ "$mirror" = "0x1" ] || fail "$tag: Mirror is $mirror after OK, expected 0x1"
  [ "$showdate" != "$showdate_before" ] || fail "$tag: ShowDate stayed $showdate after OK"
  kill "$program_pid" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  echo "$tag: settings opened from the function menu; Mirror $mirror_before -> $mirror, ShowDate $showdate_before -> $showdate"
}

for lang in "${langs[@]}"; do
  run_lang "$lang"
done

xvfb_end
