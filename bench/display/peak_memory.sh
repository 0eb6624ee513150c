#!/usr/bin/env bash
# Peak resident memory of the whole show: starts it on a private virtual
# screen, confirms the chooser with Enter, lets it run, ends it with Esc and
# prints the maximum resident set size that /usr/bin/time reports.
#   peak_memory.sh <nani> [seconds=10] [music.ogg]
# Run it where no music file lies unless one is given: it works in a scratch
# folder and copies the given track there under the show's music file name.
set -euo pipefail
here=$(dirname "$(realpath "$0")")
nani=$(realpath "$1")
seconds=${2:-10}
music=${3:+$(realpath "$3")}
music_name=$(cat "$here/../../data/music-name.txt")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
[ -n "$music" ] && cp "$music" "$music_name"
cat >drive.sh <<DRIVE
. "$here/../../tests/support/drive.sh"
export SDL_AUDIODRIVER=\${SDL_AUDIODRIVER:-dummy}
drive_start /usr/bin/time -o time.txt -v "$nani"
drive_chooser Return
sleep $seconds
drive_keys Escape
drive_exit
DRIVE
"$here/../../tests/support/with_xvfb.sh" bash drive.sh
grep -E 'Maximum resident|Elapsed|Exit status' time.txt
