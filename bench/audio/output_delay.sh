#!/usr/bin/env bash
# The sound server's latency for the show's stream beside the show's own
# estimate: plays the music through a private PulseAudio server's null sink
# (tests/support/with_pulse.sh) on a private virtual screen, reads what the
# server reports for the show's stream five times a second for the given
# seconds, then ends the show and prints its stats line, whose output-delay
# is the estimate the picture waits by.
#   output_delay.sh <nani> <music> [seconds=10] [show arguments...]
set -euo pipefail
here=$(dirname "$(realpath "$0")")
nani=$(realpath "$1")
music=$(realpath "$2")
seconds=${3:-10}
shift $(($# < 3 ? $# : 3))
args=""
[ $# -gt 0 ] && args=$(printf ' %q' "$@")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
cat >drive.sh <<DRIVE
. "$here/../../tests/support/drive.sh"
export SDL_AUDIODRIVER=pulseaudio NANI_STATS=1
drive_log=\$PWD/stats.txt
drive_start "$nani" "$music"$args
drive_chooser Tab space Return
drive_show
sleep 1  # past the start-up
for i in \$(seq \$(($seconds * 5))); do
  pactl list sink-inputs | sed -nE 's/^\s*(Buffer|Sink) Latency: ([0-9]+) usec.*/\1 \2/p' | paste -sd' '
  sleep 0.2
done > latency.txt
drive_keys Escape
drive_exit
awk '{b[NR] = \$2 / 1000; s[NR] = \$4 / 1000; t[NR] = b[NR] + s[NR]}
  function median(a, n,   i, j, x) {
    for (i = 2; i <= n; ++i) { x = a[i]; for (j = i - 1; j > 0 && a[j] > x; --j) a[j + 1] = a[j]; a[j + 1] = x }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  END {
    if (NR == 0) { print "the server reported no stream of the show"; exit 1 }
    printf "server, %d samples: buffer %.1f ms + sink %.1f ms = %.1f ms (medians)\n", NR, median(b, NR), median(s, NR), median(t, NR)
  }' latency.txt
drive_stats
DRIVE
"$here/../../tests/support/with_pulse.sh" "$here/../../tests/support/with_xvfb.sh" bash drive.sh
