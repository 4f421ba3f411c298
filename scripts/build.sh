#!/usr/bin/env bash
# Configures and builds the whole suite into build/ (programs in build/bin,
# shared libraries in build/lib).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${VELMO_BUILD:-$top/build}
"$top/scripts/install-deps.sh"
# The configuration's output goes to configure.log; its warnings (a part
# left out for a missing tool, say) are shown.
mkdir -p "$build"
: >"$build/configure.log"
"$top/scripts/configure.sh" "$build/configure.log" -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo || {
  echo "The configuration failed (see the messages above and $build/configure.log)." >&2
  exit 1
}
# Progress lines are dropped; the build's own status decides (grep's "no line
# left" status must not, nor may a failed build pass as done).
set +e
cmake --build "$build" -j"$(nproc)" -- --no-print-directory 2>&1 | grep -vE '^\[ *[0-9]+%\]|^Consolidate|^Scanning'
status=("${PIPESTATUS[@]}")
set -e
if [ "${status[0]}" -ne 0 ]; then
  echo "The build failed (see the messages above)." >&2
  exit "${status[0]}"
fi
