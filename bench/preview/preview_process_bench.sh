#!/usr/bin/env bash
# Kamview's idle preview against the bare pipeline, each a whole process on
# a virtual X server of its own (1280x1024), both fed by the simulated
# camera at 640x480 YUY2, 30 frames a second, shown 1:1:
#   - Kamview as a person starts it (its window and preview, nothing else);
#   - the bare pipeline, velmo_preview_probe bare: the same camera's frames
#     through GStreamer's converter into an X window (ximagesink).
# Per side and round, after a start-up that is not measured:
#   - CPU: the process's and its X server's user + system time over the
#     same SECONDS, per second of wall time;
#   - camera to screen: the camera logs when it hands each frame on
#     (VELMO_SIMCAM_FRAME_LOG), velmo_preview_probe watch reads the frame
#     counter off the screen and notes when each value first shows; the
#     difference per frame, its median and 90th percentile.
# The sides alternate, round after round; the summary gives the medians
# over the rounds and each ratio Kamview / bare.
#
# Usage: bench/preview/preview_process_bench.sh BUILD_DIR
#        (VELMO_BENCH_ROUNDS, default 3; VELMO_BENCH_SECONDS, default 20)
set -euo pipefail

. "$(dirname "$0")/../../app/tests/xvfb_support.sh"
xvfb_args "$@"
xvfb_require Xvfb xdotool xwininfo python3

program=$build/bin/kamview
probe=$build/bench/velmo_preview_probe
for p in "$program" "$probe" "$build/bin/reg"; do
  [ -x "$p" ] || { echo "FAIL: no $p"; exit 1; }
done
rounds=${VELMO_BENCH_ROUNDS:-3}
seconds=${VELMO_BENCH_SECONDS:-20}
# Kamview's start: the windows, the skin, the settings copy 3 to 7.5 s after.
settle=10
ticks=$(getconf CLK_TCK)
xvfb_begin preview-process-bench

cpu_ticks() {  # pid
  awk '{ print $14 + $15 }' "/proc/$1/stat"
}

results=$work/results.txt
: >"$results"

# Ends the side's program and X server; after a failure, shows its output.
end_side() {  # failure-text
  if [ $# -gt 0 ]; then
    fail "$side: $1"
    cat "$dir/out.log"
  fi
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
}

run_side() {  # side round
  local side=$1 dir=$work/$1-$2
  mkdir -p "$dir"
  local display xvfb pid=""
  start_xvfb 1280x1024 "$dir" || return
  display_env "$display" "$dir/run"
  local frames=$dir/frames.log x y
  if [ "$side" = kamview ]; then
    local registry=$dir/registry
    mkdir -p "$registry"
    VELMO_REGISTRY_DIR=$registry "$build/bin/reg" import "$build/data/registry/VelmoWebcam.reg" >/dev/null
    "${on_display[@]}" VELMO_REGISTRY_DIR="$registry" VELMO_SIMCAM=3f1c:c5a1 \
      VELMO_SIMCAM_FRAME_LOG="$frames" "$program" >"$dir/out.log" 2>&1 &
    pid=$!
    pids+=("$pid")
    local found
    found=$(find_sized "$display" 752x733 60)
    [ -n "$found" ] || { end_side "no Kamview window"; return; }
    read -r _ x y <<<"$found"
    x=$((x + 52)) y=$((y + 80))  # the preview panel
  else
    "${on_display[@]}" VELMO_SIMCAM=3f1c:c5a1 VELMO_SIMCAM_FRAME_LOG="$frames" \
      "$probe" bare >"$dir/out.log" 2>&1 &
    pid=$!
    pids+=("$pid")
    local window info
    window=$(find_window "$display" '^Velmo bare preview$')
    [ -n "$window" ] || { end_side "no bare preview window"; return; }
    info=$(DISPLAY=$display xwininfo -id "$window")
    x=$(sed -n 's/^ *Absolute upper-left X: *//p' <<<"$info")
    y=$(sed -n 's/^ *Absolute upper-left Y: *//p' <<<"$info")
  fi
  sleep "$settle"
  [ -s "$frames" ] || { end_side "the camera delivered no frame"; return; }

  local p0 x0 p1 x1
  p0=$(cpu_ticks "$pid") x0=$(cpu_ticks "$xvfb")
  sleep "$seconds"
  p1=$(cpu_ticks "$pid") x1=$(cpu_ticks "$xvfb")

  if ! DISPLAY=$display "$probe" watch "$x" "$y" "$seconds" >"$dir/seen.log"; then
    end_side "no frame counter on the screen at $x,$y"
    return
  fi
  end_side

  python3 - "$side" "$(((p1 - p0)))" "$(((x1 - x0)))" "$ticks" "$seconds" \
    "$frames" "$dir/seen.log" >>"$results" <<'PY'
import statistics, sys
side, proc, server, ticks, seconds, frames, seen = sys.argv[1:]
handed = {}
for line in open(frames):
    n, t = line.split()
    handed[int(n) % 1000000] = int(t)
lat = sorted((int(t) - handed[int(n)]) / 1e6 for n, t in (l.split() for l in open(seen))
             if int(n) in handed)
p90 = lat[int(0.9 * (len(lat) - 1))] if lat else float("nan")
per = float(ticks) * float(seconds)
print(side, int(proc) / per, int(server) / per, statistics.median(lat) if lat else float("nan"),
      p90, len(lat))
PY
}

for round in $(seq 1 "$rounds"); do
  if [ $((round % 2)) -eq 1 ]; then order="kamview bare"; else order="bare kamview"; fi
  for side in $order; do
    run_side "$side" "$round"
  done
done

python3 - "$results" <<'PY'
import statistics, sys
rows = [l.split() for l in open(sys.argv[1])]
def med(side, k):
    v = [float(r[k]) for r in rows if r[0] == side]
    return statistics.median(v) if v else float("nan")
print("%-8s %10s %10s %12s %12s %8s" % ("side", "cpu/s", "X cpu/s", "lat med ms", "lat p90 ms", "frames"))
for r in rows:
    print("%-8s %10.4f %10.4f %12.2f %12.2f %8s" % (r[0], float(r[1]), float(r[2]), float(r[3]), float(r[4]), r[5]))
k, b = "kamview", "bare"
print("median   cpu ratio %.2f  (with X server %.2f)  latency ratio %.2f  (p90 %.2f)" % (
    med(k, 1) / med(b, 1), (med(k, 1) + med(k, 2)) / (med(b, 1) + med(b, 2)),
    med(k, 3) / med(b, 3), med(k, 4) / med(b, 4)))
PY
xvfb_end
