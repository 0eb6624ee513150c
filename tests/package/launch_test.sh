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
pid=""
trap '[ -n "$pid" ] && kill "$pid" 2> /dev/null; rm -rf "$work"' EXIT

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
(cd "$work/empty" && SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/sound.raw" NANI_STATS=1 \
  "${command[@]}" > "$work/log" 2>&1; echo $? > "$work/status") &
pid=$!

window() {  # title, tenths of a second to wait
  local id
  for ((i = 0; i < $2; i++)); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2> /dev/null | head -1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    [ -e "$work/status" ] && return 1
    sleep 0.1
  done
  return 1
}

window Velvaron 150 > /dev/null || fail "no chooser window titled Velvaron"
xdotool key Return
window nani 150 > /dev/null || fail "no show window after Enter"
if [ -n "$music" ]; then
  for ((i = 0; i < 300; i++)); do [ -s "$work/status" ] && break; sleep 0.1; done
  [ -s "$work/status" ] || fail "still running 30 s into a show of a short song"
else
  sleep 4
  xdotool key Escape
  for ((i = 0; i < 50; i++)); do [ -s "$work/status" ] && break; sleep 0.1; done
  [ -s "$work/status" ] || fail "still running 5 s after Esc"
fi
[ "$(cat "$work/status")" = 0 ] || fail "exit status $(cat "$work/status")"
pid=""

[ -s "$work/sound.raw" ] || fail "the disk sound driver wrote nothing"
audible=$(tr -d '\000' < "$work/sound.raw" | head -c 100000 | wc -c)
[ "$audible" -gt 1000 ] || fail "the sound written was silent: the music was not found"
stats=$(grep '^nani: frames=' "$work/log") || fail "no statistics line (NANI_STATS=1)"
echo "$stats"
grep -q ' spectrum=nonzero' <<< "$stats" || fail "the show's spectrum stayed zero: the music was not heard"
grep -q 'no music file' "$work/log" && fail "the show found no music"
echo "ok   launched from $entry: Exec=$exec_line${music:+ with $music}, $(stat -c %s "$work/sound.raw") bytes of sound"
