#!/usr/bin/env bash
# CPU share of the running show: starts it on a private virtual screen,
# confirms the chooser for a windowed show (Tab, Space, Enter), and once the
# show's window is up counts the process's CPU time (user + system, all its
# threads) over the given seconds. Prints that as a share of one core, and
# the show's own stats line. Pass NANI_UNPACED=1 in the environment to
# compare with an unpaced show. Arguments after the music (give "" for none)
# go to the show, e.g. --listen.
#   show_cpu.sh <nani> [seconds=20] [music.ogg] [show arguments...]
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
drive_chooser Tab space Return
drive_show
pid=\$(drive_program_pid)
sleep 1  # past the start-up
ticks() { awk '{print \$14 + \$15}' /proc/\$pid/stat; }
before=\$(ticks); started=\$(date +%s%N)
sleep $seconds
after=\$(ticks); ended=\$(date +%s%N)
drive_keys Escape
drive_exit
awk -v t=\$((after - before)) -v hz=\$(getconf CLK_TCK) -v ns=\$((ended - started)) \
  'BEGIN {printf "cpu: %.2f s over %.2f s = %.1f %% of one core\n", t / hz, ns / 1e9, 100 * t / hz / (ns / 1e9)}'
drive_stats
DRIVE
"$here/../../tests/support/with_xvfb.sh" bash drive.sh
