#!/usr/bin/env bash
# The desktop finds the running Kamview's desktop entry, and with it the name
# and icon a taskbar shows: kamview from the build is started on a virtual X
# server, its window found by its title, and its WM_CLASS compared with the
# entry's StartupWMClass, through which X11 desktops match windows to
# entries.
#
# Usage: DesktopMatchTest.sh BUILD_DIR     (exit 77: a tool is missing)
set -uo pipefail
build=$(cd "$1" && pwd)
desktop=$build/share/applications/velmo-webcam.desktop
for tool in Xvfb xdotool xprop; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
[ -x "$build/bin/kamview" ] || { echo "SKIP: kamview is not part of this build"; exit 77; }

work=$(mktemp -d /tmp/velmo-desktop-match-XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/registry" "$work/run"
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
[ -n "$n" ] || { echo "FAILED: the virtual X server did not start"; exit 1; }
env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=":$n" HOME="$work" XDG_RUNTIME_DIR="$work/run" \
  VELMO_REGISTRY_DIR="$work/registry" VELMO_SIMCAM=3f1c:c5a1 "$build/bin/kamview" >"$work/log" 2>&1 &
pids+=($!)

window=""
for _ in $(seq 1 150); do
  window=$(DISPLAY=:$n xdotool search --onlyvisible --name '^Velmo Webcam$' 2>/dev/null | head -1 || true)
  [ -n "$window" ] && break
  sleep 0.1
done
if [ -z "$window" ]; then
  echo "FAILED: no window titled \"Velmo Webcam\" appeared"
  cat "$work/log"
  exit 1
fi
# WM_CLASS(STRING) = "instance", "class"
instance=$(DISPLAY=:$n xprop -id "$window" WM_CLASS | sed -n 's/^WM_CLASS(STRING) = "\([^"]*\)".*/\1/p')
wanted=$(sed -n 's/^StartupWMClass=//p' "$desktop")
if [ -n "$instance" ] && [ "$instance" = "$wanted" ]; then
  echo "ok: the window's WM_CLASS \"$instance\" is the desktop entry's StartupWMClass"
  echo "desktop: 1 passed, 0 failed"
  exit 0
fi
echo "FAILED: the window's WM_CLASS instance is \"$instance\", the desktop entry's StartupWMClass \"$wanted\""
exit 1
