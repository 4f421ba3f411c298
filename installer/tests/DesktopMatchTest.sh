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
# shellcheck source=app/tests/xvfb_support.sh
. "$(dirname "$0")/../../app/tests/xvfb_support.sh"
xvfb_require Xvfb xdotool xprop
[ -x "$build/bin/kamview" ] || { echo "SKIP: kamview is not part of this build"; exit 77; }

xvfb_begin velmo-desktop-match
mkdir -p "$work/registry"
VELMO_REGISTRY_DIR=$work/registry "$build/bin/reg" import "$build/data/registry/VelmoWebcam.reg" >/dev/null

start_xvfb 1280x1024 "$work" || { echo "FAILED: the virtual X server did not start"; exit 1; }
display_env "$display" "$work/run"
"${on_display[@]}" HOME="$work" VELMO_REGISTRY_DIR="$work/registry" \
  VELMO_SIMCAM=3f1c:c5a1 "$build/bin/kamview" >"$work/log" 2>&1 &
pids+=($!)

window=$(find_window "$display" '^Velmo Webcam$')
if [ -z "$window" ]; then
  echo "FAILED: no window titled \"Velmo Webcam\" appeared"
  cat "$work/log"
  exit 1
fi
# WM_CLASS(STRING) = "instance", "class"
instance=$(DISPLAY=$display xprop -id "$window" WM_CLASS | sed -n 's/^WM_CLASS(STRING) = "\([^"]*\)".*/\1/p')
wanted=$(sed -n 's/^StartupWMClass=//p' "$desktop")
if [ -n "$instance" ] && [ "$instance" = "$wanted" ]; then
  echo "ok: the window's WM_CLASS \"$instance\" is the desktop entry's StartupWMClass"
  echo "desktop: 1 passed, 0 failed"
  exit 0
fi
echo "FAILED: the window's WM_CLASS instance is \"$instance\", the desktop entry's StartupWMClass \"$wanted\""
exit 1
