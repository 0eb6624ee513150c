#!/usr/bin/env bash
# Runs a command against a private virtual X screen (1280 x 1024, 24-bit, or
# the size in NANI_XVFB_SCREEN, e.g. 1024x768) and
# takes the screen down afterwards. The server picks its own free display
# number, so tests running side by side never share or race for one. It does
# not reset when its last client leaves (as a desktop, always holding some
# clients, never does) unless NANI_XVFB_RESET=1 asks for a server that does,
# as one started for nani alone. The command finds the server's process id in
# NANI_XVFB_PID, to take the screen away under a program. The command's sound
# is its own too (own_world.sh): no server but a private one, ALSA's null
# device.
#   with_xvfb.sh <command> [args...]
set -euo pipefail
dir=$(mktemp -d)
. "$(dirname "$(realpath "$0")")/own_world.sh"
own_world "$dir"
mkfifo "$dir/fd"
reset=-noreset
[ "${NANI_XVFB_RESET:-}" = 1 ] && reset=""  # as an X server of its own resets
Xvfb -displayfd 3 -screen 0 "${NANI_XVFB_SCREEN:-1280x1024}x24" -nolisten tcp $reset 3>"$dir/fd" 2>"$dir/log" &
server=$!
stop() { kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; rm -rf "$dir"; }
trap stop EXIT
number=""
read -r -t 20 number <"$dir/fd" || true
if [ -z "$number" ]; then
  echo "with_xvfb: the X server did not start:" >&2
  cat "$dir/log" >&2
  exit 1
fi
export DISPLAY=":$number" NANI_XVFB_PID=$server
set +e
"$@"
status=$?
exit $status
