#!/usr/bin/env bash
# scripts/kamview.sh where there is no display, as a person runs it from a
# terminal: Kamview on the script's own virtual X display, screenshots, then
# Ctrl+C on the terminal. The script must end quietly (no word of a broken X
# connection), with Kamview's own status, and leave nothing behind (no
# half-written screenshot, no temporary folder). A Kamview that crashes gives
# its status to the script. The script's build and staging steps are
# stand-ins here: it runs on a program folder staged from the build.
#
# Usage: KamviewScriptTest.sh BUILD_DIR SOURCE_DIR     (exit 77: a tool is missing)
set -uo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
for tool in Xvfb gst-launch-1.0 setsid python3; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is missing"; exit 77; }
done
[ -x "$build/bin/kamview" ] || { echo "SKIP: kamview is not part of this build"; exit 77; }
# shellcheck source=installer/tests/Checks.sh
. "$(dirname "$0")/Checks.sh"

work=$(mktemp -d /tmp/velmo-kamview-script-XXXXXX)
trap 'rm -rf "$work"' EXIT
# A top folder of its own: the real script, stand-in build and staging.
mkdir -p "$work/top/scripts" "$work/top/installer" "$work/out" "$work/home" "$work/tmp"
cp "$source_dir/scripts/kamview.sh" "$work/top/scripts/"
printf '#!/bin/sh\nexit 0\n' >"$work/top/scripts/build.sh"
printf '#!/bin/sh\nexit 0\n' >"$work/top/installer/stage.sh"
chmod +x "$work/top/scripts/"*.sh "$work/top/installer/stage.sh"
"$source_dir/installer/stage.sh" "$build" "$work/stage" >"$work/stage.log" 2>&1 ||
  { echo "FAILED: staging"; cat "$work/stage.log"; exit 1; }
mkdir -p "$work/crashing"
printf '#!/bin/sh\nsleep 1\nkill -SEGV $$\n' >"$work/crashing/kamview"
chmod +x "$work/crashing/kamview"

# Runs the script on a pseudo-terminal; with "ctrl-c", presses Ctrl+C once
# the first screenshot is there. Prints what the terminal showed, then
# "STATUS n". Every wait is bounded.
run_on_terminal() {  # prefix, ctrl-c|wait
  env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR -u VELMO_REGISTRY_DIR \
    VELMO_BUILD="$work/out" VELMO_PREFIX="$1" HOME="$work/home" TMPDIR="$work/tmp" \
    VELMO_SIMCAM=3f1c:c5a1 python3 - "$work/top/scripts/kamview.sh" "$work/out/kamview.png" "$2" <<'PY'
import os, pty, select, signal, sys, time
script, shot, mode = sys.argv[1:4]
pid, fd = pty.fork()
if pid == 0:
    os.execvp("bash", ["bash", script])
scale = max(1.0, float(os.environ.get("VELMO_TEST_TIME_SCALE", "1") or 1))
deadline = time.monotonic() + 120 * scale
out, pressed = b"", False
while time.monotonic() < deadline:
    ready, _, _ = select.select([fd], [], [], 0.1)
    if ready:
        try:
            data = os.read(fd, 4096)
        except OSError:
            data = b""
        if not data:
            break
        out += data
    if mode == "ctrl-c" and not pressed and os.path.exists(shot):
        os.write(fd, b"\x03")
        pressed = True
else:
    os.kill(pid, signal.SIGKILL)
_, status = os.waitpid(pid, 0)
sys.stdout.write(out.decode(errors="replace"))
print("\nSTATUS %d" % os.waitstatus_to_exitcode(status))
PY
}

left_behind() {  # what is left in the build and temporary folders
  (cd "$work/out" && find . -mindepth 1 ! -name kamview.png)
  # Kamview's own private recording folder is the program's, not the script's.
  (cd "$work/tmp" && find . -mindepth 1 ! -path './velmo-recordings-*')
}

screen=$(run_on_terminal "$work/stage" ctrl-c)
check "Ctrl+C ends the script with Kamview's status 0" grep -qx 'STATUS 0' <<<"$screen"
check "a screenshot was taken" test -s "$work/out/kamview.png"
check "nothing is said about the X connection" bash -c '! grep -qi "X11\|X server" <<<"$1"' _ "$screen"
check "nothing is left behind" test -z "$(left_behind)"
# Kamview and its X server ran in the program folder: nothing runs there now.
running_in() {
  local p
  for p in /proc/[0-9]*; do
    [ "$(readlink "$p/cwd" 2>/dev/null)" = "$1" ] && echo "${p#/proc/}"
  done
  return 0
}
check "Kamview and its display have ended" test -z "$(running_in "$work/stage")"

rm -f "$work/out/kamview.png"
screen=$(run_on_terminal "$work/crashing" wait)
check "a crashed Kamview's status is the script's" grep -qx 'STATUS 139' <<<"$screen"
check "nothing is left behind after the crash" test -z "$(left_behind)"

[ "$failures" -eq 0 ] || { echo "$screen"; echo "kamview.sh: $passes passed, $failures failed"; exit 1; }
echo "kamview.sh: $passes passed, $failures failed"
