#!/usr/bin/env bash
# Starts the installed show the way a desktop menu does, from its desktop
# entry: the Exec command with its %F left out, in an empty folder (a menu
# starts it wherever the session is). Then drives it like a viewer: the
# chooser "Velvaron", Enter (the defaults: full screen, sound on), a few
# seconds of show, Esc. Passes when the show ran, ended with status 0 and
# played the installed demo track: SDL's disk sound driver wrote non-silent
# samples, and the show's own statistics (NANI_STATS=1) saw a non-zero
# spectrum. With MUSIC (a short song), the file is handed in for %F, as
# "Open with" does: the show plays it and ends by itself when it ends.
#   launch_test.sh DESKTOP_FILE [MUSIC]   (needs DISPLAY; with_xvfb.sh gives one)
set -uo pipefail
entry=$1
music=${2:+$(realpath "$2")}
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
[ -n "$exec_line" ] || fail "no Exec in $entry"
# The entry takes files: exactly one field code, %F, as the last word.
case $exec_line in *" %F") ;; *) fail "Exec=$exec_line does not end in %F" ;; esac
case ${exec_line% %F} in *%*) fail "another field code in Exec=$exec_line" ;; esac
grep -q '^Path=' "$entry" && fail "the entry still sets a folder to start in"

# As a launcher does: split Exec into words (no quoting is in use), put the
# files in place of %F, and run them with the program found on PATH.
read -r -a command <<< "${exec_line% %F}"
[ -n "$music" ] && command+=("$music")
mkdir "$work/empty"
drive_dir=$work/empty
drive_start env SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/sound.raw" NANI_STATS=1 "${command[@]}"
drive_chooser Return || fail "no chooser window titled Velvaron"
drive_show || fail "no show window after Enter"
if [ -n "$music" ]; then
  drive_exit || fail "still running 30 s into a show of a short song"
else
  sleep 4
  drive_keys Escape
  drive_exit || fail "still running 30 s after Esc"
fi
[ "$drive_status" = 0 ] || fail "exit status $drive_status"

[ -s "$work/sound.raw" ] || fail "the disk sound driver wrote nothing"
audible=$(tr -d '\000' < "$work/sound.raw" | head -c 100000 | wc -c)
[ "$audible" -gt 1000 ] || fail "the sound written was silent: the music was not found"
stats=$(drive_stats) || fail "no statistics line (NANI_STATS=1)"
echo "$stats"
grep -q ' spectrum=nonzero' <<< "$stats" || fail "the show's spectrum stayed zero: the music was not heard"
grep -q 'no music file' "$work/log" && fail "the show found no music"
echo "ok   launched from $entry: Exec=$exec_line${music:+ with $music}, $(stat -c %s "$work/sound.raw") bytes of sound"
