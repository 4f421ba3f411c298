#!/usr/bin/env bash
# Builds the suite, stages it into a program folder, seeds the default settings
# tree there and starts Kamview. Where no supported camera is attached, the
# simulated camera stands in. Extra arguments go to Kamview (e.g. /SHOWMSG).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${VELMO_BUILD:-$top/build}
prefix=${VELMO_PREFIX:-$build/stage}

"$top/scripts/build.sh"
echo "Built the suite into $build (programs in bin/, libraries in lib/)."

# A supported camera is vendor 3f1c; without one, simulate the first model.
if [ -z "${VELMO_SIMCAM:-}" ] && ! grep -qsi '^3f1c$' /sys/bus/usb/devices/*/idVendor; then
  export VELMO_SIMCAM=3f1c:c5a1
  echo "No supported camera attached: using the simulated camera $VELMO_SIMCAM" \
       "(unplug it from another terminal with: $build/bin/simcam unplug)."
fi

"$top/installer/stage.sh" "$build" "$prefix"

cd "$prefix"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  echo "Starting Kamview from $prefix."
  exec ./kamview "$@"
fi

# No display: a virtual X screen, with a picture of it every few seconds.
for tool in Xvfb gst-launch-1.0 setsid; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$tool is missing (scripts/install-deps.sh installs it)." >&2; exit 1; }
done
screen=${VELMO_SCREEN:-1280x1024}
shot=$build/kamview.png
# What the run makes for itself (the display number, the screenshot being
# written, a runtime folder where the session has none) lives in one private
# folder, removed on the way out.
scratch=$(mktemp -d)
xvfb="" kamview="" grabber="" pause=""
# The helpers run in sessions of their own, so Ctrl+C reaches this script
# only, which then ends them in order: Kamview before its display, so that
# it never sees the X server go away.
stop_process() {
  [ -n "$1" ] || return 0
  kill -TERM "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}
cleanup() {
  trap - INT TERM HUP EXIT
  stop_process "$pause"
  stop_process "$grabber"
  stop_process "$kamview"
  stop_process "$xvfb"
  rm -rf "$scratch"
  rm -f "$shot.new.$$"
}
# Ctrl+C, a closed terminal or a kill: Kamview is asked to end (it ends its
# session with status 0) and its status is this script's.
interrupted() {
  local status=0
  trap - INT TERM HUP
  if [ -n "$kamview" ]; then
    kill -TERM "$kamview" 2>/dev/null || true
    wait "$kamview" 2>/dev/null || status=$?
    kamview=""
  fi
  cleanup
  exit "$status"
}
trap interrupted INT TERM HUP
trap cleanup EXIT

setsid Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp 3>"$scratch/display" >/dev/null 2>&1 &
xvfb=$!
display=""
for _ in $(seq 1 100); do
  display=$(cat "$scratch/display" 2>/dev/null || true)
  [ -n "$display" ] && break
  sleep 0.05
done
[ -n "$display" ] || { echo "The virtual X display did not start." >&2; exit 1; }
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  mkdir -m 0700 "$scratch/runtime"
  export XDG_RUNTIME_DIR=$scratch/runtime
fi
DISPLAY=":$display" setsid ./kamview "$@" &
kamview=$!
echo "No display found: Kamview runs on the virtual X display :$display ($screen)."
echo "A screenshot of it is written to $shot every 3 seconds; press Ctrl+C to stop."
while kill -0 "$kamview" 2>/dev/null; do
  # Waited for in the background, so that Ctrl+C is answered at once.
  sleep 3 &
  pause=$!
  wait "$pause" || true
  pause=""
  kill -0 "$kamview" 2>/dev/null || break
  setsid gst-launch-1.0 -q ximagesrc display-name=":$display" use-damage=false num-buffers=1 \
    ! videoconvert ! pngenc ! filesink location="$scratch/shot.png" >/dev/null 2>&1 &
  grabber=$!
  if wait "$grabber"; then
    # Beside the picture first, so the picture is always whole.
    cp "$scratch/shot.png" "$shot.new.$$" && mv -f "$shot.new.$$" "$shot"
  fi
  grabber=""
done
status=0
wait "$kamview" || status=$?
kamview=""
echo "Kamview has ended (status $status)."
exit "$status"
