#!/usr/bin/env bash
# Starts the real kamview on a virtual X display and uses its three popup
# menus as a person does: clicks the size button and a size, the folder
# button and the photo row, the menu button and Help. The results are read
# from what the program leaves behind: the stored size in the settings
# hive, and a log of what the desktop shell was asked to open (an xdg-open
# of the test's own, first on PATH, writes it).
#
# Usage: MenusEndToEnd.sh BUILD_DIR REGISTRY_DIR WORK_DIR
# The settings tree must already be in REGISTRY_DIR for the current user.
set -uo pipefail
build=$1
registry=$2
work=$3
bin=$build/bin
# shellcheck source=app/tests/xvfb_support.sh
. "$(dirname "$0")/xvfb_support.sh"
xvfb_require Xvfb xdotool xwininfo
# Every step needs the one before: the first failure ends the test.
xvfb_begin --in "$work"

mkdir -p "$work/path"
log=$work/shell.log
: >"$log"
cat >"$work/path/xdg-open" <<SCRIPT
#!/bin/sh
printf '%s|%s\n' "\$*" "\$(pwd)" >>"$log"
SCRIPT
chmod +x "$work/path/xdg-open"

start_xvfb 1280x1024 "$work" || xvfb_end
export DISPLAY=$display

cd "$bin" || fail_now "no $bin"
display_env "$display" "$work/runtime"
"${on_display[@]}" VELMO_REGISTRY_DIR="$registry" VELMO_SIMCAM=3f1c:c5a1 \
  LANG=en_US.UTF-8 LC_ALL= PATH="$work/path:$PATH" ./kamview >"$work/kamview.log" 2>&1 &
kamview=$!
pids+=("$kamview")

# The main window: the visible window with the program's title and the
# main window's size.
read -r main left top < <(find_sized "$display" 752x733 60; echo)
[ -n "$main" ] || fail_now "no main window; kamview said: $(cat "$work/kamview.log")"
echo "main window $main at $left,$top"

click() {  # x y, relative to the main window
  xdotool mousemove --sync $((left + $1)) $((top + $2)) click 1
  sleep 0.5
}
# Clicks a menu button until its popup of the given size is on screen (the
# size button opens nothing while a camera start is settling).
open_menu() {  # x y WxH
  local i w
  for i in $(seq 40); do
    click "$1" "$2"
    for w in $(xdotool search --onlyvisible --name '^Velmo Webcam$' 2>/dev/null); do
      xdotool getwindowgeometry "$w" 2>/dev/null | grep -q "Geometry: $3\$" && return 0
    done
    sleep 0.5
  done
  fail_now "the popup $3 did not open from $1,$2"
}
# Waits (bounded) for the shell log to name a text: the program may still be
# busy with a camera restart when the click arrives.
logged() {
  local i
  for i in $(seq 100); do
    grep -qF "$1" "$log" && return 0
    sleep 0.1
  done
  return 1
}
stored_size() {
  VELMO_REGISTRY_DIR="$registry" "$bin/reg" query 'HKCU\Software\VelmoWebcam\SettingValue' /v SizeIndex |
    awk '/SizeIndex/ { print $3 }'
}

[ "$(stored_size)" = 0x4 ] || fail_now "the stored size is $(stored_size) before any choice"

# Size button (595,0 87x44), then the row "320x240": the menu opens under the
# button at top 44, rows of 17 from 5 down.
open_menu 638 22 79x146
click $((595 + 40)) $((44 + 5 + 17 * 2 + 8))
for _ in $(seq 60); do
  [ "$(stored_size)" = 0x2 ] && break
  sleep 0.1
done
[ "$(stored_size)" = 0x2 ] || fail_now "choosing 320x240 stored $(stored_size)"
echo "size chosen and stored"

# Folder button (483,0 58x44), then the row "Picture".
photos=$(VELMO_REGISTRY_DIR="$registry" "$bin/reg" query 'HKCU\Software\VelmoWebcam\SettingValue' /v PicFilePath |
  sed -n 's/.*REG_SZ *//p')
open_menu 512 22 79x63
click $((483 + 40)) $((44 + 6 + 8))
logged "$photos|" || fail_now "the photo folder $photos was not opened: $(cat "$log")"
echo "photo folder opened"

# Menu button (542,0 52x44), then the row "Help".
open_menu 568 22 79x81
click $((542 + 40)) $((44 + 6 + 17 * 3 + 8))
logged "/MUI/1033/help.chm" || fail_now "the help file was not opened: $(cat "$log")"
echo "help opened"
kill -0 "$kamview" 2>/dev/null || fail_now "kamview ended during the test: $(cat "$work/kamview.log")"
echo "all menu choices done"
xvfb_end
