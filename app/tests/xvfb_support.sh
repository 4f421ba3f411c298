# shellcheck shell=bash
# The shared part of the end-to-end tests that start the real kamview on a
# virtual X server; sourced, never run. After xvfb_begin the caller has
# $work (a temporary folder removed at exit), $pids (killed at exit), fail,
# shot and start_xvfb; xvfb_end prints the verdict and ends the script.

# Skips the test (77) when one of the tools is missing.
xvfb_require() {  # tool...
  local tool
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "SKIP: $tool is not installed (scripts/install-deps.sh installs it)"
      exit 77
    fi
  done
}

xvfb_begin() {  # name-of-the-temporary-folder
  work=$(mktemp -d "/tmp/$1-XXXXXX")
  pids=()
  failures=0
  trap xvfb_cleanup EXIT
}

xvfb_cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# A screenshot of part of the screen (the whole screen without a rectangle).
shot() {  # display file [x y w h]
  local display=$1 file=$2 area=""
  if [ $# -eq 6 ]; then
    area="startx=$3 starty=$4 endx=$(($3 + $5 - 1)) endy=$(($4 + $6 - 1))"
  fi
  # shellcheck disable=SC2086
  gst-launch-1.0 -q ximagesrc display-name="$display" use-damage=false num-buffers=1 $area \
    ! videoconvert ! pngenc ! filesink location="$file" >/dev/null 2>&1
}

# Starts a virtual X server on a free display; sets $display (":N") and
# $xvfb (its process), or fails and returns 1.
start_xvfb() {  # screen-size folder
  local fdfile="$2/display" n=""
  Xvfb -displayfd 3 -screen 0 "${1}x24" -nolisten tcp 3>"$fdfile" >/dev/null 2>&1 &
  xvfb=$!
  pids+=("$xvfb")
  for _ in $(seq 1 100); do
    n=$(cat "$fdfile" 2>/dev/null || true)
    [ -n "$n" ] && break
    sleep 0.05
  done
  display=":$n"
  [ -n "$n" ] || { fail "the virtual X server did not start in $2"; return 1; }
}

xvfb_end() {
  if [ "$failures" -gt 0 ]; then
    echo "$failures failure(s)"
    exit 1
  fi
  echo "PASS"
  exit 0
}
