# The check helper of the installer's shell tests (sourced): runs a command,
# prints "ok: WHAT" or "FAILED: WHAT" with the command's output indented, and
# counts both in $passes and $failures.
passes=0
failures=0
check() {  # description, command...
  local what=$1 out
  shift
  if out=$("$@" 2>&1); then
    echo "ok: $what"
    passes=$((passes + 1))
  else
    echo "FAILED: $what"
    [ -n "$out" ] && sed 's/^/    /' <<<"$out" | head -40
    failures=$((failures + 1))
  fi
}
