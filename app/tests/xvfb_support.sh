# shellcheck shell=bash
# The shared part of the end-to-end tests that start the real kamview on a
# virtual X server; sourced, never run. After xvfb_begin the caller has
# $work (a temporary folder removed at exit), $pids (killed at exit), fail,
# fail_now, shot, start_xvfb, display_env, find_window, find_sized,
# start_kamview, scaled, settle, wait_until and wait_camera_start;
# xvfb_end prints the verdict and ends the script.

# Sets $build (the build folder, absolute) and $langs (the languages asked
# for; by default English, German and Chinese) from the command line.
# shellcheck disable=SC2034  # build and langs are for the caller
xvfb_args() {  # BUILD_DIR [LANG...]
  build=$(cd "$1" && pwd)
  shift
  langs=("$@")
  [ ${#langs[@]} -gt 0 ] || langs=(en_US.UTF-8 de_DE.UTF-8 zh_CN.UTF-8)
}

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

# Makes $work a fresh temporary folder named after the test, or with --in
# uses a folder the caller owns (and leaves it).
xvfb_begin() {  # name-of-the-temporary-folder | --in folder
  if [ "$1" = --in ]; then
    work=$2
    own_work=0
  else
    work=$(mktemp -d "/tmp/$1-XXXXXX")
    own_work=1
  fi
  pids=()
  failures=0
  trap xvfb_cleanup EXIT
}

xvfb_cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  [ "$own_work" = 1 ] && rm -rf "$work"
  return 0
}

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Fails and ends the test at once: for a step the rest depends on.
fail_now() {
  fail "$@"
  xvfb_end
}

# Sets $on_display, the command prefix that runs a program on the virtual
# display as a person's desktop would: on the X platform (not the tests'
# offscreen one, nor Wayland), with the run's own runtime folder, made
# private here. The single-instance lock lives in that folder, so other
# programs of this machine and parallel tests stay out. The prefix execs the
# program, so $! after "${on_display[@]}" program & is the program itself.
display_env() {  # display runtime-folder
  mkdir -m 700 -p "$2"
  on_display=(env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY="$1" XDG_RUNTIME_DIR="$2")
}

# Starts $program (kamview) on the virtual display with display_env, the
# run's settings and temporary folder under dir (registry/, tmp/, run/) and
# the extra variables given, and waits for its main window. Sets $app (the
# program, ended at exit), $window and its place $x, $y; or fails, shows the
# program's output and returns 1.
start_kamview() {  # display dir lang [VAR=value...]
  local display=$1 dir=$2 lang=$3 tag=${3%%.*}
  shift 3
  display_env "$display" "$dir/run"
  # shellcheck disable=SC2154  # $program is the caller's
  "${on_display[@]}" "$@" VELMO_REGISTRY_DIR="$dir/registry" \
    VELMO_SIMCAM=3f1c:c5a1 TMPDIR="$dir/tmp" HOME="$dir" \
    LANG="$lang" LC_ALL="$lang" \
    "$program" >"$dir/kamview.log" 2>&1 &
  app=$!
  pids+=("$app")
  window=$(find_window "$display" '^Velmo Webcam$')
  if [ -z "$window" ]; then
    fail "$tag: no window titled \"Velmo Webcam\" appeared"
    cat "$dir/kamview.log"
    return 1
  fi
  local info
  info=$(DISPLAY=$display xwininfo -id "$window")
  x=$(sed -n 's/^ *Absolute upper-left X: *//p' <<<"$info")
  y=$(sed -n 's/^ *Absolute upper-left Y: *//p' <<<"$info")
}

# Seconds stretched by VELMO_TEST_TIME_SCALE (at least 1), as the tests'
# bounded waits are in the slower builds.
scaled() {  # seconds
  awk -v s="$1" -v k="${VELMO_TEST_TIME_SCALE:-1}" 'BEGIN { print s * (k > 1 ? k : 1) }'
}

# Lets the picture settle before a screenshot, for a change that has no
# sign outside the program; never what an assertion waits for.
settle() {  # seconds
  sleep "$(scaled "$1")"
}

# Runs a command every 0.1 s until it succeeds or the (scaled) bound passes;
# the command's status at the end.
wait_until() {  # seconds command...
  local tries i
  tries=$(awk -v s="$(scaled "$1")" 'BEGIN { print int(s * 10) }')
  shift
  for ((i = 0; i < tries; i++)); do
    "$@" && return 0
    sleep 0.1
  done
  "$@"
}

# The simulated camera of the program streams: its control socket, in the
# program's runtime folder, says so.
camera_streaming() {  # runtime-folder pid
  XDG_RUNTIME_DIR=$1 "$build/bin/simcam" --pid "$2" list 2>/dev/null | grep -q ' streaming '
}

# Waits for kamview's camera to stream (bounded), then for the reload of the
# settings that follows a camera start (a one-second timer and a
# one-second pause inside the program, with no sign outside it).
wait_camera_start() {  # runtime-folder pid tag
  wait_until 30 camera_streaming "$1" "$2" || { fail "$3: the camera did not start"; return 1; }
  settle 2.5
}

# Waits (bounded by 60 s: the first start waits 5 s for the settings copy,
# and a loaded machine is slower) for a visible window whose title matches;
# prints its id, nothing when none appeared.
find_window() {  # display title-regex
  local id="" i
  for i in $(seq 1 600); do
    id=$(DISPLAY=$1 xdotool search --onlyvisible --name "$2" 2>/dev/null | head -1 || true)
    [ -n "$id" ] && break
    sleep 0.1
  done
  echo "$id"
}

# The visible window titled "Velmo Webcam" of exactly that size (bounded
# wait); prints "id x y", nothing when none appeared.
find_sized() {  # display WxH seconds (0: look once)
  local i id info
  for i in $(seq 1 $(($3 * 10 + 1))); do
    for id in $(DISPLAY=$1 xdotool search --onlyvisible --name '^Velmo Webcam$' 2>/dev/null || true); do
      info=$(DISPLAY=$1 xwininfo -id "$id" 2>/dev/null) || continue
      if [ "$(sed -n 's/^ *Width: //p' <<<"$info")x$(sed -n 's/^ *Height: //p' <<<"$info")" = "$2" ]; then
        echo "$id $(sed -n 's/^ *Absolute upper-left X: *//p' <<<"$info") $(sed -n 's/^ *Absolute upper-left Y: *//p' <<<"$info")"
        return
      fi
    done
    sleep 0.1
  done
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
