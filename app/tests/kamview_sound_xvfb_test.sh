#!/usr/bin/env bash
# Starts the real kamview on a virtual X server with a private sound server
# (private-sound-server.sh: the input "VirtualMic" carrying a 1000 Hz tone,
# late to start as a desktop's virtual microphone is) chosen as its sound
# input, and records sound with two clicks of the sound button, as a person
# does. The recording is decoded: it must last as long as the recording ran
# (from its first sample, when the recording clock starts, to the second
# click) within 3 %, and carry the tone from its first 100 ms to its end.
# Screenshots are kept under BUILD/test-artifacts/sound.
#
# Usage: kamview_sound_xvfb_test.sh BUILD_DIR SOURCE_DIR [LANG...]   (default: en_US)
set -euo pipefail

# shellcheck source=app/tests/xvfb_support.sh
. "$(dirname "$0")/xvfb_support.sh"
source_dir=$(cd "$2" && pwd)
build_arg=$1
shift 2
xvfb_args "$build_arg" "$@"
[ $# -gt 0 ] || langs=(en_US.UTF-8)
xvfb_require Xvfb xdotool xwininfo gst-launch-1.0 python3 pulseaudio pactl

program=$build/bin/kamview
[ -x "$program" ] || { echo "FAIL: no $program"; exit 1; }
artifacts=$build/test-artifacts/sound
mkdir -p "$artifacts"
xvfb_begin kamview-sound
sound_server=$source_dir/platform/testsupport/private-sound-server.sh
readonly recorded_seconds=6 tone_hz=1000

# The whole length of the recording, stretched as slower builds ask.
scale=$(awk -v s="${VELMO_TEST_TIME_SCALE:-1}" 'BEGIN { v = s + 0; if (v < 1) v = 1; print v }')

# The pointer over a point as a hand brings it (the button lights up).
hover() {  # display x y
  DISPLAY=$1 xdotool mousemove "$2" "$3" sleep 0.2 mousemove "$(($2 + 1))" "$3" sleep 0.2
}

run() {  # lang
  local lang=$1 tag=${1%%.*}
  local dir=$work/$tag
  mkdir -p "$dir/registry" "$dir/tmp"

  # The server lives in a short folder of its own (its socket is there) and
  # ends with this script at the latest.
  local server_dir address rc=0
  server_dir=$(mktemp -d /tmp/velmo-sound-XXXXXX)
  address=$("$sound_server" start "$server_dir" $$ "$tone_hz" 2>"$dir/server.err") || rc=$?
  if [ "$rc" = 77 ]; then
    cat "$dir/server.err"
    exit 77
  fi
  [ "$rc" = 0 ] || { cat "$dir/server.err"; fail_now "$tag: the sound server did not start"; }
  local -a sound_env=(PULSE_SERVER="$address" PULSE_CLIENTCONFIG="$server_dir/client.conf")

  # The installed tree copied to this user, with the server's input chosen.
  local -a reg_env=(env VELMO_REGISTRY_DIR="$dir/registry")
  "${reg_env[@]}" "$build/bin/reg" import "$build/data/registry/VelmoWebcam.reg" >/dev/null
  "${reg_env[@]}" "$build/bin/reg" copy 'HKU\.DEFAULT\Software\VelmoWebcam' \
    'HKCU\Software\VelmoWebcam' /s /f >/dev/null
  local inputs index
  inputs=$(env "${sound_env[@]}" VELMO_REGISTRY_DIR="$dir/registry" TMPDIR="$dir/tmp" \
    XDG_RUNTIME_DIR="$dir/run-list" QT_QPA_PLATFORM=offscreen VELMO_SIMCAM=3f1c:c5a1 \
    "$build/bin/kamview-capture" list-audio 2>/dev/null || true)
  index=$(awk '$0 == "VirtualMic" { print NR - 1; exit }' <<<"$inputs")
  [ -n "$index" ] || fail_now "$tag: the server's input is not listed: $inputs"
  "${reg_env[@]}" "$build/bin/reg" add 'HKCU\Software\VelmoWebcam\SettingValue' /v AudioIndex \
    /t REG_DWORD /d "$index" /f >/dev/null

  local display xvfb
  start_xvfb 1280x1024 "$dir" || return
  start_kamview "$display" "$dir" "$lang" "${sound_env[@]}" || return
  wait_camera_start "$dir/run" "$app" "$tag" || return

  # Press: the recording's clock starts with its first sample, which is
  # when the first sound reaches its temporary file. Release after the
  # recording ran for its seconds, timed from there; the recording is as
  # long as from that first sample to the second release.
  local bx=$((x + 544)) by=$((y + 665))
  hover "$display" "$bx" "$by"
  DISPLAY=$display xdotool mousedown 1 sleep 0.1 mouseup 1
  local asked
  asked=$(python3 - "$dir/tmp" "$display" "$bx" "$by" "$recorded_seconds" "$scale" <<'EOF'
import glob, os, subprocess, sys, time
tmp, display, bx, by, seconds, scale = sys.argv[1:7]
env = dict(os.environ, DISPLAY=display)
deadline = time.monotonic() + 30 * float(scale)
start = None
while time.monotonic() < deadline:
    for name in glob.glob(os.path.join(tmp, "velmo-recordings-*", "audiotmp*")):
        try:
            # More than the header: sound came.
            if os.path.getsize(name) > 44:
                start = time.monotonic()
        except OSError:
            pass
    if start is not None:
        break
    time.sleep(0.005)
if start is None:
    print("none")
    sys.exit(0)
time.sleep(max(0.0, start + float(seconds) - 0.6 - time.monotonic()))
subprocess.run(["xdotool", "mousemove", bx, by, "sleep", "0.2",
                "mousemove", str(int(bx) + 1), by, "sleep", "0.2", "mousedown", "1"],
               env=env, check=True)
released = time.monotonic()
subprocess.run(["xdotool", "mouseup", "1"], env=env, check=True)
# The recording is finished when its file stops growing.
size, steady_since = -1, time.monotonic()
deadline = time.monotonic() + 20 * float(scale)
while time.monotonic() < deadline and time.monotonic() - steady_since < 1.0:
    now = sum(os.path.getsize(n) for n in glob.glob(os.path.join(tmp, "velmo-recordings-*", "audiotmp*")))
    if now != size:
        size, steady_since = now, time.monotonic()
    time.sleep(0.05)
print(f"{released - start:.3f}")
EOF
  ) || asked=none
  if [ "$asked" = none ]; then
    fail "$tag: no sound reached the temporary recording"
    cat "$dir/kamview.log"
    return
  fi
  shot "$display" "$artifacts/sound-review-$tag.png"
  local sound
  sound=$(find "$dir"/tmp -path '*/velmo-recordings-*/audiotmp*' -type f | head -1)
  [ -n "$sound" ] || { fail "$tag: no sound recording in the temporary folder"; return; }

  # Decoded to one channel and measured: length, onset and every window.
  local decoded=$dir/decoded.wav verdict
  gst-launch-1.0 -q filesrc location="$sound" ! decodebin ! audioconvert \
    ! audio/x-raw,format=S16LE,channels=1 ! wavenc ! filesink location="$decoded" >/dev/null 2>&1 ||
    { fail "$tag: the sound recording does not decode"; return; }
  verdict=$(python3 - "$decoded" "$asked" "$tone_hz" <<'EOF'
import math, struct, sys, wave
path, asked, hz = sys.argv[1], float(sys.argv[2]), float(sys.argv[3])
w = wave.open(path)
rate, n = w.getframerate(), w.getnframes()
x = struct.unpack("<%dh" % n, w.readframes(n))
def tone(start, length):
    """Level and the share of the window's energy at hz (Goertzel)."""
    a, b = int(round(start * rate)), int(round((start + length) * rate))
    k = 2 * math.cos(2 * math.pi * hz / rate)
    s1 = s2 = e = 0.0
    for v in x[a:b]:
        e += v * v
        s1, s2 = v + k * s1 - s2, s1
    p = s1 * s1 + s2 * s2 - k * s1 * s2
    return math.sqrt(e / max(1, b - a)), (2 * p / ((b - a) * e) if e else 0)
problems = []
seconds = n / rate
if abs(seconds - asked) > 0.03 * asked:
    problems.append(f"it lasts {seconds:.3f} s where the recording ran {asked:.3f} s")
steady = tone(seconds / 2, 0.1)[0]
good = lambda r: r[1] > 0.8 and r[0] > 0.8 * steady
onset = 0.0
while onset < 0.1 and not good(tone(onset, 0.01)):
    onset += 0.01
if onset >= 0.1:
    problems.append("no tone in its first 100 ms")
t = onset
while t + 0.1 <= seconds and len(problems) < 4:
    if not good(tone(t, 0.1)):
        problems.append(f"no tone in the window at {t:.1f} s")
    t += 0.1
print("; ".join(problems) if problems else f"ok {seconds:.3f} s of tone for {asked:.3f} s")
EOF
  ) || verdict="the analysis failed"
  case $verdict in
    ok*) echo "$tag: $verdict" ;;
    *) fail "$tag: the sound recording: $verdict" ;;
  esac

  kill "$app" 2>/dev/null || true
  wait "$app" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  "$sound_server" stop "$server_dir"
}

for lang in "${langs[@]}"; do
  run "$lang"
done
xvfb_end
