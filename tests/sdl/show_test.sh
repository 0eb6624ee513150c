#!/usr/bin/env bash
# Runs the real program on a virtual screen and drives it like a viewer:
# keys and clicks through xdotool, a close request as a window manager sends
# it, geometry through xwininfo and the picture through screenshots.
#   show_test.sh <nani> <nani-x-close> <case> [nani-make-track]
# Needs DISPLAY (with_xvfb.sh provides a private one), except the no-display case. Screenshots are kept in
# $NANI_SHOT_DIR when that is set.
set -uo pipefail
nani=$(realpath "$1")
xclose=$(realpath "$2")
case=$3
maketrack=${4:+$(realpath "$4")}
. "$(dirname "$(realpath "$0")")/../support/cpu_wait.sh"
. "$(dirname "$(realpath "$0")")/../support/drive.sh"

music_name=$(cat "$(dirname "$(realpath "$0")")/../../data/music-name.txt")
broken_music=$(dirname "$(realpath "$0")")/../fuzz/decoder-regressions/broken-chained.ogg
work=$(mktemp -d)
trap 'drive_stop; rm -rf "$work"' EXIT
cd "$work"  # the show looks for its music here: none unless a case makes it
drive_log=$work/log
export SDL_AUDIODRIVER=dummy
# No desktop portal and no zenity or kdialog unless a case brings them: the
# chooser then has no music button, whatever the machine has installed.
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus"
mkdir "$work/bin"
symbolizer=$(command -v llvm-symbolizer) && ln -s "$symbolizer" "$work/bin/"
show_path="$work/bin"
# Every show prints its stats line when it ends; the cases check it.
export NANI_STATS=1
args=()  # the program's command line, set by a case

fail() {
  echo "FAIL ($case): $*" >&2
  [ -s log ] && { echo "-- program output:" >&2; cat log >&2; }
  exit 1
}

# Starts the program with the arguments in $args, and with $show_path for
# its PATH.
start() { drive_start env PATH="$show_path" "$nani" "${args[@]}"; }

# Waits for the program to end (a minute at most: a hang), its status then
# in $drive_status; fails if a window titled "nani" shows up meanwhile and
# $1 is "no-show".
wait_exit() {
  local end=$((SECONDS + 60))
  while [ "$SECONDS" -le "$end" ]; do
    if [ "${1:-}" = no-show ] && xdotool search --onlyvisible --name '^nani$' >/dev/null 2>&1; then
      fail "the show window appeared"
    fi
    drive_ended && return 0
    sleep 0.1
  done
  return 1
}

# The show's one stats line; $1 is what its spectrum field must say.
expect_stats() {
  local pattern='^nani: frames=[0-9]+ asked=[0-9]+ seconds=[0-9]+\.[0-9]{3} fps=[0-9]+\.[0-9]{2} presents=[0-9]+ refresh=[0-9]+Hz pacing=(vsync|timer|unpaced) spectrum=(zero|nonzero) output-delay=(none|-?[0-9]+\.[0-9]ms)$'
  [ "$(grep -cE "$pattern" log)" = 1 ] || fail "not exactly one stats line"
  grep -E "$pattern" log | grep -q " spectrum=$1 " || fail "stats line does not say spectrum=$1"
  return 0
}

geometry() { drive_xwininfo "$1" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}'; }

shot() {
  import -window root "$1.png" || fail "no screenshot"
  [ -n "${NANI_SHOT_DIR:-}" ] && cp "$1.png" "$NANI_SHOT_DIR/$case-$1.png"
}

# Fraction of non-black pixels in a region of a screenshot.
lit() { convert "$1.png" -crop "$2" +repage -colorspace gray -threshold 0 -format '%[fx:mean]' info:; }

above() { awk -v a="$1" -v b="$2" 'BEGIN {exit !(a > b)}'; }

# Fraction of dark (text) pixels in a region of a screenshot.
inked() { convert "$1.png" -crop "$2" +repage -colorspace gray -negate -threshold 50% -format '%[fx:mean]' info:; }

# The chooser's own picture as $1.png (chooser.png unless told).
chooser_shot() {
  import -window "$chooser" "${1:-chooser}.png" || fail "no screenshot of the chooser"
  [ -n "${NANI_SHOT_DIR:-}" ] && cp "${1:-chooser}.png" "$NANI_SHOT_DIR/$case-${1:-chooser}.png"
  return 0
}

# Where the chooser's parts are: the two music lines beside the music
# button, then the drop hint and the keys' hint.
music_lines=278x32+8+99
music_button=86x26+294+102
drop_hint=372x14+8+136
keys_hint=372x14+8+152
right_margin=8x70+380+99

# Takes pictures of the chooser until one differs from $1.png (a minute at
# most: a hang); the last one in chooser.png.
chooser_changes_from() {  # name of the picture before
  local end=$((SECONDS + 60))
  while [ "$SECONDS" -le "$end" ]; do
    chooser_shot
    [ "$(compare -metric AE "$1.png" chooser.png null: 2>&1)" != 0 ] && return 0
    sleep 0.2
  done
  return 1
}

# The lines under the controls hold text, none of it past the window's edge.
chooser_line_shown() {
  chooser_shot
  above "$(inked chooser $music_lines)" 0.01 || fail "no text on the chooser's music lines"
  above "$(inked chooser $drop_hint)" 0.01 || fail "no drop hint under the music lines"
  above "$(inked chooser $keys_hint)" 0.01 || fail "no keys' hint under the drop hint"
  [ "$(inked chooser $right_margin)" = 0 ] || fail "a line runs into the chooser's edge"
}

# Whether the music button is drawn: its grey face fills most of its place.
music_button_shown() {
  chooser_shot "${1:-chooser}"
  above "$(convert "${1:-chooser}.png" -crop $music_button +repage -fill white -opaque '#E1E1E1' \
    -fill black +opaque white -colorspace gray -format '%[fx:mean]' info:)" 0.5
}

# Waits for a line in the file $1 (a minute at most: a hang).
wait_for_line() {
  local end=$((SECONDS + 60))
  while [ "$SECONDS" -le "$end" ]; do
    [ -s "$1" ] && return 0
    sleep 0.1
  done
  return 1
}

# A short track under the name $1, made by the track tool.
make_track() {
  [ -x "$maketrack" ] || fail "no track tool given"
  "$maketrack" "$1" --seconds 30 >/dev/null || fail "the track tool failed"
}

# The chooser up, then the keys; returns the chooser's id in $chooser.
chooser_then() {
  start
  chooser=$(drive_window Velvaron) || fail "no chooser window titled Velvaron"
  [ "$(geometry "$chooser")" = 388x171 ] || fail "chooser is $(geometry "$chooser")"
  [ $# -gt 0 ] && drive_keys "$@"
  return 0
}

# The show comes up with the given size, its picture gets lines, and Esc
# ends it with status 0 (how soon is printed; bench/display/show_rates.sh
# measures it).
expect_show() {
  local show
  show=$(drive_window nani) || fail "no show window"
  # The window may take its title before its size (a window manager's
  # answer comes when it comes): looked at until it has it.
  local end=$((SECONDS + 60))
  until [ "$(geometry "$show")" = "$1" ] || [ "$SECONDS" -gt "$end" ]; do sleep 0.1; done
  [ "$(geometry "$show")" = "$1" ] || fail "show window is $(geometry "$show"), not $1"
  # Lines pile up from the first frames on: looked at until they show, for
  # as long as only a hang would take.
  local centre
  end=$((SECONDS + 60))
  while [ "$SECONDS" -le "$end" ]; do
    sleep 0.5
    shot show
    centre=$(lit show 640x480+320+272)
    above "$centre" 0.02 && break
  done
  above "$centre" 0.02 || fail "picture still black after a minute (lit $centre)"
  if [ "$1" = 1280x1024 ]; then
    # The 4:3 picture fills the width; bars above and below it stay black.
    [ "$(lit show 1280x30+0+0)" = 0 ] || fail "no black bar above the picture"
    [ "$(lit show 1280x30+0+994)" = 0 ] || fail "no black bar below the picture"
  fi
  local pressed=$(date +%s%N)
  drive_keys Escape
  wait_exit || fail "still running a minute after Esc"
  [ "$drive_status" = 0 ] || fail "exit status $drive_status after Esc"
  echo "ended $(( ($(date +%s%N) - pressed) / 1000000 )) ms after Esc"
  expect_stats "${2:-zero}"
}

# A case named wm-<case> runs <case> under a window manager (Openbox): the
# full-screen request, focus and decorations then go through it.
base=${case#wm-}
wm=""
if [ "$base" != "$case" ]; then
  openbox --sm-disable >/dev/null 2>&1 &
  wm=$!
  trap 'drive_stop; kill "$wm" 2>/dev/null; rm -rf "$work"' EXIT
  for ((i = 0; i < 100; i++)); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
  done
  xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' || fail "the window manager did not start"
fi

case $base in
  cancel)  # Esc in the chooser: status 1 and no show
    chooser_then
    shot chooser
    # A caption that may be moved but offers no close (or other) button.
    xprop -id "$chooser" _MOTIF_WM_HINTS | grep -q '= 0x3, 0x4, 0xa, 0x0, 0x0$' ||
      fail "chooser asks for other buttons: $(xprop -id "$chooser" _MOTIF_WM_HINTS)"
    drive_keys Escape
    wait_exit no-show || fail "still running after Esc in the chooser"
    [ "$drive_status" = 1 ] || fail "exit status $drive_status after cancel"
    grep -q '^nani: frames=' log && fail "a stats line without a show"
    ;;
  music-fifo)  # a FIFO under the music's name: not waited on, the show runs silent
    mkfifo "$music_name"
    chooser_then Tab space Return
    expect_show 1024x768
    ;;
  bare-server)  # nani the X server's only client: no reset between the chooser and the show
    # A server resets when its last client leaves, and a connection made
    # meanwhile is closed unanswered: the show then could not open. A mark on
    # the root window lives until such a reset.
    [ "${NANI_XVFB_RESET:-}" = 1 ] || fail "needs a server that resets (NANI_XVFB_RESET=1)"
    chooser_then
    xprop -root -f NANI_MARK 8s -set NANI_MARK kept
    sleep 0.3
    # From a client that is gone at once, as a keyboard is no client.
    xdotool key --delay 0 Return
    sleep 1
    show=$(drive_window nani) || fail "no show window"
    xprop -root NANI_MARK | grep -q '"kept"' || fail "the X server reset between the chooser and the show"
    drive_keys Escape
    wait_exit || fail "still running 15 s after Esc"
    [ "$drive_status" = 0 ] || fail "exit status $drive_status"
    ;;
  close-chooser)  # a close request on the chooser is cancel
    chooser_then
    "$xclose" "$chooser" || fail "cannot send the close request"
    wait_exit no-show || fail "still running after closing the chooser"
    [ "$drive_status" = 1 ] || fail "exit status $drive_status after closing the chooser"
    ;;
  enter)  # defaults: full screen
    chooser_then Return
    expect_show 1280x1024
    ;;
  close-show)  # a close request on the show ends it like Esc
    chooser_then Return
    show=$(drive_window nani) || fail "no show window"
    sleep 0.5
    "$xclose" "$show" || fail "cannot send the close request"
    wait_exit || fail "still running a minute after the close request"
    [ "$drive_status" = 0 ] || fail "exit status $drive_status after the close request"
    expect_stats zero
    ;;
  # Focus starts on sound; Tab walks sound, fullscreen, loop, sound; Shift+Tab
  # walks back; Space toggles the focused box. Only the fullscreen flag shows
  # from outside: as the size of the show window.
  tab-space) chooser_then Tab space Return; expect_show 1024x768 ;;
  tab-wraps) chooser_then Tab Tab Tab Tab space Return; expect_show 1024x768 ;;
  shift-tab) chooser_then shift+Tab shift+Tab space Return; expect_show 1024x768 ;;
  space-on-loop) chooser_then Tab Tab space Return; expect_show 1280x1024 ;;
  space-twice) chooser_then Tab space space Return; expect_show 1280x1024 ;;
  click)  # a click on "fullscreen" clears it, a click on OK starts the show
    chooser_then
    xdotool mousemove --window "$chooser" 77 24 click 1 sleep 0.2 mousemove --window "$chooser" 194 71 click 1
    expect_show 1024x768
    ;;
  click-twice)  # two clicks on "fullscreen" leave it set; Enter still starts
    chooser_then
    xdotool mousemove --window "$chooser" 77 24 click --repeat 2 --delay 150 1 sleep 0.2 key Return
    expect_show 1280x1024
    ;;
  music)  # with the demo track beside it, under the dummy audio output
    [ -x "$maketrack" ] || fail "no track tool given"
    "$maketrack" "$music_name" >/dev/null || fail "the track tool failed"
    chooser_then Tab space Return
    expect_show 1024x768 nonzero
    ;;
  pick-portal)  # the desktop portal's chooser, Tab after loop: the picked file plays, and the lines say so
    make_track "picked song.ogg"
    dbus-daemon --session --nofork --nopidfile --address="unix:path=$work/bus" >/dev/null 2>&1 &
    busd=$!
    trap 'drive_stop; kill "$portal" "$busd" 2>/dev/null; rm -rf "$work"' EXIT
    for ((i = 0; i < 50; i++)); do [ -S "$work/bus" ] && break; sleep 0.1; done
    [ -S "$work/bus" ] || fail "the private session bus did not start"
    export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/bus"
    /usr/bin/python3 "$(dirname "$(realpath "$0")")/stub_portal.py" calls "$work/picked song.ogg" >portal.out 2>&1 &
    portal=$!
    for ((i = 0; i < 50; i++)); do grep -q ready portal.out 2>/dev/null && break; sleep 0.1; done
    grep -q ready portal.out || fail "the stub portal did not start: $(cat portal.out)"
    chooser_then
    music_button_shown before || fail "no music button with a portal on the bus"
    drive_keys Tab Tab Tab space
    wait_for_line calls || fail "the portal was not asked"
    grep -q '"multiple": true' calls || fail "the portal was not asked for several files: $(cat calls)"
    grep -q '"parent": "x11:[0-9a-f]*"' calls || fail "the portal was not told the chooser's window: $(cat calls)"
    chooser_changes_from before || fail "the music lines did not change"
    chooser_line_shown
    drive_keys Return
    expect_show 1280x1024 nonzero
    ;;
  pick-zenity | pick-kdialog)  # no portal: zenity or kdialog on PATH, run without a shell, read from its stdout
    make_track "picked song.ogg"
    tool=${base#pick-}
    printf '#!/bin/sh\nprintf "%%s\\n" "$@" >%q\nprintf "%%s\\n" %q\n' "$work/args" "$work/picked song.ogg" \
      >"$work/bin/$tool"
    chmod +x "$work/bin/$tool"
    show_path="$work/bin:$PATH"
    chooser_then
    music_button_shown before || fail "no music button with $tool on PATH"
    xdotool mousemove --window "$chooser" 337 115 click 1
    wait_for_line args || fail "$tool was not started"
    grep -qx -- '--multiple' args || fail "$tool was not asked for several files: $(cat args)"
    chooser_changes_from before || fail "the music lines did not change"
    chooser_line_shown
    drive_keys Return
    expect_show 1280x1024 nonzero
    ;;
  pick-none)  # no portal, no zenity or kdialog: no music button, and Tab goes from loop back to sound
    chooser_then
    music_button_shown && fail "a music button with no file chooser to open"
    chooser_line_shown
    # Three Tabs bring the focus round to sound again: Space clears it.
    cp chooser.png before.png
    drive_keys Tab Tab Tab space
    chooser_changes_from before || fail "Space changed nothing"
    ring=$(convert chooser.png -crop 105x33+272+8 +repage -fuzz 5% -fill white -opaque '#2A6FDB' -fill black +opaque white -format '%[fx:mean]' info:)
    above "$ring" 0.05 || fail "the focus is not on sound after three Tabs"
    drive_keys Escape
    wait_exit no-show || fail "still running after Esc"
    [ "$drive_status" = 1 ] || fail "exit status $drive_status after Esc"
    ;;
  music-named)  # a file named on the command line plays; the chooser says which
    make_track song.ogg
    # The picture asked to come 200 ms early: more than the output holds, so
    # the stats line's wait is negative.
    args=(--audio-delay -200 song.ogg)
    chooser_then
    chooser_line_shown
    drive_keys Tab space Return
    expect_show 1024x768 nonzero
    grep -q 'no music file\|cannot be played' log && fail "a music problem reported for a playable file"
    delay=$(grep -oE 'output-delay=-?[0-9.]+ms' log | grep -oE -- '-?[0-9.]+')
    above 0 "$delay" || fail "--audio-delay -200 gives output-delay=${delay}ms"
    ;;
  music-missing)  # a missing file: named on stderr and in the chooser, the show runs silent
    args=(missing.flac)
    chooser_then
    chooser_line_shown
    grep -qx 'nani: “missing.flac” cannot be played: no such file; the show will run silent' log ||
      fail "stderr does not name the missing music"
    drive_keys Tab space Return
    expect_show 1024x768 zero
    ;;
  music-unplayable)  # not music: the reason on stderr, the show runs silent
    head -c 5000 /dev/urandom >notes.mp3
    args=(notes.mp3)
    chooser_then Tab space Return
    expect_show 1024x768 zero
    grep -q '^nani: “notes.mp3” cannot be played: not a format nani plays (.*); the show will run silent$' log ||
      fail "stderr does not say why the music cannot be played"
    ;;
  no-audio-device)  # no output device: the music still drives the picture, silently
    make_track song.ogg
    args=(song.ogg)
    export SDL_AUDIODRIVER=no-such-driver
    chooser_then Tab space Return
    expect_show 1024x768 nonzero
    grep -q '^nani: no audio output device (.*): the music drives the picture in silence$' log ||
      fail "stderr does not say that no output device was found"
    grep -q ' output-delay=none$' log || fail "an output delay without an output: $(grep '^nani: frames' log)"
    ;;
  command-line)  # --help, --version, and mistakes: status 2 and a word on what was wrong
    "$nani" --help >out 2>&1 || fail "--help failed"
    grep -q '^Usage: nani \[OPTION\]\.\.\. \[MUSIC\]\.\.\.$' out || fail "--help shows no usage"
    for word in --audio-delay --listen --list-inputs --rate --recursive F11 NANI_STATS SDL_AUDIODRIVER Esc; do grep -q -- "$word" out || fail "--help does not mention $word"; done
    "$nani" -V >out 2>&1 || fail "-V failed"
    grep -qE '^nani [0-9]+\.[0-9]+\.[0-9]+$' out || fail "-V says $(cat out)"
    while IFS='|' read -r line want; do
      read -ra words <<<"$line"
      "$nani" "${words[@]}" >out 2>&1
      got=$?
      [ "$got" = 2 ] || fail "'$line' gave status $got"
      grep -qF -- "$want" out || fail "'$line' says $(cat out), not $want"
      xdotool search --name '^Velvaron$' >/dev/null 2>&1 && fail "'$line' opened the chooser"
    done <<'EOF2'
--bogus|unknown option '--bogus'
-x|unknown option '-x'
a.ogg b.ogg --rate 0|--rate wants a whole number from 1 to 1000, or display, not '0'
--audio-delay|--audio-delay wants a value
--audio-delay 12ms|--audio-delay wants whole milliseconds from -10000 to 10000, not '12ms'
--audio-delay=10001|not '10001'
--listen song.ogg|--listen plays no music file, so not also 'song.ogg'
--listen=|--listen= wants the name of an input
--rate 0|--rate wants a whole number from 1 to 1000, or display, not '0'
--rate|--rate wants a number of frames a second
--help=foo|this option takes no value: '--help=foo'
--li|this shortening fits more than one option: '--li'
EOF2
    # One number parser: a space or a sign before the digits is refused alike.
    for args in "--audio-delay| 5" "--rate| 60" "--audio-delay|+5" "--rate|+60"; do
      "$nani" "${args%%|*}" "${args#*|}" >out 2>&1
      status=$?
      [ "$status" = 2 ] || fail "'${args%%|*} \"${args#*|}\"' gave status $status: $(cat out)"
    done
    # No input to list (an audio driver that is not there): its own status,
    # as the help says.
    SDL_AUDIODRIVER=no-such-driver "$nani" --list-inputs >out 2>&1
    status=$?
    [ "$status" = 3 ] || fail "--list-inputs without inputs gave status $status"
    "$nani" --help | grep -q ', 3 when' || fail "--help does not give status 3"
    # A display that does not answer is named.
    env -u WAYLAND_DISPLAY DISPLAY=:987 "$nani" >out 2>&1
    grep -qF 'the X display ":987" (DISPLAY) does not answer' out || fail "a wrong DISPLAY says $(cat out)"
      ;;
  music-flac|music-mp3|music-opus|music-wav)  # the demo track in another format, under the same name
    [ -x "$maketrack" ] || fail "no track tool given"
    "$maketrack" demo.ogg --seconds 20 >/dev/null || fail "the track tool failed"
    case $case in
      music-flac) codec=(-c:a flac -f flac) ;;
      music-mp3) codec=(-c:a libmp3lame -f mp3) ;;
      music-opus) codec=(-c:a libopus -f ogg) ;;
      music-wav) codec=(-c:a pcm_s16le -f wav) ;;
    esac
    ffmpeg -nostdin -v error -i demo.ogg "${codec[@]}" "$music_name" || fail "ffmpeg failed"
    chooser_then Tab space Return
    expect_show 1024x768 nonzero
    ;;
  signal-TERM|signal-INT|signal-HUP)  # asked to stop by a signal: the same way out as Esc
    chooser_then Tab space Return
    drive_window nani >/dev/null || fail "no show window"
    sleep 1
    pid=$(drive_program_pid)
    [ -n "$pid" ] || fail "no show process"
    kill -s "${case#signal-}" "$pid"
    wait_exit || fail "still running a minute after SIG${case#signal-}"
    [ "$drive_status" = 0 ] || fail "exit status $drive_status after SIG${case#signal-}"
    expect_stats zero
    ;;
  display-killed)  # the X server goes away mid-show: a display failure, not a crash
    [ -n "${NANI_XVFB_PID:-}" ] || fail "no X server process id (run under with_xvfb.sh)"
    chooser_then Tab space Return
    drive_window nani >/dev/null || fail "no show window"
    sleep 1
    kill -s KILL "$NANI_XVFB_PID"
    wait_exit || fail "still running a minute after its X server was killed"
    [ "$drive_status" = 0 ] || fail "exit status $drive_status after the X server was killed"
    expect_stats zero
    grep -q '^display error: the connection to the display was lost$' log || fail "the lost display is not reported"
    ;;
  display-lost-at-close)  # the X server goes as the show's window is taken down: the process still ends
    # The moment is held with a debugger: stopped as the console closes
    # after Esc, the server killed, then on.
    [ -n "${NANI_XVFB_PID:-}" ] || fail "no X server process id (run under with_xvfb.sh)"
    gdb=$(command -v gdb) || { echo "SKIP ($case): no gdb to hold the moment"; exit 77; }
    drive_start env PATH="$show_path" "$gdb" -q -batch -ex "break displayOutputClose" -ex run \
      -ex "shell kill -KILL $NANI_XVFB_PID" -ex continue --args "$nani"
    # Full screen: SDL waits for the server as it takes that window down.
    chooser=$(drive_window Velvaron) || fail "no chooser window"
    drive_keys Return
    drive_window nani >/dev/null || fail "no show window"
    sleep 0.5
    drive_keys Escape
    wait_exit || fail "still running 15 s after its X server went during the window's release"
    grep -q 'hit Breakpoint 1, displayOutputClose' log || fail "the moment was not held"
    grep -q 'exited normally' log || fail "the show did not end with status 0: $(grep -a Inferior log)"
    expect_stats zero
    ;;
  music-broken)  # the decoder fuzzer's crash file as the music, looped: it plays what it
    # can, seeks back to its start again and again, and the show runs until Esc
    cp "$broken_music" "$music_name" || fail "no crash file"
    chooser_then Tab space Tab space Return
    drive_window nani >/dev/null || fail "no show window"
    sleep 5
    expect_show 1024x768 nonzero
    ;;
  paced|unpaced|paced-30|paced-144|rate-85|rate-display)
    # A 5 s windowed show: the show clock's 60 frames a second on the
    # virtual screen (a timer where it reports no refresh), on a faked
    # synchronised display of 30 or 144 Hz, or as fast as it goes when asked;
    # --rate 85 and --rate display on a faked 144 Hz display. What the pace
    # decides holds on any machine: never a frame ahead of the show clock,
    # never more presents than refreshes. That the frames keep up with it
    # needs the CPU: a shortfall that the program's wait for one explains
    # is undecided, one it does not explain fails. (The rates themselves are
    # measured by bench/display/show_rates.sh.)
    [ "$base" = unpaced ] && export NANI_UNPACED=1
    fake=${base#paced-}
    [ "$fake" != "$base" ] && export NANI_FAKE_REFRESH=$fake
    want=60
    case $base in
      rate-*) args=(--rate "${base#rate-}") fake=144 want=${base#rate-}
              [ "$want" = display ] && want=144
              export NANI_FAKE_REFRESH=144 ;;
    esac
    chooser_then Tab space Return
    drive_window nani >/dev/null || fail "no show window"
    # The show's thread, and the X server it waits on, from here on.
    pid=$(drive_program_pid)
    waited_before=$(cpu_wait_ms "$pid" main)
    xvfb_waited=$(cpu_wait_ms "${NANI_XVFB_PID:-none}" main)
    sleep 5
    waited=$(cpu_wait_ms "$pid" main)
    [ -n "$waited" ] && waited=$((waited - waited_before))
    [ -n "$waited" ] && [ -n "$xvfb_waited" ] &&
      waited=$((waited + $(cpu_wait_ms "$NANI_XVFB_PID" main) - xvfb_waited))
    drive_keys Escape
    wait_exit || fail "still running a minute after Esc"
    [ "$drive_status" = 0 ] || fail "exit status $drive_status after Esc"
    expect_stats zero
    line=$(grep '^nani: frames=' log)
    echo "$line (the show and its X server waited ${waited:-?} ms for a CPU)"
    read -r frames seconds fps presents refresh pacing <<<"$(echo "$line" |
      sed -E 's/.* frames=([0-9]+) asked=[0-9]+ seconds=([0-9.]+) fps=([0-9.]+) presents=([0-9]+) refresh=([0-9]+)Hz pacing=([a-z]+).*/\1 \2 \3 \4 \5 \6/')"
    awk -v s="$seconds" 'BEGIN {exit !(s > 4)}' || fail "the show lasted $seconds s, not the 5 it was given"
    pps=$(awk -v p="$presents" -v s="$seconds" 'BEGIN {printf "%.2f", p / s}')
    # Frames short of $1 a second over the show: fails, or is undecided when
    # the show and its X server waited for a CPU at least half the time they need.
    keeps_up() {  # rate, what
      local missing
      missing=$(awk -v f="$frames" -v s="$seconds" -v r="$1" 'BEGIN {m = r * s * 0.98 - f; printf "%d", (m > 0 ? m * 1000 / r : 0)}')
      [ "$missing" = 0 ] && return 0
      if [ -n "$waited" ] && [ "$waited" -ge $((missing / 2)) ]; then
        undecided "$2: $frames frames in $seconds s, $missing ms of frames short, while the show and its X server waited $waited ms for a CPU"
      fi
      fail "$2: $frames frames in $seconds s, $missing ms of frames short of $1 a second (the show and its X server waited ${waited:-?} ms for a CPU)"
    }
    case $base in
      paced)  # no refresh on the virtual screen: a timer at the show's 60 Hz, one present a frame
        if [ "$refresh" = 0 ]; then
          [ "$pacing" = timer ] || fail "pacing $pacing at 0Hz, not timer"
        else
          [ "$pacing" = vsync ] || [ "$pacing" = timer ] || fail "pacing $pacing at ${refresh}Hz"
        fi
        awk -v f="$fps" 'BEGIN {exit !(f <= 60 * 1.02)}' || fail "$fps frames/s: faster than the show's 60"
        [ "$presents" -le "$frames" ] || fail "$presents presents for $frames frames"
        keeps_up 60 "paced show"
        # A frame late for its tick is made but not presented: each one missing
        # is undecided when the thread waited half a period for it.
        if [ "$presents" -lt $((frames * 98 / 100)) ]; then
          [ -n "$waited" ] && [ "$waited" -ge $(((frames - presents) * 8)) ] &&
            undecided "$presents presents for $frames frames while the show and its X server waited $waited ms for a CPU"
          fail "$presents presents for $frames frames: not one a frame (the show and its X server waited ${waited:-?} ms for a CPU)"
        fi
        ;;
      paced-* | rate-*)  # the show's rate whatever the refresh; never more presents than refreshes
        [ "$pacing $refresh" = "vsync $fake" ] || fail "pacing $pacing at ${refresh}Hz, not vsync at ${fake}Hz"
        awk -v f="$fps" -v r="$want" 'BEGIN {exit !(f <= r * 1.02)}' || fail "$fps frames/s: faster than the show's $want"
        awk -v v="$pps" -v r="$fake" 'BEGIN {exit !(v <= r * 1.02)}' || fail "$pps presents/s on a ${fake} Hz display"
        keeps_up "$want" "a $want frames/s show on a $fake Hz display"
        ;;
      unpaced)  # not held to the show clock: ahead of it, every frame presented at once
        [ "$pacing" = unpaced ] || fail "NANI_UNPACED=1 gave pacing $pacing at ${refresh}Hz"
        [ "$presents" = "$frames" ] || fail "unpaced: $presents presents for $frames frames, not one a frame"
        if ! awk -v f="$fps" 'BEGIN {exit !(f > 60 * 1.1)}'; then
          [ -n "$waited" ] && awk -v w="$waited" -v s="$seconds" 'BEGIN {exit !(w >= s * 1000 / 4)}' &&
            undecided "unpaced show at $fps frames/s while it and its X server waited $waited ms for a CPU"
          fail "the unpaced show made $fps frames/s: held to the show's 60 (it and its X server waited ${waited:-?} ms for a CPU)"
        fi
        ;;
    esac
    ;;
  # Listening (under tests/support/with_pulse.sh): SDL's own choice of audio
  # driver finds the private server, whose default output is "nani_test".
  list-inputs)
    unset SDL_AUDIODRIVER
    "$nani" --list-inputs >log 2>&1 || fail "--list-inputs failed"
    grep -qx '\* Monitor of nani_test' log || fail "the null sink's monitor is not the marked default"
    ;;
  server-latency|server-latency-long)
    # Playing through the sound server: the stats line's output delay is
    # what the server reports for the show's stream, within 6 ms or a tenth
    # of it, whichever is more (both figures scatter by up to 3 ms from run
    # to run). SDL's block alone, the estimate without the server, is 12 ms
    # against the server's 20 in the first case, and against about 95 in the
    # second, whose stream is held as long as by a Bluetooth sink.
    make_track song.ogg
    args=(song.ogg)
    export SDL_AUDIODRIVER=pulseaudio
    [ "$base" = server-latency-long ] && export PULSE_LATENCY_MSEC=150
    chooser_then Tab space Return
    unset PULSE_LATENCY_MSEC
    drive_window nani >/dev/null || fail "no show window"
    sleep 1
    for _ in $(seq 25); do
      pactl list sink-inputs | awk '/Buffer Latency:/ {b = $3} /Sink Latency:/ {s = $3}
        /application.process.binary = "nani"/ {printf "%.3f\n", (b + s) / 1000}'
      sleep 0.2
    done >server.txt
    drive_keys Escape
    wait_exit || fail "still running a minute after Esc"
    [ "$drive_status" = 0 ] || fail "exit status $drive_status after Esc"
    expect_stats nonzero
    [ "$(wc -l <server.txt)" -ge 20 ] || fail "pactl listed the show's stream $(wc -l <server.txt) times of 25"
    server=$(awk '{sum += $1} END {printf "%.1f", sum / NR}' server.txt)
    delay=$(grep -oE 'output-delay=[0-9.]+ms' log | grep -oE '[0-9.]+')
    echo "output-delay ${delay} ms, the server's mean ${server} ms"
    awk -v d="$delay" -v s="$server" 'BEGIN {t = s / 10 > 6 ? s / 10 : 6; exit !(d - s <= t && s - d <= t)}' ||
      fail "output-delay ${delay} ms is not the server's ${server} ms"
    ;;
  server-stopped|server-stopped-listen|server-stopped-start)
    # A sound server that stops answering (SIGSTOP) mid-show, or before the
    # start: the chooser still comes up within seconds, and Esc still ends
    # the process, the sound going with it. Before, the process stayed until
    # the server answered again (for ever here) and the chooser waited half
    # a minute.
    make_track "$music_name"
    export SDL_AUDIODRIVER=pulseaudio
    [ "$base" = server-stopped-listen ] && { unset SDL_AUDIODRIVER; args=(--listen); }
    trap 'kill -CONT "$NANI_PULSE_PID" 2>/dev/null; drive_stop; rm -rf "$work"' EXIT
    [ "$base" = server-stopped-start ] && { kill -STOP "$NANI_PULSE_PID" || fail "cannot stop the sound server"; }
    start
    drive_window Velvaron 15 >/dev/null || fail "no chooser within 15 s"
    drive_keys Tab space Return
    drive_window nani >/dev/null || fail "no show window"
    sleep 1
    [ "$base" = server-stopped-start ] || { kill -STOP "$NANI_PULSE_PID" || fail "cannot stop the sound server"; }
    sleep 1
    drive_running || fail "the show ended when the server stopped"
    drive_keys Escape
    wait_exit || fail "still running a minute after Esc with the sound server stopped"
    [ "$drive_status" = 0 ] || fail "exit status $drive_status after Esc"
    expect_stats '[a-z]*'  # one stats line, whatever the spectrum did
    if [ "$base" = server-stopped-start ]; then
      grep -q '^nani: no audio output device (the sound server did not answer within 3 s)' log ||
        fail "no word of the silent server"
    fi
    kill -CONT "$NANI_PULSE_PID"
    ;;
  listen|listen-lost)  # a tone played into the output, the show following its monitor
    unset SDL_AUDIODRIVER
    ffmpeg -hide_banner -loglevel error -f lavfi -i "sine=frequency=2343.75:duration=30:sample_rate=48000" \
      tone.wav || fail "no tone"
    paplay tone.wav &
    player=$!
    trap 'drive_stop; kill "$player" 2>/dev/null; rm -rf "$work"' EXIT
    args=(--listen)
    if [ "$base" = listen ]; then
      chooser_then
      chooser_line_shown
      drive_keys Tab space Return
      expect_show 1024x768 nonzero
      grep -q 'cannot listen' log && fail "it could not listen"
    else
      # The server goes away mid-show: the show goes on, silent, until Esc.
      chooser_then Tab space Return
      drive_window nani >/dev/null || fail "no show window"
      sleep 1
      kill -9 "$NANI_PULSE_PID" || fail "cannot stop the sound server"
      end=$((SECONDS + 60))
      while [ "$SECONDS" -le "$end" ]; do
        grep -q '^nani: lost the input "Monitor of nani_test"; the show goes on without it$' log && break
        sleep 0.1
      done
      grep -q '^nani: lost the input "Monitor of nani_test"; the show goes on without it$' log ||
        fail "no word of the lost input"
      sleep 1
      drive_running || fail "the show ended when the server stopped"
      drive_keys Escape
      wait_exit || fail "still running a minute after Esc"
      [ "$drive_status" = 0 ] || fail "exit status $drive_status after Esc"
      expect_stats nonzero
    fi
    ;;
  listen-missing)  # an input that is not there: named with the reason, and a silent show
    unset SDL_AUDIODRIVER
    args=(--listen=no-such-input)
    chooser_then
    chooser_line_shown
    drive_keys Tab space Return
    expect_show 1024x768 zero
    grep -qx 'nani: cannot listen to "no-such-input": no such input (see --list-inputs)' log ||
      fail "the input and the reason are not named"
    ;;
  fullscreen-keys)  # F11 and Alt+Enter toggle, with no gap in the music and frames all along
    [ -x "$maketrack" ] || fail "no track tool given"
    "$maketrack" "$music_name" --seconds 20 >/dev/null || fail "the track tool failed"
    export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/heard.raw"
    chooser_then Tab space Return
    show=$(drive_window nani) || fail "no show window"
    sleep 1
    screen=$(xdpyinfo | awk '/dimensions:/ {print $2}')
    previous=""
    switch=0
    for key in F11 F11 alt+Return alt+Return alt+KP_Enter alt+KP_Enter; do
      switch=$((switch + 1))
      want=1024x768
      [ "$(geometry "$show")" = "$screen" ] || want=$screen
      drive_keys "$key"
      end=$((SECONDS + 60))
      until [ "$(geometry "$show")" = "$want" ] || [ "$SECONDS" -gt "$end" ]; do sleep 0.1; done
      [ "$(geometry "$show")" = "$want" ] || fail "$key: the window is $(geometry "$show"), not $want"
      drive_running || fail "$key ended the show"
      # The frames go on through every switch: the picture comes to differ
      # from the one of the switch before (the web keeps moving while the
      # music plays); a show stuck in the switch never makes it differ.
      end=$((SECONDS + 30))
      while :; do
        sleep 0.5
        shot "switch-$switch"
        [ -z "$previous" ] || [ "$(compare -metric AE "$previous.png" "switch-$switch.png" null: 2>&1)" != 0 ] && break
        [ "$SECONDS" -le "$end" ] || fail "$key: the picture stood still since the switch before"
      done
      previous=switch-$switch
    done
    pid=$(drive_program_pid)
    waited=$(cpu_wait_ms "$pid" others)
    drive_keys Escape
    wait_exit || fail "still running a minute after Esc"
    [ "$drive_status" = 0 ] || fail "exit status $drive_status after Esc"
    expect_stats nonzero
    grep '^nani: frames=' log
    # The disk output (16-bit stereo at 44100 Hz) from the music's first sound to the
    # end: no run of silence longer than 20 ms. A longer one is undecided when
    # a sound thread waited as long for a CPU (a busy machine's doing, not the
    # switches').
    longest=$(python3 - "$work/heard.raw" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
samples = struct.unpack("<%dh" % (len(data) // 2), data[: len(data) // 2 * 2])
frames = [samples[i] | samples[i + 1] for i in range(0, len(samples) - 1, 2)]
first = next(i for i, f in enumerate(frames) if f)
last = max(i for i, f in enumerate(frames) if f)
run = longest = 0
for f in frames[first:last]:
    run = run + 1 if f == 0 else 0
    longest = max(longest, run)
print("heard %.1f s, longest silence %.1f ms" % ((last - first) / 44100, longest / 44.1), file=sys.stderr)
print(int(longest / 44.1))
PY
    ) || fail "cannot read the sound written"
    echo "the sound's threads waited at most ${waited:-?} ms for a CPU"
    if [ "$longest" -gt 20 ]; then
      [ -n "$waited" ] && [ "$waited" -ge $((longest - 20)) ] &&
        undecided "a silence of $longest ms while a sound thread waited $waited ms for a CPU"
      fail "the music has a gap of $longest ms (its threads waited at most ${waited:-?} ms for a CPU)"
    fi
    ;;
  small-screen)  # a 1024 x 768 screen with a window manager: the window fits with its frame, 4:3
    chooser_then Tab space Return
    show=$(drive_window nani) || fail "no show window"
    # The window manager frames and places the window when it gets to it:
    # looked at until the window fits with its frame and is 4:3 (a minute
    # at most), then judged as it is.
    fits() { [ $((w + left + right)) -le 1024 ] && [ $((h + top + bottom)) -le 768 ]; }
    four_three() { [ $((w * 3 - h * 4)) -gt -4 ] && [ $((w * 3 - h * 4)) -lt 4 ]; }
    end=$((SECONDS + 60))
    while :; do
      read -r w h <<<"$(geometry "$show" | tr x ' ')"
      frame=$(xprop -id "$show" _NET_FRAME_EXTENTS | sed -nE 's/.*= ([0-9]+), ([0-9]+), ([0-9]+), ([0-9]+)/\1 \2 \3 \4/p')
      read -r left right top bottom <<<"${frame:-0 0 0 0}"
      [ -n "$frame" ] && fits && four_three && break
      [ "$SECONDS" -le "$end" ] || break
      sleep 0.2
    done
    echo "window ${w}x$h, frame $left $right $top $bottom"
    fits || fail "the window does not fit the screen"
    four_three || fail "${w}x$h is not 4:3"
    # Lines pile up from the first frames on: looked at until they show (a
    # minute at most: a hang).
    end=$((SECONDS + 60))
    until shot window; above "$(lit window "$((w / 2))x$((h / 2))+$((left + w / 4))+$((top + h / 4))")" 0.02; do
      [ "$SECONDS" -le "$end" ] || fail "the picture is black"
      sleep 0.5
    done
    drive_keys Escape
    wait_exit || fail "still running a minute after Esc"
    [ "$drive_status" = 0 ] || fail "exit status $drive_status after Esc"
    ;;
  no-display)  # no display at all: defaults, then the display's own error, status 0, at once
    # Unnamed, SDL would fall back to a driver that shows nothing and the chooser would
    # wait there for ever; a driver the user names is taken as named.
    for driver in "" x11; do
      drive_start env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER ${driver:+SDL_VIDEODRIVER=$driver} "$nani"
      wait_exit || fail "still running 15 s without a display (SDL_VIDEODRIVER=$driver)"
      [ "$drive_status" = 0 ] || fail "exit status $drive_status without a display (SDL_VIDEODRIVER=$driver)"
      grep -q '^display error: cannot open a display: ' log || fail "no display error reported"
      if [ -z "$driver" ]; then
        grep -q '^display error: cannot open a display: DISPLAY is not set' log || fail "the error does not name DISPLAY"
      fi
    done
    ;;
  *) fail "unknown case" ;;
esac
echo "ok ($case)"
