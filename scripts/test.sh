#!/usr/bin/env bash
# Builds everything and runs every test with CTest; then builds everything
# again under AddressSanitizer and UndefinedBehaviorSanitizer and runs the
# whole suite a second time; then runs the frame filter's and the capture
# component's tests under ThreadSanitizer; then builds the Debian package and,
# as root, installs, uses and purges it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${VELMO_BUILD:-$top/build}
jobs=$(nproc)
supp=$top/cmake/sanitizers

"$top/scripts/install-deps.sh"

cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$jobs"

export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure -j"$jobs" --timeout 600

# The sanitizer passes: a finding stops the program with an error, so the
# test that ran it fails. Only the suppression files in cmake/sanitizers
# (libraries we do not build) are exempt.
sanitizer_build() {  # folder -D options...
  local dir=$1
  shift
  cmake -S "$top" -B "$dir" -DCMAKE_BUILD_TYPE=Debug -DVELMO_BENCH=OFF "$@" >/dev/null
  cmake --build "$dir" -j"$jobs"
}

# Half as many tests at once as cores: the sanitizers slow every program
# down, and the real-time tests (camera frames, recordings, the programs on
# a virtual X server) must keep their frame rate. VELMO_TEST_TIME_SCALE
# stretches the tests' waits and recording lengths.
sanitized_jobs=$(( (jobs + 1) / 2 ))

sanitizer_build "$build-asan" -DVELMO_SANITIZE=ON
(
  export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=0
  export LSAN_OPTIONS=suppressions=$supp/lsan.supp:print_suppressions=0
  export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
  export VELMO_TEST_TIME_SCALE=2
  ctest --test-dir "$build-asan" --output-on-failure -j"$sanitized_jobs" --timeout 1200
)

# ThreadSanitizer for the threaded code: the frame filter (controls against
# the streaming thread) and the capture component (camera, microphone and
# graph threads). Only the folders they need are built.
sanitizer_build "$build-tsan" -DVELMO_SANITIZE=thread \
  "-DVELMO_DIRS=platform/devices;platform/os;platform/registry;platform/text;platform/dshow;store;capture/framefilter;capture"
(
  export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$supp/tsan.supp
  # GLib's slice allocator hands memory between threads under locks the
  # sanitizer cannot see; plain malloc it can.
  export G_SLICE=always-malloc
  export VELMO_TEST_TIME_SCALE=3
  ctest --test-dir "$build-tsan/capture" --output-on-failure -j"$sanitized_jobs" --timeout 1200
)

# The real-kernel rig: our programs against the real uvcvideo driver (a UVC
# gadget camera of the family over USB/IP) and the vivid driver in a QEMU
# guest; about 3 minutes under software emulation. Its exit status is the
# pass's result; it prints one line per case.
"$top/scripts/test-kernel.sh" "$build"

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
