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
fail() {
  echo "FAIL: $*"
  exit 1
}
for tool in Xvfb xdotool; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is missing (scripts/install-deps.sh installs it)"
    exit 77
  fi
done

mkdir -p "$work/path"
log=$work/shell.log
: >"$log"
cat >"$work/path/xdg-open" <<SCRIPT
#!/bin/sh
printf '%s|%s\n' "\$*" "\$(pwd)" >>"$log"
SCRIPT
chmod +x "$work/path/xdg-open"

# A display of its own: Xvfb picks a free number and tells it.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
exec 3>&-
kamview=""
cleanup() {
  [ -n "$kamview" ] && kill "$kamview" 2>/dev/null
  kill "$xvfb" 2>/dev/null
  wait 2>/dev/null
}
trap cleanup EXIT
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=:$(head -n1 "$work/display")

# A runtime folder of its own keeps the single-instance lock apart from any
# other Kamview running for this user.
mkdir -p -m 0700 "$work/runtime"
cd "$bin" || fail "no $bin"
env VELMO_REGISTRY_DIR="$registry" VELMO_SIMCAM=3f1c:c5a1 LANG=en_US.UTF-8 LC_ALL= \
  XDG_RUNTIME_DIR="$work/runtime" PATH="$work/path:$PATH" QT_QPA_PLATFORM=xcb \
  ./kamview >"$work/kamview.log" 2>&1 &
kamview=$!

# The main window: the visible window with the program's title and the
# main window's size.
main=""
for _ in $(seq 200); do
  for w in $(xdotool search --onlyvisible --name '^Velmo Webcam$' 2>/dev/null); do
    if xdotool getwindowgeometry "$w" 2>/dev/null | grep -q 'Geometry: 752x733'; then
      main=$w
      break 2
    fi
  done
  kill -0 "$kamview" 2>/dev/null || fail "kamview ended: $(cat "$work/kamview.log")"
  sleep 0.1
done
[ -n "$main" ] || fail "no main window; kamview said: $(cat "$work/kamview.log")"
eval "$(xdotool getwindowgeometry --shell "$main")"
left=$X
top=$Y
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
  fail "the popup $3 did not open from $1,$2"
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

[ "$(stored_size)" = 0x4 ] || fail "the stored size is $(stored_size) before any choice"

# Size button (595,0 87x44), then the row "320x240": the menu opens under the
# button at top 44, rows of 17 from 5 down.
open_menu 638 22 79x146
click $((595 + 40)) $((44 + 5 + 17 * 2 + 8))
for _ in $(seq 60); do
  [ "$(stored_size)" = 0x2 ] && break
  sleep 0.1
done
[ "$(stored_size)" = 0x2 ] || fail "choosing 320x240 stored $(stored_size)"
echo "size chosen and stored"

# Folder button (483,0 58x44), then the row "Picture".
photos=$(VELMO_REGISTRY_DIR="$registry" "$bin/reg" query 'HKCU\Software\VelmoWebcam\SettingValue' /v PicFilePath |
  sed -n 's/.*REG_SZ *//p')
open_menu 512 22 79x63
click $((483 + 40)) $((44 + 6 + 8))
logged "$photos|" || fail "the photo folder $photos was not opened: $(cat "$log")"
echo "photo folder opened"

# Menu button (542,0 52x44), then the row "Help".
open_menu 568 22 79x81
click $((542 + 40)) $((44 + 6 + 17 * 3 + 8))
logged "/MUI/1033/help.chm" || fail "the help file was not opened: $(cat "$log")"
echo "help opened"
kill -0 "$kamview" 2>/dev/null || fail "kamview ended during the test: $(cat "$work/kamview.log")"
echo "all menu choices done"
