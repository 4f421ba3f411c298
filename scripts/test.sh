#!/usr/bin/env bash
# Runs every pass of the suite, each even when one before it failed, and
# prints one line per pass: its passed, failed and skipped tests and its time.
# Exits non-zero when any pass failed.
#
# The passes: the whole suite with CTest; clang's check of the results our
# calls drop (scripts/check-results.py); the whole suite again built with
# AddressSanitizer and UndefinedBehaviorSanitizer; the threaded layers' tests
# built with ThreadSanitizer; the Debian package, installed, used and purged
# as root; the real-kernel rig (scripts/test-kernel.sh). Every build treats
# warnings in our own code as errors. Build output goes to build.log in each
# pass's build folder and CTest's to ctest.log beside it; the terminal gets
# the configuration's warnings, the summary and, for a pass that failed, the
# failing tests' output or the log's end.
#
# Usage: scripts/test.sh [PASS...]   (default: every pass, in order)
# VELMO_BUILD names the plain build's folder (default build), VELMO_JOBS the
# builds' and tests' parallelism (default: the number of cores).
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${VELMO_BUILD:-$top/build}
jobs=${VELMO_JOBS:-$(nproc)}
supp=$top/cmake/sanitizers

"$top/scripts/install-deps.sh" || {
  echo "test: the packages the suite needs could not be installed" >&2
  exit 1
}

# What a pass found, set by the helpers below.
passed=0 failed=0 skipped=0 broken=""

# Configures and builds a folder, our own code with warnings as errors; the
# output goes to its build.log, the configuration's warnings also to the
# terminal. A failure shows the log's end and marks the pass broken.
build_in() {  # folder, cmake -D options...
  local dir=$1
  shift
  mkdir -p "$dir"
  : >"$dir/build.log"
  if ! { "$top/scripts/configure.sh" "$dir/build.log" -S "$top" -B "$dir" -DVELMO_WERROR=ON "$@" &&
    cmake --build "$dir" -j"$jobs" >>"$dir/build.log" 2>&1; }; then
    # Parallel jobs go on printing after the first error: the errors first.
    echo "--- the build in $dir failed; its errors, then the end of $dir/build.log:"
    grep -E -m 30 'error:|CMake Error|\*\*\* ' "$dir/build.log"
    echo "..."
    tail -n 20 "$dir/build.log"
    broken="build failed"
    return 1
  fi
}

# Says why a pass failed, with the end of its log; a reason marks it broken.
log_end() {  # what happened, log, [reason]
  echo "--- $1; the end of $2:"
  tail -n 40 "$2"
  [ -z "${3:-}" ] || broken=$3
}

# Adds "PASSED FAILED SKIPPED" to the pass's counts.
add_counts() {
  read -r p f s <<<"$1"
  passed=$((passed + p)) failed=$((failed + f)) skipped=$((skipped + s))
}

# Runs CTest in a folder of a build (options after the folder go to CTest)
# and adds its counts. The output goes to ctest.log beside the build's log;
# the failing tests' output is shown.
ctest_in() {  # build folder, test folder, ctest options...
  local dir=$1 tests=$2
  shift 2
  local junit=$dir/ctest-${tests//\//-}.xml
  rm -f "$junit"
  ctest --test-dir "$dir/$tests" --output-on-failure --output-junit "$junit" "$@" \
    >>"$dir/ctest.log" 2>&1
  local status=$? counts
  if ! counts=$(python3 "$top/scripts/junit-summary.py" "$junit"); then
    log_end "CTest in $dir/$tests gave no report" "$dir/ctest.log" "no test report"
    return 1
  fi
  add_counts "$counts"
  if [ $((p + f + s)) -eq 0 ]; then
    broken="no tests in $tests"
    return 1
  fi
  # CTest fails a test it could not start, which the report lists as not run.
  if [ "$status" -ne 0 ] && [ "$f" -eq 0 ]; then
    log_end "CTest in $dir/$tests failed" "$dir/ctest.log" "CTest failed"
    return 1
  fi
  [ "$f" -eq 0 ]
}

# A script that is one test: exit 0 passed, 77 skipped, anything else failed.
# Its output goes to a log; a failure shows the log's end.
script_test() {  # log, command...
  local log=$1
  shift
  "$@" >"$log" 2>&1
  local status=$?
  case $status in
    0) passed=$((passed + 1)) ;;
    77) skipped=$((skipped + 1)) ;;
    *)
      failed=$((failed + 1))
      log_end "$* failed (exit $status)" "$log"
      return 1
      ;;
  esac
}

# ---- The passes --------------------------------------------------------------

pass_plain() {
  build_in "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo || return 1
  rm -f "$build/ctest.log"
  QT_QPA_PLATFORM=offscreen ctest_in "$build" . -j"$jobs" --timeout 600
}

# Every call of our code that drops a [[nodiscard]] result, through clang's
# front end over the plain build's compile commands: g++ does not warn where
# the call is virtual, which is every call through the media layer's and the
# devices' interfaces. One test; the dropped results are in its log.
pass_results() {
  [ -f "$build/compile_commands.json" ] || build_in "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo || return 1
  script_test "$build/check-results.log" python3 "$top/scripts/check-results.py" --build "$build" --jobs "$jobs"
}

# The sanitizer passes: a finding stops the program with an error, so the
# test that ran it fails. Only the suppression files in cmake/sanitizers
# (libraries we do not build) are exempt. Half as many tests at once as
# cores: the sanitizers slow every program down, and the real-time tests
# (camera frames, recordings, the programs on a virtual X server) must keep
# their frame rate. VELMO_TEST_TIME_SCALE stretches the tests' waits and
# recording lengths.
sanitized_jobs=$(((jobs + 1) / 2))

pass_asan() {
  build_in "$build-asan" -DCMAKE_BUILD_TYPE=Debug -DVELMO_BENCH=OFF -DVELMO_SANITIZE=ON || return 1
  rm -f "$build-asan/ctest.log"
  QT_QPA_PLATFORM=offscreen \
    ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=0 \
    LSAN_OPTIONS=suppressions=$supp/lsan.supp:print_suppressions=0 \
    UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    VELMO_TEST_TIME_SCALE=2 \
    ctest_in "$build-asan" . -j"$sanitized_jobs" --timeout 1200
}

# ThreadSanitizer for the threaded code: the frame filter (controls against
# the streaming thread), the capture component (camera, microphone and graph
# threads), the media layer (streaming threads, the device threads' hand-over,
# graph events) and the devices (the simulated camera's and microphone's
# threads). Only the folders they need are built. GLib's slice allocator
# hands memory between threads under locks the sanitizer cannot see; plain
# malloc it can. The uncompressed AVI recordings are left out: raw frames
# are written at 30 per second, and this build writes them too slowly to
# hold the recorded length or to finish the file within the stop's bound,
# which is all those cases add here (AviInputs and the file playback record
# raw frames too).
pass_tsan() {
  build_in "$build-tsan" -DCMAKE_BUILD_TYPE=Debug -DVELMO_BENCH=OFF -DVELMO_SANITIZE=thread \
    "-DVELMO_DIRS=platform/devices;platform/os;platform/registry;platform/text;platform/dshow;store;capture/framefilter;capture" ||
    return 1
  rm -f "$build-tsan/ctest.log"
  local ok=0
  local -x QT_QPA_PLATFORM=offscreen G_SLICE=always-malloc VELMO_TEST_TIME_SCALE=3 \
    TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$supp/tsan.supp
  ctest_in "$build-tsan" capture -j"$sanitized_jobs" --timeout 1200 || ok=1
  ctest_in "$build-tsan" platform/dshow -j"$sanitized_jobs" --timeout 1200 \
    -E 'AviRecording\..*/Uncompressed|AviInputs\.|Playback\.RecordedFile' || ok=1
  ctest_in "$build-tsan" platform/devices -j"$sanitized_jobs" --timeout 1200 || ok=1
  return $ok
}

# The real-kernel rig: our programs against the real uvcvideo driver (a UVC
# gadget camera of the family over USB/IP) and the vivid driver in a QEMU
# guest, on the plain pass's build; about 3 minutes under software
# emulation. Its case lines (a skip says why) and its summary reach the
# terminal; everything else goes to its log.
pass_kernel() {
  local log=$build/kernel-rig.log counts
  "$top/scripts/test-kernel.sh" "$build" >"$log" 2>&1
  local status=$?
  grep -E '^[a-z0-9_]+ +(udevd|noudevd) ' "$log"
  counts=$(sed -n 's/^kernel rig: \([0-9]*\) passed, \([0-9]*\) failed, \([0-9]*\) skipped.*/\1 \2 \3/p' "$log" | tail -1)
  if [ -z "$counts" ]; then
    log_end "the kernel rig ended before its cases (exit $status)" "$log" "the rig did not run its cases"
    return 1
  fi
  add_counts "$counts"
  if [ "$status" -ne 0 ]; then
    log_end "the kernel rig failed (exit $status)" "$log"
    return 1
  fi
}

# The Debian package, installed with dpkg and purged again: it needs root and
# a machine where the package is not installed for real (then skipped).
pass_package() {
  script_test "$build/package-test.log" "$top/installer/tests/PackageTest.sh" "$build"
}

# One line per pass, in the order they run: a name and its function. A new
# pass is a function above and a line here.
passes=(
  "plain    pass_plain"
  "results  pass_results"
  "asan     pass_asan"
  "tsan     pass_tsan"
  "package  pass_package"
  "kernel   pass_kernel"
)

chosen=("$@")
for want in "${chosen[@]}"; do
  printf '%s\n' "${passes[@]}" | grep -q "^$want " || {
    echo "test: no pass named $want (the passes: $(printf '%s\n' "${passes[@]}" | cut -d' ' -f1 | paste -sd' '))" >&2
    exit 2
  }
done

summary=()
status=0
for entry in "${passes[@]}"; do
  read -r name run <<<"$entry"
  if [ ${#chosen[@]} -gt 0 ] && ! printf '%s\n' "${chosen[@]}" | grep -qx "$name"; then
    continue
  fi
  passed=0 failed=0 skipped=0 broken=""
  start=$SECONDS
  if "$run"; then result=ok; else result=FAILED status=1; fi
  [ -n "$broken" ] && result="FAILED ($broken)"
  took=$((SECONDS - start))
  line=$(printf '%-8s %6d passed %4d failed %4d skipped %4dm%02ds  %s' \
    "$name" "$passed" "$failed" "$skipped" $((took / 60)) $((took % 60)) "$result")
  echo "$line"
  summary+=("$line")
done

echo
echo "Summary:"
printf '%s\n' "${summary[@]}"
exit "$status"
