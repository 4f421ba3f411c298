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

if [ ! -x "$prefix/kamview" ]; then
  echo "Kamview itself is not part of this build yet; the program folder is ready at $prefix."
  echo "Photos and recordings can already be made from it, e.g.:"
  sim=""
  [ -n "${VELMO_SIMCAM:-}" ] && sim="VELMO_SIMCAM=$VELMO_SIMCAM "
  echo "  ${sim}$prefix/kamview-capture photo shot.jpg"
  echo "  ${sim}$prefix/kamview-capture video clip.avi --seconds 5 --audio"
  exit 0
fi

cd "$prefix"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  echo "Starting Kamview from $prefix."
  exec ./kamview "$@"
fi

# No display: a virtual X screen, with a picture of it every few seconds.
for tool in Xvfb gst-launch-1.0; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$tool is missing (scripts/install-deps.sh installs it)." >&2; exit 1; }
done
screen=${VELMO_SCREEN:-1280x1024}
shot=$build/kamview.png
fdfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp 3>"$fdfile" >/dev/null 2>&1 &
xvfb=$!
kamview=""
stop() {
  [ -n "$kamview" ] && kill "$kamview" 2>/dev/null
  kill "$xvfb" 2>/dev/null
  rm -f "$fdfile" "$shot.tmp"
}
trap 'stop; exit 0' INT TERM
trap stop EXIT
display=""
for _ in $(seq 1 100); do
  display=$(cat "$fdfile" 2>/dev/null || true)
  [ -n "$display" ] && break
  sleep 0.05
done
[ -n "$display" ] || { echo "The virtual X display did not start." >&2; exit 1; }
DISPLAY=":$display" ./kamview "$@" &
kamview=$!
echo "No display found: Kamview runs on the virtual X display :$display ($screen)."
echo "A screenshot of it is written to $shot every 3 seconds; press Ctrl+C to stop."
while kill -0 "$kamview" 2>/dev/null; do
  sleep 3
  if gst-launch-1.0 -q ximagesrc display-name=":$display" use-damage=false num-buffers=1 \
       ! videoconvert ! pngenc ! filesink location="$shot.tmp" >/dev/null 2>&1; then
    mv -f "$shot.tmp" "$shot"
  fi
done
wait "$kamview" || true
echo "Kamview has ended."
