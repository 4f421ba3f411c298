#!/usr/bin/env bash
# Takes the screenshots that the AppStream metainfo shows, from the real
# program: kamview from the build, on a virtual X server, with the simulated
# camera and a fresh copy of the default settings, in English, German and
# Chinese. The main window is taken once its preview runs; the settings window
# after a click on the menu button and on the menu's Settings row, as a person
# opens it.
#
# Usage: scripts/screenshots.sh [BUILD_DIR]      (default: build)
# Writes BUILD_DIR/share/screenshots/main-window.png and settings-window.png
# (English), and the same names with -de and -zh_CN before ".png": the names
# the metainfo's screenshot addresses end in (it shows the main window in
# English only: no text on it changes with the language; the other two are
# for looking at). Exit code 0 when every one was taken, 1 otherwise (the
# reasons on standard error).
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-${VELMO_BUILD:-$top/build}}" && pwd)
out=$build/share/screenshots
program=$build/bin/kamview
for tool in Xvfb xdotool xwininfo gst-launch-1.0; do
  command -v "$tool" >/dev/null || { echo "screenshots: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done
[ -x "$program" ] || { echo "screenshots: no $program (build first)" >&2; exit 1; }
mkdir -p "$out"

work=$(mktemp -d /tmp/velmo-screenshots-XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
unset WAYLAND_DISPLAY QT_QPA_PLATFORM

# The visible windows called "Velmo Webcam" (the main window, its menus and
# the settings window carry the same title).
windows() { xdotool search --onlyvisible --name '^Velmo Webcam$' 2>/dev/null || true; }
geometry() {  # window id: prints X Y W H
  local info
  info=$(xwininfo -id "$1")
  echo "$(sed -n 's/^ *Absolute upper-left X: *//p' <<<"$info")" \
    "$(sed -n 's/^ *Absolute upper-left Y: *//p' <<<"$info")" \
    "$(sed -n 's/^ *Width: *//p' <<<"$info")" "$(sed -n 's/^ *Height: *//p' <<<"$info")"
}
shot() {  # file X Y W H
  # The pointer goes to the screen's far corner, out of the picture.
  xdotool mousemove 1279 1023
  sleep 0.2
  gst-launch-1.0 -q ximagesrc display-name="$DISPLAY" use-damage=false num-buffers=1 \
    startx="$2" starty="$3" endx=$(($2 + $4 - 1)) endy=$(($3 + $5 - 1)) \
    ! videoconvert ! pngenc ! filesink location="$1" >/dev/null 2>&1
}
# A visible window besides the main one, by size: small (a menu) or large
# (the settings window); prints "id X Y W H" (bounded wait).
other() {  # main-id small|large
  local id gx gy gw gh i
  for i in $(seq 1 50); do
    for id in $(windows); do
      [ "$id" = "$1" ] && continue
      read -r gx gy gw gh < <(geometry "$id")
      if { [ "$2" = small ] && [ "$gh" -lt 200 ]; } || { [ "$2" = large ] && [ "$gh" -ge 200 ]; }; then
        echo "$id $gx $gy $gw $gh"
        return
      fi
    done
    sleep 0.1
  done
}

take() {  # locale, file-name suffix
  local lang=$1 suffix=$2 dir=$work/$1
  mkdir -p "$dir/registry" "$dir/home" "$dir/run"
  chmod 0700 "$dir/run"
  VELMO_REGISTRY_DIR=$dir/registry "$build/bin/reg" import "$build/data/registry/VelmoWebcam.reg" >/dev/null
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/display" >/dev/null 2>&1 &
  pids+=($!)
  local xvfb=$! n=""
  for _ in $(seq 1 100); do
    n=$(cat "$dir/display" 2>/dev/null || true)
    [ -n "$n" ] && break
    sleep 0.05
  done
  [ -n "$n" ] || { echo "screenshots: $lang: the virtual X server did not start" >&2; return 1; }
  export DISPLAY=:$n
  env HOME="$dir/home" XDG_RUNTIME_DIR="$dir/run" VELMO_REGISTRY_DIR="$dir/registry" \
    VELMO_SIMCAM=3f1c:c5a1 LANG="$lang" LC_ALL="$lang" "$program" >"$dir/kamview.log" 2>&1 &
  pids+=($!)
  local kamview=$! main="" x y w h
  for _ in $(seq 1 150); do
    main=$(windows | head -1)
    [ -n "$main" ] && break
    sleep 0.1
  done
  if [ -z "$main" ]; then
    echo "screenshots: $lang: kamview showed no window" >&2
    cat "$dir/kamview.log" >&2
    return 1
  fi
  read -r x y w h < <(geometry "$main")
  # The camera starts and the preview runs before the picture is taken.
  sleep 3
  shot "$out/main-window$suffix.png" "$x" "$y" "$w" "$h"
  echo "$lang: main window ${w}x${h}: $out/main-window$suffix.png"

  # The menu button (542,0 52x44) opens the function menu below it; its
  # third row of four is Settings.
  local status=0 menu ux uy uw uh settings sx sy sw sh
  xdotool mousemove $((x + 542 + 26)) $((y + 22)) sleep 0.1 click 1
  read -r menu ux uy uw uh < <(other "$main" small; echo)
  if [ -z "$menu" ]; then
    echo "screenshots: $lang: the menu button opened no function menu" >&2
    status=1
  else
    xdotool mousemove $((ux + 30)) $((uy + uh * 5 / 8)) sleep 0.1 click 1
    read -r settings sx sy sw sh < <(other "$main" large; echo)
    if [ -z "$settings" ]; then
      echo "screenshots: $lang: the menu's Settings row opened no settings window" >&2
      status=1
    else
      sleep 1
      shot "$out/settings-window$suffix.png" "$sx" "$sy" "$sw" "$sh"
      echo "$lang: settings window ${sw}x${sh}: $out/settings-window$suffix.png"
    fi
  fi
  kill "$kamview" "$xvfb" 2>/dev/null || true
  return $status
}

status=0
take en_US.UTF-8 "" || status=1
take de_DE.UTF-8 -de || status=1
take zh_CN.UTF-8 -zh_CN || status=1
exit $status
