#!/usr/bin/env bash
# A private sound server for the tests: PulseAudio with none of this
# machine's configuration, in a folder of its own, offering one input,
# "VirtualMic", that carries a known tone. The tone is a sine played into a
# null output whose monitor is remapped into an input, the way a desktop's
# virtual microphone is made; such an input starts late (with the output's
# next block), as real ones may.
#
#   private-sound-server.sh start FOLDER [OWNER_PID] [FREQUENCY_HZ]
#       Makes FOLDER (or takes it empty; keep its path short, it holds the
#       socket), starts the server there, waits (bounded) until the input is
#       listed and prints the address for PULSE_SERVER. With OWNER_PID the
#       server is ended and FOLDER removed once that process is gone, so a
#       test that dies leaves nothing behind. Exit 0; 1 with the reason and
#       the server's log on stderr; 77 when PulseAudio is not installed.
#   private-sound-server.sh stop FOLDER
#       Ends the server (bounded) and removes FOLDER.
set -euo pipefail

readonly input=VirtualMic
readonly output=VelmoToneOut

usage() {
  echo "usage: $0 start FOLDER [OWNER_PID] [FREQUENCY_HZ] | stop FOLDER" >&2
  exit 2
}

# The bound of every wait, stretched as the slower test builds ask.
scale=$(awk -v s="${VELMO_TEST_TIME_SCALE:-1}" 'BEGIN { v = s + 0; if (v < 1) v = 1; print int(v + 0.999) }')

alive() { kill -0 "$1" 2>/dev/null; }

# Ends a process we started: politely, then (after about 5 s) for good.
end_process() {  # pid
  alive "$1" || return 0
  kill -TERM "$1" 2>/dev/null || true
  for _ in $(seq 1 $((50 * scale))); do
    alive "$1" || return 0
    sleep 0.1
  done
  kill -KILL "$1" 2>/dev/null || true
}

stop() {  # folder
  local folder=$1
  [ -d "$folder" ] || return 0
  # The watch is only a shell loop: ended at once, not after its sleep.
  [ -s "$folder/watch.pid" ] && { kill -KILL "$(cat "$folder/watch.pid")" 2>/dev/null || true; }
  [ -s "$folder/server.pid" ] && end_process "$(cat "$folder/server.pid")"
  rm -rf "$folder"
}

start() {  # folder owner frequency
  local folder=$1 owner=${2:-} frequency=${3:-1000}
  for tool in pulseaudio pactl; do
    command -v "$tool" >/dev/null 2>&1 || {
      echo "SKIP: $tool is not installed (scripts/install-deps.sh installs it)" >&2
      exit 77
    }
  done
  [[ $frequency =~ ^[0-9]+$ ]] || { echo "the frequency must be whole hertz" >&2; exit 2; }
  [ -z "$owner" ] || [[ $owner =~ ^[0-9]+$ ]] || { echo "OWNER_PID must be a process id" >&2; exit 2; }
  [ -d "$folder" ] || mkdir -m 700 "$folder" || exit 1
  folder=$(cd "$folder" && pwd)
  [ -z "$(ls -A "$folder")" ] || { echo "$folder is not empty" >&2; exit 1; }
  mkdir -m 700 "$folder/run" "$folder/config" "$folder/state"
  # Clients of this server never start one of their own.
  printf 'autospawn = no\n' >"$folder/client.conf"
  local address=unix:$folder/native

  # -n: no default script; only these modules. No session bus, no display,
  # no real-time scheduling: nothing of the desktop around the test.
  env -u DBUS_SESSION_BUS_ADDRESS -u DISPLAY -u WAYLAND_DISPLAY \
    HOME="$folder" XDG_CONFIG_HOME="$folder/config" XDG_RUNTIME_DIR="$folder/run" \
    PULSE_RUNTIME_PATH="$folder/run/pulse" PULSE_STATE_PATH="$folder/state" \
    PULSE_CLIENTCONFIG="$folder/client.conf" \
    pulseaudio -n --daemonize=no --system=false --exit-idle-time=-1 --use-pid-file=no \
    --high-priority=no --realtime=no --log-level=notice --log-target=stderr \
    -L "module-native-protocol-unix socket=$folder/native auth-anonymous=1" \
    -L "module-null-sink sink_name=$output sink_properties=device.description=$output" \
    -L "module-sine sink=$output frequency=$frequency" \
    -L "module-remap-source source_name=$input master=$output.monitor source_properties=device.description=$input" \
    </dev/null >"$folder/server.log" 2>&1 &
  local server=$!
  echo "$server" >"$folder/server.pid"

  if [ -n "$owner" ]; then
    # Detached from the caller's output, so that a caller reading it to its
    # end is not kept waiting by the watch.
    (
      while alive "$owner" && alive "$server"; do sleep 1; done
      end_process "$server"
      rm -rf "$folder"
    ) </dev/null >/dev/null 2>&1 &
    echo $! >"$folder/watch.pid"
  fi

  for _ in $(seq 1 $((200 * scale))); do
    if ! alive "$server"; then
      echo "the sound server ended at its start; its log:" >&2
      cat "$folder/server.log" >&2
      stop "$folder"
      exit 1
    fi
    if PULSE_CLIENTCONFIG="$folder/client.conf" pactl --server="$address" list short sources \
      2>/dev/null | cut -f2 | grep -qx "$input"; then
      echo "$address"
      exit 0
    fi
    sleep 0.1
  done
  echo "the sound server did not offer $input within $((20 * scale)) s; its log:" >&2
  cat "$folder/server.log" >&2
  stop "$folder"
  exit 1
}

case "${1:-}" in
  start)
    if [ $# -lt 2 ] || [ $# -gt 4 ]; then usage; fi
    start "$2" "${3:-}" "${4:-}"
    ;;
  stop)
    if [ $# -ne 2 ]; then usage; fi
    stop "$2"
    ;;
  *) usage ;;
esac
