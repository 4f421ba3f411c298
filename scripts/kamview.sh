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
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting Kamview on a virtual X display (xvfb-run)."
  exec xvfb-run -a -s "-screen 0 1280x1024x24" ./kamview "$@"
fi
echo "Starting Kamview from $prefix."
exec ./kamview "$@"
