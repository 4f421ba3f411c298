#!/usr/bin/env bash
# Starts the real kamview on a virtual X server, once per screen size, finds
# its window by its title and checks its size, its shape, a moving preview, a
# second instance that leaves the first alone and the close button's exit
# code. Screenshots of every run are kept under BUILD/test-artifacts/kamview.
#
# Usage: kamview_xvfb_test.sh BUILD_DIR [LANG...]   (default: en_US de_DE zh_CN)
set -euo pipefail

# shellcheck source=app/tests/xvfb_support.sh
. "$(dirname "$0")/xvfb_support.sh"
xvfb_args "$@"
xvfb_require Xvfb xdotool xwininfo gst-launch-1.0 cmp

program=$build/bin/kamview
[ -x "$program" ] || { echo "FAIL: no $program"; exit 1; }
artifacts=$build/test-artifacts/kamview
mkdir -p "$artifacts"
xvfb_begin kamview-xvfb

run_layout() {  # screen-size expected-size shape-extents layout-name lang
  local screen=$1 expected=$2 shape=$3 layout=$4 lang=$5
  local tag="$layout-${lang%%.*}"
  local registry="$work/$tag/registry"
  mkdir -p "$registry"
  local runtime="$work/$tag/run"
  # The default user's tree, as the installer seeds it; kamview copies it to
  # the current user at its first start.
  VELMO_REGISTRY_DIR=$registry "$build/bin/reg" import "$build/data/registry/VelmoWebcam.reg" >/dev/null

  local display xvfb
  start_xvfb "$screen" "$work/$tag" || return

  display_env "$display" "$runtime"
  "${on_display[@]}" VELMO_REGISTRY_DIR="$registry" VELMO_SIMCAM=3f1c:c5a1 HOME="$work/$tag" \
    LANG="$lang" LC_ALL="$lang" "$program" >"$work/$tag/kamview.log" 2>&1 &
  local first=$!
  pids+=("$first")

  local window
  window=$(find_window "$display" '^Velmo Webcam$')
  if [ -z "$window" ]; then
    fail "$tag: no window titled \"Velmo Webcam\" appeared"
    cat "$work/$tag/kamview.log"
    return
  fi
  local info size x y
  info=$(DISPLAY=$display xwininfo -id "$window" -shape)
  size=$(sed -n 's/^ *Width: //p' <<<"$info")x$(sed -n 's/^ *Height: //p' <<<"$info")
  x=$(sed -n 's/^ *Absolute upper-left X: *//p' <<<"$info")
  y=$(sed -n 's/^ *Absolute upper-left Y: *//p' <<<"$info")
  [ "$size" = "$expected" ] || fail "$tag: window is $size, expected $expected"
  # The polygon region: rounded corners, 744 wide in the normal layout.
  grep -q "Window shape extents: *$shape+0+0" <<<"$info" ||
    fail "$tag: the window's shape is not the $shape polygon: $(grep -i shape <<<"$info")"

  # The preview panel: 52,80 640x480, or 39,62 500x375 in the small layout.
  local px py pw ph
  if [ "$layout" = small ]; then px=39 py=62 pw=500 ph=375; else px=52 py=80 pw=640 ph=480; fi
  # Once the camera streams, the panel's picture changes from each look to
  # a later one (the simulated scene moves); twice, since a picture that
  # changed once (from black to the first frame) may stand still after it.
  wait_until 30 camera_streaming "$runtime" "$first" || fail "$tag: the camera did not start"
  local last=$work/$tag/preview1.png next=$work/$tag/preview2.png
  shot "$display" "$last" $((x + px)) $((y + py)) "$pw" "$ph"
  preview_moved() {
    shot "$display" "$next" $((x + px)) $((y + py)) "$pw" "$ph"
    [ -s "$last" ] && [ -s "$next" ] && ! cmp -s "$last" "$next" && mv "$next" "$last"
  }
  { wait_until 10 preview_moved && wait_until 10 preview_moved; } ||
    fail "$tag: the preview does not move"
  shot "$display" "$artifacts/kamview-$tag.png"

  # A second instance shows nothing, ends with 0 and leaves the first alone.
  local second=0
  "${on_display[@]}" VELMO_REGISTRY_DIR="$registry" VELMO_SIMCAM=3f1c:c5a1 \
    timeout 20 "$program" >/dev/null 2>&1 || second=$?
  [ "$second" -eq 0 ] || fail "$tag: the second instance ended with $second"
  local count
  count=$(DISPLAY=$display xdotool search --onlyvisible --name '^Velmo Webcam$' 2>/dev/null | wc -l)
  [ "$count" -eq 1 ] || fail "$tag: $count windows after the second start"
  kill -0 "$first" 2>/dev/null || fail "$tag: the first instance ended after the second start"

  # The close button (its middle): the press ends the program with 0.
  local cx
  if [ "$layout" = small ]; then cx=548; else cx=718; fi
  DISPLAY=$display xdotool mousemove $((x + cx + 9)) $((y + 13 + 10)) mousedown 1
  local code=0 i
  for i in $(seq 1 100); do
    kill -0 "$first" 2>/dev/null || break
    sleep 0.1
  done
  DISPLAY=$display xdotool mouseup 1 >/dev/null 2>&1 || true
  if kill -0 "$first" 2>/dev/null; then
    fail "$tag: the close press did not end the program"
  else
    wait "$first" || code=$?
    [ "$code" -eq 0 ] || fail "$tag: kamview ended with $code"
  fi
  kill "$xvfb" 2>/dev/null || true
  echo "$tag: window $size shaped, preview moving, screenshot $artifacts/kamview-$tag.png"
}

for lang in "${langs[@]}"; do
  run_layout 1280x1024 752x733 744x733 normal "$lang"
  run_layout 1024x600 576x570 576x570 small "$lang"
done

xvfb_end
