#!/usr/bin/env bash
# Takes the screenshots that the AppStream metainfo shows, from the real
# program: kamview from the build, on a virtual X server, with the simulated
# camera and a fresh copy of the default settings. The main window is taken
# once its preview moves; the settings window after a click on the menu
# button and on the menu's Settings row, as a person opens it.
#
# Usage: scripts/screenshots.sh [BUILD_DIR]      (default: build)
# Writes BUILD_DIR/share/screenshots/main-window.png and settings-window.png,
# the names the metainfo's screenshot addresses end in. Exit code 0 when both
# were taken, 1 otherwise (the reason on standard error).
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

mkdir -p "$work/registry" "$work/home" "$work/run"
chmod 0700 "$work/run"
VELMO_REGISTRY_DIR=$work/registry "$build/bin/reg" import "$build/data/registry/VelmoWebcam.reg" >/dev/null

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
pids+=($!)
n=""
for _ in $(seq 1 100); do
  n=$(cat "$work/display" 2>/dev/null || true)
  [ -n "$n" ] && break
  sleep 0.05
done
[ -n "$n" ] || { echo "screenshots: the virtual X server did not start" >&2; exit 1; }
export DISPLAY=:$n
unset WAYLAND_DISPLAY QT_QPA_PLATFORM

env HOME="$work/home" XDG_RUNTIME_DIR="$work/run" VELMO_REGISTRY_DIR="$work/registry" \
  VELMO_SIMCAM=3f1c:c5a1 LANG=en_US.UTF-8 LC_ALL=en_US.UTF-8 "$program" >"$work/kamview.log" 2>&1 &
pids+=($!)

# The visible windows called "Velmo Webcam" (the main and the settings
# window carry the same title).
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

main=""
for _ in $(seq 1 150); do
  main=$(windows | head -1)
  [ -n "$main" ] && break
  sleep 0.1
done
if [ -z "$main" ]; then
  echo "screenshots: kamview showed no window" >&2
  cat "$work/kamview.log" >&2
  exit 1
fi
read -r x y w h < <(geometry "$main")
# The camera starts and the preview runs before the picture is taken.
sleep 3
shot "$out/main-window.png" "$x" "$y" "$w" "$h"
echo "main window ${w}x${h}: $out/main-window.png"

# The menu button (542,0 52x44) opens the function menu below it, a small
# window of the same title; its third row of four is Settings.
other() {  # small | large: a visible window besides the main one, by size
  local id gx gy gw gh i
  for i in $(seq 1 50); do
    for id in $(windows); do
      [ "$id" = "$main" ] && continue
      read -r gx gy gw gh < <(geometry "$id")
      if { [ "$1" = small ] && [ "$gh" -lt 200 ]; } || { [ "$1" = large ] && [ "$gh" -ge 200 ]; }; then
        echo "$id $gx $gy $gw $gh"
        return
      fi
    done
    sleep 0.1
  done
}
xdotool mousemove $((x + 542 + 26)) $((y + 22)) sleep 0.1 click 1
read -r menu ux uy uw uh < <(other small; echo)
if [ -z "$menu" ]; then
  echo "screenshots: the menu button opened no function menu" >&2
  exit 1
fi
xdotool mousemove $((ux + 30)) $((uy + uh * 5 / 8)) sleep 0.1 click 1
read -r settings _ _ _ _ < <(other large; echo)
if [ -z "$settings" ]; then
  echo "screenshots: the menu's Settings row opened no settings window" >&2
  exit 1
fi
sleep 1
read -r sx sy sw sh < <(geometry "$settings")
shot "$out/settings-window.png" "$sx" "$sy" "$sw" "$sh"
echo "settings window ${sw}x${sh}: $out/settings-window.png"
