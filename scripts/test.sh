#!/usr/bin/env bash
# Builds everything and runs every test with CTest; then builds the pixel code
# again under AddressSanitizer and UndefinedBehaviorSanitizer and runs its tests;
# then builds the Debian package and, as root, installs, uses and purges it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${VELMO_BUILD:-$top/build}
jobs=$(nproc)

"$top/scripts/install-deps.sh"

cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$jobs"

export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure -j"$jobs" --timeout 600

# The frame filter and its rasteriser handle sizes and texts from outside; run
# their tests once more with the sanitizers on.
sanitized="platform/text;capture/framefilter"
have=0
for d in ${sanitized//;/ }; do [ -f "$top/$d/CMakeLists.txt" ] && have=1; done
if [ "$have" = 1 ]; then
  cmake -S "$top" -B "$build-asan" -DCMAKE_BUILD_TYPE=Debug -DVELMO_SANITIZE=ON \
    -DVELMO_BENCH=OFF "-DVELMO_DIRS=$sanitized" >/dev/null
  cmake --build "$build-asan" -j"$jobs"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    ctest --test-dir "$build-asan" --output-on-failure -j"$jobs" --timeout 600
fi

# The Debian package, installed with dpkg and purged again: it needs root and
# a machine where the package is not installed for real (77: skipped).
set +e
"$top/installer/tests/PackageTest.sh" "$build"
status=$?
set -e
if [ "$status" -eq 77 ]; then
  echo "The package test was skipped (see above)."
elif [ "$status" -ne 0 ]; then
  exit "$status"
fi
