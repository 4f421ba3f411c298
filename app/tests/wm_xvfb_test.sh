#!/usr/bin/env bash
# Starts the real kamview on a virtual X server under a real window manager
# (openbox) and uses it as a person does: the settings window opened from the
# function menu, then a click on the main window, a menu after that, and a
# message box with the folder browser that follows it. The settings window,
# the menus and the boxes must belong to the main window (transient for it),
# stay above it in the manager's stacking and on the screen, and open where
# the program places them; a quick click on the main window must not leave
# it following the pointer. Screenshots are kept under
# BUILD/test-artifacts/wm.
#
# Usage: wm_xvfb_test.sh BUILD_DIR [LANG]   (default: en_US)
set -euo pipefail

# shellcheck source=app/tests/xvfb_support.sh
. "$(dirname "$0")/xvfb_support.sh"
xvfb_args "$@"
[ $# -gt 1 ] || langs=(en_US.UTF-8)
xvfb_require Xvfb openbox xdotool xwininfo xprop gst-launch-1.0 cmp

program=$build/bin/kamview
reg=$build/bin/reg
[ -x "$program" ] || { echo "FAIL: no $program"; exit 1; }
artifacts=$build/test-artifacts/wm
mkdir -p "$artifacts"
xvfb_begin wm-xvfb

# Every wait is bounded; a slower build (the sanitizers) stretches the bounds.
scale=${VELMO_TEST_TIME_SCALE:-1}
screen_w=1280
screen_h=1024

# The window manager's stacking of its clients, bottom first, in hex ids.
stacking() {
  DISPLAY=$display xprop -root _NET_CLIENT_LIST_STACKING 2>/dev/null |
    sed -n 's/.*# //p' | tr -d ',' | tr ' ' '\n' | sed '/^$/d'
}

hex() { printf '0x%x' "$1"; }

# The place of a window in the stacking (0 at the bottom), -1 when absent.
stack_index() {  # id
  local want i=0 w
  want=$(hex "$1")
  for w in $(stacking); do
    [ "$((w))" = "$((want))" ] && { echo "$i"; return; }
    i=$((i + 1))
  done
  echo -1
}

# The window a window is transient for, in decimal; empty for none.
transient_for() {  # id
  local v
  v=$(DISPLAY=$display xprop -id "$1" WM_TRANSIENT_FOR 2>/dev/null | sed -n 's/.*# //p')
  [ -n "$v" ] && echo $((v))
  return 0
}

active_window() {
  local v
  v=$(DISPLAY=$display xprop -root _NET_ACTIVE_WINDOW 2>/dev/null | sed -n 's/.*# //p')
  [ -n "$v" ] && echo $((v))
  return 0
}

# "x y w h" of a window on the screen.
place() {  # id
  local info
  info=$(DISPLAY=$display xwininfo -id "$1" 2>/dev/null) || return 0
  echo "$(sed -n 's/^ *Absolute upper-left X: *//p' <<<"$info")" \
    "$(sed -n 's/^ *Absolute upper-left Y: *//p' <<<"$info")" \
    "$(sed -n 's/^ *Width: //p' <<<"$info")" "$(sed -n 's/^ *Height: //p' <<<"$info")"
}

# The first client of the manager, other than the main window and the ones
# given, that is transient for the main window and matches the title
# (bounded wait); prints its decimal id.
find_owned() {  # title-regex seconds [not-this-id...]
  local title=$1 seconds=$2 i w
  shift 2
  for i in $(seq 1 $((seconds * 10 * scale))); do
    for w in $(stacking); do
      [ "$((w))" = "$main" ] && continue
      [[ " $* " == *" $((w)) "* ]] && continue
      [ "$(transient_for "$w")" = "$main" ] || continue
      DISPLAY=$display xprop -id "$w" WM_NAME 2>/dev/null | grep -qE "= \"$title\"$" || continue
      DISPLAY=$display xwininfo -id "$w" 2>/dev/null | grep -q 'IsViewable' || continue
      echo $((w))
      return
    done
    sleep 0.1
  done
}

# Waits (bounded) until the window is no longer viewable.
wait_unmapped() {  # id seconds
  local i
  for i in $(seq 1 $(($2 * 10 * scale))); do
    DISPLAY=$display xwininfo -id "$1" 2>/dev/null | grep -q 'IsViewable' || return 0
    sleep 0.1
  done
  return 1
}

wait_active() {  # id seconds
  local i
  for i in $(seq 1 $(($2 * 10 * scale))); do
    [ "$(active_window)" = "$1" ] && return 0
    sleep 0.1
  done
  return 1
}

# A screenshot of a still part of the screen, once it has settled: two in a
# row agree (bounded wait).
settled_shot() {  # file x y w h
  local i
  for i in $(seq 1 $((20 * scale))); do
    shot "$display" "$1.1" "$2" "$3" "$4" "$5"
    shot "$display" "$1.2" "$2" "$3" "$4" "$5"
    if [ -s "$1.1" ] && cmp -s "$1.1" "$1.2"; then
      mv "$1.1" "$1"
      return 0
    fi
  done
  return 1
}

# A quick click, as a touchpad's tap gives it: press and release at once.
tap() {  # x y
  DISPLAY=$display xdotool mousemove "$1" "$2" sleep 0.2 click 1
}

# The time of the last input the window took, as the program tells the
# window manager.
user_time() {  # id
  DISPLAY=$display xprop -id "$1" _NET_WM_USER_TIME 2>/dev/null | sed -n 's/.* = //p'
}

# A tap on the main window, waiting (bounded) until the program has seen the
# press: the manager acts on a press before it lets the program have it.
tap_main() {  # x y
  local before i
  before=$(user_time "$main")
  tap "$1" "$2"
  for i in $(seq 1 $((100 * scale))); do
    [ "$(user_time "$main")" != "$before" ] && return 0
    sleep 0.1
  done
  return 1
}

# Fails unless window a lies above window b in the manager's stacking.
expect_above() {  # what a b
  local ia ib
  ia=$(stack_index "$2")
  ib=$(stack_index "$3")
  if [ "$ia" -lt 0 ] || [ "$ib" -lt 0 ] || [ "$ia" -le "$ib" ]; then
    fail "$1 (stacking $(stacking | tr '\n' ' '); $(hex "$2") at $ia, $(hex "$3") at $ib)"
  fi
}

expect_owned() {  # what id
  [ "$(transient_for "$2")" = "$main" ] ||
    fail "$1 is not transient for the main window (WM_TRANSIENT_FOR: $(transient_for "$2"))"
}

run_lang() {
  local lang=$1 tag=${1%%.*}
  local dir="$work/$tag"
  local registry="$dir/registry" runtime="$dir/run"
  mkdir -p "$registry"
  VELMO_REGISTRY_DIR=$registry "$reg" import "$build/data/registry/VelmoWebcam.reg" >/dev/null
  # A photo folder that is not there: the folder menu's Picture row then
  # shows its message box.
  VELMO_REGISTRY_DIR=$registry "$reg" add 'HKU\.DEFAULT\Software\VelmoWebcam\SettingValue' \
    /v PicFilePath /t REG_SZ /d "$dir/no-such-folder" /f >/dev/null

  start_xvfb "${screen_w}x${screen_h}" "$dir" || return
  local i
  for i in $(seq 1 $((100 * scale))); do
    DISPLAY=$display xprop -root >/dev/null 2>&1 && break
    sleep 0.1
  done
  # The manager with its shipped configuration (HOME holds none of ours).
  HOME=$dir DISPLAY=$display openbox --sm-disable >"$dir/openbox.log" 2>&1 &
  pids+=($!)
  for i in $(seq 1 $((100 * scale))); do
    DISPLAY=$display xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
  done
  DISPLAY=$display xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' ||
    { fail "$tag: openbox did not start"; cat "$dir/openbox.log"; return; }

  display_env "$display" "$runtime"
  "${on_display[@]}" VELMO_REGISTRY_DIR="$registry" VELMO_SIMCAM=3f1c:c5a1 \
    HOME="$dir" LANG="$lang" LC_ALL="$lang" "$program" >"$dir/kamview.log" 2>&1 &
  pids+=($!)

  local mx my
  read -r main mx my < <(find_sized "$display" 752x733 $((60 * scale)); echo)
  if [ -z "$main" ]; then
    fail "$tag: the main window did not appear"
    cat "$dir/kamview.log"
    return
  fi
  # Centred, a little above the middle, under the manager too.
  [ "$mx $my" = "$(((screen_w - 752) / 2)) $(((screen_h - 763) / 2))" ] ||
    fail "$tag: the main window opened at $mx,$my"

  # The camera runs once the preview moves.
  local moving=""
  for i in $(seq 1 $((60 * scale))); do
    shot "$display" "$dir/p1.png" $((mx + 52)) $((my + 80)) 640 480
    sleep 0.2
    shot "$display" "$dir/p2.png" $((mx + 52)) $((my + 80)) 640 480
    if [ -s "$dir/p1.png" ] && ! cmp -s "$dir/p1.png" "$dir/p2.png"; then moving=1; break; fi
  done
  [ -n "$moving" ] || fail_now "$tag: the preview does not move"

  # The function menu under its button, owned by the main window.
  tap $((mx + 542 + 26)) $((my + 22))
  local menu
  menu=$(find_owned 'Velmo Webcam' 10)
  [ -n "$menu" ] || fail_now "$tag: the function menu did not open"
  local ux uy uh
  read -r ux uy _ uh < <(place "$menu")
  [ "$ux,$uy" = "$((mx + 542)),$((my + 44))" ] || fail "$tag: the function menu opened at $ux,$uy"
  expect_above "$tag: the function menu is not above the main window" "$menu" "$main"
  # Its Settings row: the third of four 17-pixel rows in the middle.
  tap $((ux + 30)) $((uy + (uh - 68) / 2 + 2 * 17 + 8))

  local settings
  read -r settings _ < <(find_sized "$display" 297x514 $((10 * scale)); echo)
  [ -n "$settings" ] || fail_now "$tag: the settings window did not open from the function menu"
  expect_owned "$tag: the settings window" "$settings"
  local sx sy
  read -r sx sy _ < <(place "$settings")
  # At the desktop's centre (the first showing).
  [ "$sx,$sy" = "$(((screen_w - 297) / 2)),$(((screen_h - 514) / 2))" ] ||
    fail "$tag: the settings window opened at $sx,$sy"
  expect_above "$tag: the settings window is not above the main window" "$settings" "$main"
  # The lower part of its Options page: nothing there changes by itself, and
  # the moving preview lies behind it.
  settled_shot "$dir/settings-before.png" $((sx + 20)) $((sy + 300)) 260 140 ||
    fail "$tag: the settings window's page does not settle"

  # A click on the main window (beside the preview, off the buttons): the
  # main window takes the activation, the settings window stays above it
  # and is still seen over the moving preview.
  tap_main $((mx + 20)) $((my + 300)) || fail "$tag: the click did not reach the main window"
  wait_active "$main" 10 || fail "$tag: the main window did not take the activation"
  expect_above "$tag: the settings window fell behind the main window" "$settings" "$main"
  shot "$display" "$dir/settings-after.png" $((sx + 20)) $((sy + 300)) 260 140
  cmp -s "$dir/settings-before.png" "$dir/settings-after.png" ||
    fail "$tag: the settings window is not seen on top after the click on the main window"
  shot "$display" "$artifacts/settings-over-main-$tag.png"

  # The first menu click after that opens the menu, and the menu has the
  # keyboard: a window manager still moving the main window after the quick
  # click would swallow the click or the Escape key.
  tap $((mx + 542 + 26)) $((my + 22))
  menu=$(find_owned 'Velmo Webcam' 10 "$settings")
  if [ -z "$menu" ]; then
    fail "$tag: the function menu did not open after the click on the main window"
  else
    expect_above "$tag: the function menu is not above the settings window" "$menu" "$settings"
    shot "$display" "$artifacts/menu-over-settings-$tag.png"
    DISPLAY=$display xdotool key Escape
    wait_unmapped "$menu" 10 || fail "$tag: Escape did not reach the function menu"
  fi
  local px py
  read -r px py _ < <(place "$main")
  [ "$px,$py" = "$mx,$my" ] || fail "$tag: the main window moved to $px,$py without a drag"

  # The settings window's Cancel (the third bottom button) closes it.
  tap $((sx + 184)) $((sy + 456 + 15))
  for i in $(seq 1 $((50 * scale))); do
    [ -z "$(find_sized "$display" 297x514 0)" ] && break
    sleep 0.1
  done
  [ -z "$(find_sized "$display" 297x514 0)" ] || fail "$tag: Cancel left the settings window open"

  # The folder menu's Picture row on the missing folder: message 8 belongs
  # to the main window, opens over it and stays above it.
  tap $((mx + 483 + 29)) $((my + 22))
  menu=$(find_owned 'Velmo Webcam' 10)
  [ -n "$menu" ] || fail_now "$tag: the folder menu did not open"
  read -r ux uy _ uh < <(place "$menu")
  tap $((ux + 30)) $((uy + (uh - 51) / 2 + 8))
  local box
  # (The menu stays up while its click runs the box.)
  box=$(find_owned '.+' 10 "$menu")
  [ -n "$box" ] || fail_now "$tag: message 8 did not appear for the missing folder"
  local bx by bw bh
  read -r bx by bw bh < <(place "$box")
  if [ "$bx" -lt "$mx" ] || [ $((bx + bw)) -gt $((mx + 752)) ] ||
    [ "$by" -lt "$my" ] || [ $((by + bh)) -gt $((my + 733)) ]; then
    fail "$tag: the message box opened at $bx,$by ${bw}x$bh, not over the main window"
  fi
  tap_main $((mx + 20)) $((my + 300)) || fail "$tag: the click did not reach the main window"
  expect_above "$tag: the message box fell behind the main window" "$box" "$main"
  shot "$display" "$artifacts/message-$tag.png"
  DISPLAY=$display xdotool windowactivate --sync "$box" key Return 2>/dev/null || true

  # Then the folder browser, with the settings window hidden: it belongs to
  # the main window as well.
  local browser
  browser=$(find_owned '.+' 10 "$box" "$menu")
  if [ -z "$browser" ]; then
    fail "$tag: the folder browser did not follow message 8"
  else
    expect_above "$tag: the folder browser is not above the main window" "$browser" "$main"
    shot "$display" "$artifacts/folder-browser-$tag.png"
    DISPLAY=$display xdotool windowactivate --sync "$browser" key Escape 2>/dev/null || true
  fi
  [ "$failures" -gt 0 ] ||
    echo "$tag: settings, menus, message box and folder browser owned by the main window and above it"
}

for lang in "${langs[@]}"; do
  run_lang "$lang"
done

xvfb_end
