#!/usr/bin/env bash
# Configures a build with CMake, its whole output appended to a log, and
# shows CMake's warnings (and on failure its errors) on the terminal: a
# deliverable or a test that the configuration leaves out says so there,
# not only in a log nobody opens.
#
# Usage: scripts/configure.sh LOG cmake-arguments...
# Exits with CMake's status.
set -uo pipefail
log=$1
shift
cmake "$@" >>"$log" 2>&1
status=$?
# A message block is its heading line and the indented or blank lines that
# follow it.
awk -v failed="$status" '
  /^CMake (Deprecation )?Warning/ || (failed != 0 && /^CMake Error/) { show = 1; print; next }
  show && (/^  / || /^$/) { if ($0 != "" || !blank++) print; next }
  { show = 0; blank = 0 }
' "$log" >&2
exit "$status"
