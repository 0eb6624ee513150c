#!/usr/bin/env bash
# CPU share of the running show: starts it on a private virtual screen,
# confirms the chooser for a windowed show (Tab, Space, Enter; with
# NANI_SHOW_FULLSCREEN=1 for the full-screen one, Enter), and once the show's
# window is up counts the CPU time (user + system, all threads) of the show
# and of the X server over the given seconds. Prints each as a share of one
# core, and the show's own stats line. The screen's size comes from
# NANI_XVFB_SCREEN (e.g. 1920x1080); NANI_BUSY=N runs N busy processes
# beside the show meanwhile. Pass NANI_UNPACED=1 in the environment to
# compare with an unpaced show. Arguments after the music (give "" for none)
# go to the show, e.g. --listen.
#   NANI_XVFB_SCREEN=1920x1080 NANI_SHOW_FULLSCREEN=1 show_cpu.sh <nani> [seconds=20] [music.ogg] [show arguments...]
set -euo pipefail
here=$(dirname "$(realpath "$0")")
nani=$(realpath "$1")
seconds=${2:-20}
music=${3:+$(realpath "$3")}
shift $(($# < 3 ? $# : 3))
args=""
[ $# -gt 0 ] && args=$(printf ' %q' "$@")
music_name=$(cat "$here/../../data/music-name.txt")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
[ -n "$music" ] && cp "$music" "$music_name"
cat >drive.sh <<DRIVE
. "$here/../../tests/support/drive.sh"
export SDL_AUDIODRIVER=\${SDL_AUDIODRIVER:-dummy} NANI_STATS=1
drive_log=\$PWD/stats.txt
drive_start "$nani"$args
if [ "${NANI_SHOW_FULLSCREEN:-0}" = 1 ]; then drive_chooser Return; else drive_chooser Tab space Return; fi
drive_show
pid=\$(drive_program_pid)
sleep 1  # past the start-up
busy=()
for i in \$(seq 1 \${NANI_BUSY:-0}); do (while :; do :; done) & busy+=(\$!); done
ticks() { awk '{print \$14 + \$15}' /proc/\$1/stat; }
before=\$(ticks \$pid); xbefore=\$(ticks \$NANI_XVFB_PID); started=\$(date +%s%N)
sleep $seconds
after=\$(ticks \$pid); xafter=\$(ticks \$NANI_XVFB_PID); ended=\$(date +%s%N)
[ \${#busy[@]} -gt 0 ] && kill \${busy[@]}
drive_keys Escape
drive_exit
share() {
  awk -v who="\$1" -v t=\$2 -v hz=\$(getconf CLK_TCK) -v ns=\$((ended - started)) \
    'BEGIN {printf "%s cpu: %.2f s over %.2f s = %.1f %% of one core\n", who, t / hz, ns / 1e9, 100 * t / hz / (ns / 1e9)}'
}
share show \$((after - before))
share "X server" \$((xafter - xbefore))
share "show + X server" \$((after - before + xafter - xbefore))
drive_stats
DRIVE
"$here/../../tests/support/with_xvfb.sh" bash drive.sh
