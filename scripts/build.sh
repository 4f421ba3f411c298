#!/usr/bin/env bash
# Configures and builds the whole suite into build/ (programs in build/bin,
# shared libraries in build/lib).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${VELMO_BUILD:-$top/build}
"$top/scripts/install-deps.sh"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" -- --no-print-directory 2>&1 | grep -vE '^\[ *[0-9]+%\]|^Consolidate|^Scanning' || true
test "${PIPESTATUS[0]}" -eq 0
