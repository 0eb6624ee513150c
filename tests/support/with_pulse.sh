#!/usr/bin/env bash
# Runs a command beside a private PulseAudio server and takes the server down
# afterwards. The server has one null output, "nani_test" (the default, so
# its monitor is the default monitor), listens on a socket in a folder of its
# own and is found through PULSE_SERVER only: a desktop's server, another
# test's, and the user's settings are neither used nor touched. It leaves by
# itself when no client came for a minute, should this script be killed.
#   with_pulse.sh <command> [args...]
# The command sees NANI_PULSE_PID, to stop the server itself mid-test.
set -euo pipefail
dir=$(mktemp -d)
server=""
pacer=""
stop() {
  [ -n "$pacer" ] && kill "$pacer" 2>/dev/null
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  rm -rf "$dir"
}
trap stop EXIT
# A world of the suite's own (own_world.sh), its server this one.
. "$(dirname "$(realpath "$0")")/own_world.sh"
own_world "$dir"
export XDG_RUNTIME_DIR=$dir PULSE_RUNTIME_PATH=$dir/runtime PULSE_STATE_PATH=$dir/state
export PULSE_CONFIG_PATH=$dir/config PULSE_COOKIE=$dir/cookie
export PULSE_SERVER=unix:$dir/native
# -n: none of the system's or the user's start-up scripts, only these modules.
HOME=$dir pulseaudio -n --daemonize=no --use-pid-file=no --exit-idle-time=60 --log-target=stderr \
  -L "module-native-protocol-unix socket=$dir/native auth-anonymous=1" \
  -L "module-null-sink sink_name=nani_test rate=48000 sink_properties=device.description=nani_test" \
  2>"$dir/log" &
server=$!
for _ in $(seq 1 100); do
  pactl info >/dev/null 2>&1 && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.1
done
if ! pactl info >/dev/null 2>&1; then
  echo "with_pulse: the sound server did not start:" >&2
  cat "$dir/log" >&2
  exit 1
fi
# The null sink renders in blocks of up to 2 s while no client asks for less,
# and takes a new request only after its current block, so a show started
# then might hear nothing for that long (a desktop's output keeps a steady
# pace). A reader of its monitor asking for 10 ms keeps it at that pace
# throughout; the test starts once that reader gets sound.
mkfifo "$dir/pace"
parecord --raw --latency-msec=10 -d nani_test.monitor >"$dir/pace" 2>/dev/null &
pacer=$!
exec 4<"$dir/pace"
if ! timeout 10 head -c 4096 <&4 >/dev/null; then
  echo "with_pulse: the null sink's monitor gives no sound" >&2
  exit 1
fi
# From now on what the reader gets is thrown away.
cat <&4 >/dev/null &
exec 4<&-
export NANI_PULSE_PID=$server
set +e
"$@"
status=$?
exit $status
