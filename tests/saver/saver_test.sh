#!/usr/bin/env bash
# The program as a screen saver on a virtual screen: drawn into the root
# window or a window made here (as xscreensaver and its settings' preview
# hand one over), without the chooser, ended by SIGTERM with status 0. The
# picture is looked at through screenshots, kept in $NANI_SHOT_DIR when set.
#   saver_test.sh <nani> <nani-x-window> <nani-x-saver-state> <case>
# Needs DISPLAY (with_xvfb.sh provides a private one); the listening cases
# also a sound server (with_pulse.sh).
set -uo pipefail
nani=$(realpath "$1")
xwindow=$(realpath "$2")
saverstate=$(realpath "$3")
case=$4
. "$(dirname "$(realpath "$0")")/../support/drive.sh"
work=$(mktemp -d)
windowpid=""
trap 'drive_stop; kill "$windowpid" 2>/dev/null; rm -rf "$work"' EXIT
cd "$work"  # no music here: the show's own track is missing unless a case makes one
drive_log=$work/log
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
# The stats line (printed by the ordinary ways out) says what the picture followed.
export NANI_STATS=1

fail() {
  echo "FAIL ($case): $*" >&2
  [ -s log ] && { echo "-- program output:" >&2; cat log >&2; }
  exit 1
}

start() { drive_start "$nani" "$@"; }

# The show's own process, once it runs (a minute at most: a hang).
show_process() {
  local end=$((SECONDS + 60))
  while [ "$SECONDS" -le "$end" ]; do
    [ "$(drive_program_pid)" != "$drive_job" ] && { drive_program_pid; return 0; }
    sleep 0.1
  done
  return 1
}

# True once the process is the program itself (not the shell that starts
# it) and has its SIGTERM handler in place (the kernel's SigCgt mask, bit
# 15): from then on a SIGTERM is the program's to answer. Before, it is
# anyone's (the shell's fork, the sanitizer's start-up) and the default
# kills it with the signal's status.
catches_term() {  # pid
  local caught
  [ "$(readlink "/proc/$1/exe" 2>/dev/null)" = "$nani" ] || return 1
  caught=$(awk '/^SigCgt:/ {print $2}' "/proc/$1/status" 2>/dev/null)
  [ -n "$caught" ] && (((0x$caught >> 14) & 1))
}


# A window of the given size, made by another program; its id in $window.
make_window() {
  "$xwindow" "$1" "$2" >window-id &
  windowpid=$!
  for ((i = 0; i < 600; i++)); do
    window=$(cat window-id)
    [ -n "$window" ] && return 0
    sleep 0.1
  done
  fail "no test window"
}

shot() {  # shot <name> <window>
  import -window "$2" "$1.png" || fail "no screenshot of $2"
  [ -n "${NANI_SHOT_DIR:-}" ] && cp "$1.png" "$NANI_SHOT_DIR/saver-$case-$1.png"
  return 0
}

size() { identify -format '%wx%h' "$1.png"; }
# Fraction of pixels in a region that are not black, and that are white.
lit() { convert "$1.png" -crop "$2" +repage -colorspace gray -threshold 0 -format '%[fx:mean]' info:; }
white() { convert "$1.png" -crop "$2" +repage -colorspace gray -threshold 99% -format '%[fx:mean]' info:; }
above() { awk -v a="$1" -v b="$2" 'BEGIN {exit !(a > b)}'; }

no_chooser() {
  xdotool search --name '^Velvaron$' >/dev/null 2>&1 && fail "the chooser came up"
  xdotool search --onlyvisible --name '^nani$' >/dev/null 2>&1 && fail "the show opened a window of its own"
  return 0
}

# SIGTERM, as xscreensaver sends it: the show ends, status 0 (the waits
# here are bounds that only catch a hang).
terminate() {
  local pid
  pid=$(show_process) || fail "no show process"
  kill -TERM "$pid"
  drive_exit 60 || fail "it does not end after SIGTERM"
  status=$drive_status
  [ "$status" = 0 ] || fail "exit status $status after SIGTERM"
  return 0
}

# A picture w x h placed in a screenshot at (x, y): lines inside, black
# around. False, with what is wrong in $why, otherwise.
picture_in() {  # name, full size, picture w, h, x, y
  local name=$1 full=$2 w=$3 h=$4 x=$5 y=$6 fw fh
  why="$name is $(size "$name"), not $full"
  [ "$(size "$name")" = "$full" ] || return 1
  fw=${full%x*} fh=${full#*x}
  why="no lines in the picture's place in $name"
  above "$(lit "$name" "${w}x${h}+$x+$y")" 0.05 || return 1
  why="the borders of $name are not black"
  if [ "$x" -gt 0 ]; then
    [ "$(lit "$name" "${x}x${fh}+0+0")" = 0 ] || return 1
    [ "$(lit "$name" "$((fw - x - w))x${fh}+$((x + w))+0")" = 0 ] || return 1
  fi
  if [ "$y" -gt 0 ]; then
    [ "$(lit "$name" "${fw}x${y}+0+0")" = 0 ] || return 1
    [ "$(lit "$name" "${fw}x$((fh - y - h))+0+$((y + h))")" = 0 ] || return 1
  fi
  return 0
}

# Looks at the window until the picture is there as picture_in wants it: a
# busy machine may take its time to draw the first lines, so the wait is a
# bound that only catches a show that never draws.
expect_picture() {  # name, window, then picture_in's full size, w, h, x, y
  local name=$1 window=$2 end=$((SECONDS + 60))
  shift 2
  for (( ; ; )); do
    sleep 0.5
    shot "$name" "$window"
    picture_in "$name" "$@" && return 0
    [ "$SECONDS" -le "$end" ] || fail "$why"
  done
}

screen=$(xdpyinfo | awk '/dimensions:/ {print $2}')

case $case in
  root|root-one-dash)  # the root window lit at its size, 4:3 in the middle
    [ "$screen" = 1280x1024 ] || fail "the test expects a 1280x1024 screen, not $screen"
    if [ "$case" = root ]; then start --root; else start -root; fi
    # 1280 x 960, with a band of 32 rows above and below.
    expect_picture root root 1280x1024 1280 960 0 32
    no_chooser
    terminate
    ;;
  window-id|window-id-one-dash)  # a window made here, drawn into at its size
    make_window 640 300
    if [ "$case" = window-id ]; then start --window-id "$window"; else start -window-id "$window"; fi
    # 400 x 300 in the middle of 640 x 300: 120 columns each side, black
    # where the test window was white.
    expect_picture window "$window" 640x300 400 300 120 0
    no_chooser
    terminate
    ;;
  xscreensaver-window)  # --root draws into the window xscreensaver names, and nowhere else
    make_window 320 240
    shot before root
    XSCREENSAVER_WINDOW=$window start --root
    expect_picture window "$window" 320x240 320 240 0 0
    shot after root
    # Outside the test window (at 10,10), the root is as it was.
    convert before.png -crop 900x700+350+300 +repage before-part.png
    convert after.png -crop 900x700+350+300 +repage after-part.png
    [ "$(compare -metric AE before-part.png after-part.png null: 2>&1)" = 0 ] || fail "the root was drawn on"
    terminate
    ;;
  resized)  # the window another program made changes size: the picture follows
    make_window 400 300
    start --window-id "$window"
    expect_picture before "$window" 400x300 400 300 0 0
    xdotool windowsize "$window" 300 400 || fail "cannot resize the test window"
    # 300 x 225 in the middle of 300 x 400: 87 rows above, 88 below.
    expect_picture window "$window" 300x400 300 225 0 87
    terminate
    ;;
  window-gone)  # the window goes away under the show: it ends, status 0, saying why
    make_window 320 240
    start --window-id "$window"
    expect_picture window "$window" 320x240 320 240 0 0
    kill "$windowpid"
    drive_exit 60 || fail "it does not end when its window goes away"
    status=$drive_status
    [ "$status" = 0 ] || fail "exit status $status after its window went away"
    grep -q '^display error: ' log || fail "no word of the display error"
    ;;
  no-such-window)  # a window id that names nothing: a display error, no window of its own
    start --window-id 0x7ffffff
    drive_exit 60 || fail "it does not end"
    status=$drive_status
    [ "$status" = 0 ] || fail "exit status $status"
    grep -q '^display error: open: cannot draw into the window given: no window 0x7ffffff on this display$' log ||
      fail "the missing window is not named"
    no_chooser
    ;;
  sigterm-early)  # SIGTERM before the first picture still ends it with status 0
    start --root
    pid=$(show_process) || fail "no show process"
    # As soon as it takes SIGTERM itself: before its first picture, most
    # likely before its display is open.
    end=$((SECONDS + 60))
    until catches_term "$pid"; do
      drive_running || fail "it ended before it could be sent SIGTERM"
      [ "$SECONDS" -le "$end" ] || fail "no SIGTERM handler a minute after the start"
      sleep 0.01
    done
    kill -TERM "$pid"
    drive_exit 60 || fail "it does not end after SIGTERM"
    status=$drive_status
    [ "$status" = 0 ] || fail "exit status $status after an early SIGTERM"
    ;;
  command-line)  # the screen saver's options, and their mistakes: status 2 and what was wrong
    "$nani" --help >out 2>&1 || fail "--help failed"
    for word in --root --window-id --no-listen XSCREENSAVER_WINDOW SIGTERM; do
      grep -q -- "$word" out || fail "--help does not mention $word"
    done
    while IFS='|' read -r line want; do
      read -ra words <<<"$line"
      "$nani" "${words[@]}" >out 2>&1
      status=$?
      [ "$status" = 2 ] || fail "'$line' gave status $status"
      grep -qF -- "$want" out || fail "'$line' says $(cat out), not $want"
    done <<'TABLE'
--window-id|--window-id wants an X window's id
--window-id 0|--window-id wants an X window's id (decimal, or hex after 0x), not '0'
--window-id -5|not '-5'
--window-id 0x1g|not '0x1g'
--window-id 0x100000000|not '0x100000000'
--window-id 12abc|not '12abc'
--root --window-id 5|--root or --window-id, not both
--no-listen|--no-listen is for a screen saver
--root --listen --no-listen|--listen or --no-listen, not both
TABLE
    XSCREENSAVER_WINDOW=nonsense "$nani" --root >out 2>&1
    status=$?
    [ "$status" = 2 ] || fail "a wrong XSCREENSAVER_WINDOW gave status $status"
    grep -qF "XSCREENSAVER_WINDOW is not a window's id: 'nonsense'" out || fail "XSCREENSAVER_WINDOW: $(cat out)"
    ;;
  listen|no-listen|no-monitor)  # follows what the computer plays where it can; else the music
    case $case in
      listen)
        unset SDL_AUDIODRIVER
        # A tone the computer plays, heard through its output's monitor.
        ffmpeg -hide_banner -loglevel error -f lavfi -i "sine=frequency=2343.75:duration=30:sample_rate=48000" \
          tone.wav || fail "no tone"
        paplay tone.wav &
        windowpid=$!  # taken down with the rest on the way out
        start --root ;;
      no-listen) unset SDL_AUDIODRIVER; start --root --no-listen ;;
      no-monitor) start --root ;;  # SDL's dummy driver: no inputs at all
    esac
    # Drawing, then a while longer for the picture to follow what it hears.
    expect_picture root root 1280x1024 1280 960 0 32
    sleep 2
    # SIGINT takes the show's ordinary way out (Esc), which prints the stats line.
    pid=$(show_process) || fail "no show process"
    kill -INT "$pid"
    drive_exit 60 || fail "it does not end after SIGINT"
    status=$drive_status
    [ "$status" = 0 ] || fail "exit status $status"
    grep -qi 'cannot listen' log && fail "it tried to listen and could not"
    case $case in
      listen) grep -q ' spectrum=nonzero ' log || fail "the picture does not follow the monitor" ;;
      *) grep -q ' spectrum=zero ' log || fail "without music the spectrum should stay zero"
         grep -q 'cannot be played: no such file' log || fail "it did not look for its music" ;;
    esac
    ;;
  server-saver)  # SDL keeps the X server's screen saver off in a show, not in a screen saver
    # The server's own comes on after a second without input; how soon it
    # does is the server's affair, so it is waited for (a minute at most).
    saver_becomes() {  # on|off
      local end=$((SECONDS + 60))
      until [ "$("$saverstate")" = "$1" ]; do
        [ "$SECONDS" -le "$end" ] || return 1
        sleep 0.1
      done
    }
    xset s 1 0
    saver_becomes on || fail "the server's screen saver does not come on by itself here"
    xdotool mousemove 5 5 mousemove 9 9
    saver_becomes off || fail "the server's screen saver did not go off"
    # A show someone watches: SDL holds the server's screen saver off. Once
    # the show is up, a nudge of the mouse, then three times the server's
    # timeout without input.
    start
    drive_chooser Return || fail "no chooser"
    drive_show || fail "no show window"
    xdotool mousemove 7 7
    sleep 3
    [ "$("$saverstate")" != on ] || fail "the server's screen saver came on during the show"
    xdotool key Escape
    drive_exit 60 || fail "the show did not end on Esc"
    status=$drive_status
    # As a screen saver the show leaves the server's own alone.
    start --root
    expect_picture root root 1280x1024 1280 960 0 32
    xdotool mousemove 20 20
    saver_becomes on || fail "the screen saver show held the server's screen saver off"
    terminate
    ;;
  xscreensaver)  # xscreensaver itself runs the show as its one hack, and stops it on waking
    command -v xscreensaver >/dev/null || fail "no xscreensaver"
    home=$work/home
    mkdir -p "$home"
    cat >"$home/.xscreensaver" <<CONFIG
mode:		one
selected:	0
timeout:	0:30:00
lock:		False
splash:		False
fade:		False
unfade:		False
programs:	"nani" $nani --root	\n
CONFIG
    # xscreensaver runs no hacks as root: a plain user's, then.
    as=(env)
    if [ "$(id -u)" = 0 ]; then
      chown -R nobody:nogroup "$work"
      as=(setpriv --reuid=nobody --regid=nogroup --clear-groups env)
    fi
    as+=(HOME="$home" DISPLAY="$DISPLAY" SDL_AUDIODRIVER=dummy)
    "${as[@]}" xscreensaver -no-splash >log 2>&1 &
    windowpid=$!
    for ((i = 0; i < 600; i++)); do "${as[@]}" xscreensaver-command -time >/dev/null 2>&1 && break; sleep 0.1; done
    "${as[@]}" xscreensaver-command -activate >/dev/null 2>&1 || fail "xscreensaver does not answer"
    # Tests beside this one run the show too: only xscreensaver's own counts.
    descendants() { local p; for p in $(pgrep -P "$1"); do echo "$p"; descendants "$p"; done; }
    hack() { for p in $(descendants "$windowpid"); do [ "$(cat "/proc/$p/comm" 2>/dev/null)" = nani ] && return 0; done; return 1; }
    for ((i = 0; i < 600; i++)); do hack && break; sleep 0.1; done
    hack || fail "xscreensaver did not start the show"
    expect_picture screen root 1280x1024 1280 960 0 32
    "${as[@]}" xscreensaver-command -deactivate >/dev/null 2>&1
    for ((i = 0; i < 600; i++)); do hack || break; sleep 0.1; done
    hack && fail "the show does not end when xscreensaver wakes"
    ;;
  *) fail "unknown case" ;;
esac
echo "ok ($case)"
