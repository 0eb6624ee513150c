#!/usr/bin/env bash
# Starts the installed show the way a desktop menu does, from its desktop
# entry: the Exec command in the Path folder. Then drives it like a viewer:
# the chooser "Velvaron", Enter (the defaults: full screen, sound on), a few
# seconds of show, Esc. Passes when the show ran, ended with status 0 and
# played its music: SDL's disk sound driver wrote non-silent samples, and the
# show's own statistics (NANI_STATS=1) saw a non-zero spectrum.
#   launch_test.sh DESKTOP_FILE      (needs DISPLAY; with_xvfb.sh gives one)
set -uo pipefail
entry=$1
work=$(mktemp -d)
. "$(dirname "$(realpath "$0")")/../support/drive.sh"
drive_log=$work/log
trap 'drive_stop; rm -rf "$work"' EXIT

fail() {
  echo "FAIL launch: $*" >&2
  [ -s "$work/log" ] && { echo "-- program output:" >&2; cat "$work/log" >&2; }
  exit 1
}

field() { sed -n "s/^$1=//p" "$entry" | head -1; }
exec_line=$(field Exec)
path=$(field Path)
[ -n "$exec_line" ] || fail "no Exec in $entry"
[ -d "$path" ] || fail "Path '$path' of $entry is not a folder"
# The entry takes no files or URLs: a field code in Exec would be a fault here.
case $exec_line in *%*) fail "unexpected field code in Exec=$exec_line" ;; esac

# As a launcher does: split Exec into words (no quoting is in use) and run
# them in Path, with the program found on PATH.
read -r -a command <<< "$exec_line"
drive_dir=$path
drive_start env SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/sound.raw" NANI_STATS=1 "${command[@]}"
drive_chooser Return || fail "no chooser window titled Velvaron"
drive_show || fail "no show window after Enter"
sleep 4
drive_keys Escape
drive_exit || fail "still running 30 s after Esc"
[ "$drive_status" = 0 ] || fail "exit status $drive_status"

[ -s "$work/sound.raw" ] || fail "the disk sound driver wrote nothing"
audible=$(tr -d '\000' < "$work/sound.raw" | head -c 100000 | wc -c)
[ "$audible" -gt 1000 ] || fail "the sound written was silent: the music was not found in $path"
stats=$(drive_stats) || fail "no statistics line (NANI_STATS=1)"
echo "$stats"
grep -q ' spectrum=nonzero' <<< "$stats" || fail "the show's spectrum stayed zero: the music was not heard"
echo "ok   launched from $entry: Exec=$exec_line in $path, $(stat -c %s "$work/sound.raw") bytes of sound"
