#!/usr/bin/env bash
# nani.scr, the program as a Windows screen saver, under Wine: /s full
# screen until a key or a real mouse move; /p with a window's handle draws
# the preview into it; /c shows the settings and keeps them in the registry;
# and nani.exe asks Windows to keep the display on while it shows (Wine's
# own trace of the request), which the screen saver does not.
#
# usage: saver_tests.sh ZIP WINE_LOADER WINEPREFIX ARCH     (needs DISPLAY)
#   ARCH (i686 or x86_64) builds the preview's host window program.
set -uo pipefail
zip=$(realpath "$1")
wine=$2
export WINEPREFIX=$(realpath "$3")
arch=$4
export WINEDLLOVERRIDES="mscoree,mshtml=" WINEDEBUG=-all
wineserver=$(dirname "$wine")/wineserver
case $wine in *wine64) [ -x /usr/lib/wine/wineserver64 ] && wineserver=/usr/lib/wine/wineserver64 ;; esac
[ -x "$wineserver" ] || wineserver=wineserver

folder=$(mktemp -d "$WINEPREFIX/drive_c/nani-saver.XXXXXX")
work=$(mktemp -d)
cleanup() {
  drive_stop
  "$wineserver" -k 2> /dev/null
  rm -rf "$folder" "$work"
}
trap cleanup EXIT
. "$(dirname "$0")/../support/check.sh"
. "$(dirname "$0")/../support/drive.sh"

(cd "$folder" && cmake -E tar xf "$zip")
app=$folder/nani
# Sound of the test's own: ALSA's null device, no server (own_world.sh;
# with_xvfb.sh gives the same, this keeps it when run alone).
. "$(dirname "$0")/../support/own_world.sh"
own_world "$work"
"$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f > /dev/null 2>&1
"$wine" reg delete 'HKCU\Software\nani' /f > /dev/null 2>&1
timeout 300 "$wineserver" -w || { echo "Wine's set-up did not end within 5 minutes" >&2; exit 1; }
screen=$(xdpyinfo | awk '/dimensions:/ {print $2}')

# The waits below are bounds that only catch a hang (tests/support/drive.sh).
drive_dir=$app drive_log=$work/log
run() { drive_start env HOME="$work" WINEDEBUG="${debug:--all}" "$wine" "$@"; }
window() { drive_window "$1" 60; }
ended() {  # true once the program ended, with status 0
  drive_exit 60 || { drive_stop; "$wineserver" -k 2> /dev/null; return 1; }
  timeout 60 "$wineserver" -w || { "$wineserver" -k 2> /dev/null; return 1; }
  [ "$drive_status" = 0 ]
}
size() { drive_xwininfo "$1" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}'; }
shot() {  # window id, name: a screenshot of it (kept in $NANI_SCREENSHOTS)
  # Without an id, import would wait for a click on a window, for ever.
  [ -n "$1" ] || { echo "no window to take a picture of" >&2; return 1; }
  timeout 60 import -window "$1" "$work/$2.png" || return 1
  [ -n "${NANI_SCREENSHOTS:-}" ] && cp "$work/$2.png" "$NANI_SCREENSHOTS/saver-$2.png"
  return 0
}
lit() { convert "$work/$1.png" -colorspace gray -threshold 0 -format '%[fx:mean]' info:; }
white() { convert "$work/$1.png" -colorspace gray -threshold 99% -format '%[fx:mean]' info:; }
above() { awk -v a="$1" -v b="$2" 'BEGIN {exit !(a > b)}'; }
# The window's picture: lines on black, not the white the preview's host paints.
covered() { above "$(lit "$1")" 0.05 && above 0.01 "$(white "$1")"; }
# Screenshots of the window until it shows the picture (or a minute went by).
drawn() {  # window id, name
  local end=$((SECONDS + 60))
  for (( ; ; )); do
    sleep 0.5
    shot "$1" "$2" || return 1
    covered "$2" && return 0
    [ "$SECONDS" -le "$end" ] || return 1
  done
}

echo "-- /s: full screen, until a key"
run nani.scr /s
saver=$(window nani)
check "/s shows a window over the whole screen ($screen)" test -n "$saver" -a "$(size "$saver")" = "$screen"
check "its picture has lines" drawn "$saver" full-screen
check "no chooser comes up" test -z "$(xdotool search --name '^Velvaron$' 2> /dev/null)"
xdotool key a
check "a key ends it, status 0" ended

echo "-- /s: a nudge of the mouse is no move; a real one ends it"
xdotool mousemove 600 500
run nani.scr /s
saver=$(window nani)
drawn "$saver" nudged
xdotool mousemove 601 500
sleep 0.3
xdotool mousemove 601 501
sleep 1
check "the window appearing under the pointer, and 1-pixel nudges, leave it running" drive_running
xdotool mousemove 700 600
check "a real move ends it, status 0" ended

echo "-- /p: the preview inside a window it is given"
"$arch-w64-mingw32-g++" -O2 -static -mwindows -o "$app/preview_host.exe" "$(dirname "$0")/preview_host.cpp" ||
  check "the preview host builds" false
run preview_host.exe nani.scr
host=$(window "nani preview host")
check "the preview host's 320x240 window shows the picture" drawn "$host" preview
check "no window of the show's own comes up" test -z "$(xdotool search --onlyvisible --name '^nani$' 2> /dev/null)"
touch "$app/close"  # the host closes its window
check "closing the host's window ends the preview, status 0" ended

echo "-- /c: the settings, kept in the registry"
run nani.scr /c
settings=$(window "nani screen saver")
check "/c shows the settings 'nani screen saver'" test -n "$settings"
shot "$settings" settings
# Focus starts on "sound" (off): Space ticks it; Enter keeps it.
drive_focus "nani screen saver"
xdotool key space Return
check "OK ends the settings, status 0" ended
kept=$("$wine" reg query 'HKCU\Software\nani' 2> /dev/null | tr -d '\r' | awk '/REG_DWORD/ {print $1 "=" $3}' | sort | tr '\n' ' ')
check "they are kept under HKCU\\Software\\nani: sound on, listen off, loop on ($kept)" \
  test "$kept" = "listen=0x0 loop=0x1 sound=0x1 "
run nani.scr /c
settings=$(window "nani screen saver")
drive_focus "nani screen saver"
shot "$settings" settings-again
xdotool key Escape
ended
kept_after=$("$wine" reg query 'HKCU\Software\nani' 2> /dev/null | tr -d '\r' | awk '/REG_DWORD/ {print $1 "=" $3}' | sort | tr '\n' ' ')
check "Esc changes nothing ($kept_after)" test "$kept_after" = "$kept"

echo "-- the display kept on while nani.exe shows, not by the screen saver"
requests() { grep -c 'NtSetThreadExecutionState (0x80000002' "$work/log"; }
clears() { grep -c 'NtSetThreadExecutionState (0x80000000' "$work/log"; }
debug=warn+ntdll run nani.exe
window Velvaron > /dev/null
drive_focus Velvaron
xdotool key Return
drawn "$(window nani)" show
check "the show asks for the display to stay on ($(requests) requests)" test "$(requests)" = 1
check "not before the show ends ($(clears) clears)" test "$(clears)" = 0
xdotool key Escape
ended
check "and lets it go when the show ends ($(clears) clears)" test "$(clears)" = 1
debug=warn+ntdll run nani.scr /s
drawn "$(window nani)" traced
xdotool key a
ended
check "the screen saver asks nothing of the display ($(requests) requests)" test "$(requests)" = 0

check_summary
