#!/usr/bin/env bash
# Runs nani.exe under Wine in a private Xvfb and drives it like a viewer:
# the settings dialog, the windowed and the full-screen show, every way out,
# and sound with and without an output device. The cases are the ones that
# test the Windows code (its dialog, console, waveOut output, command line
# and keys); what the shared code does the same on every platform (the
# pace's rate, each format's decoding, the conversion of other rates) is
# proven by its own tests, and each format through waveOut by the spectrum
# traces of scripts/ci.d/50-win32.sh.
#
# usage: wine_tests.sh EXE WINE_LOADER WINEPREFIX MUSIC.ogg CLOSE_TOOL
#   CLOSE_TOOL sends a window a close request (WM_DELETE_WINDOW), as a
#   window manager's close button does.
set -uo pipefail
exe=$(realpath "$1")
wine=$2
export WINEPREFIX=$(realpath "$3")
music=$(realpath "$4")
close_tool=$(realpath "$5")
shift 5
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
music_name=$(cat "$(dirname "$0")/../../data/music-name.txt")
support=$(dirname "$(realpath "$0")")/../support

work=$(mktemp -d)
xvfb_pid=
. "$support/drive.sh"
. "$support/own_world.sh"
. "$support/cpu_wait.sh"
# Sound of the suite's own: no server, and ALSA as each case sets it
# (ALSA_CONFIG_PATH) whatever the machine has: a 64-bit desktop's plugin
# configuration would keep the 32-bit ALSA inside Wine from opening any.
own_world "$work"
cleanup() {
  drive_stop
  "$wineserver" -k 2> /dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2> /dev/null
  rm -rf "$work"
}
trap cleanup EXIT
wineserver=$(dirname "$wine")/wineserver
[ -x "$wineserver" ] || wineserver=wineserver
case $wine in *wine64) [ -x /usr/lib/wine/wineserver64 ] && wineserver=/usr/lib/wine/wineserver64 ;; esac

# A display of our own, on a number the server picks free itself.
screen() {  # WIDTHxHEIGHT: a fresh virtual screen of that size (Wine reads it when it starts)
  local number=""
  if [ -n "$xvfb_pid" ]; then
    "$wineserver" -k 2> /dev/null
    kill "$xvfb_pid" 2> /dev/null
    wait "$xvfb_pid" 2> /dev/null
  fi
  rm -f "$work/displayfd"
  mkfifo "$work/displayfd"
  Xvfb -displayfd 3 -screen 0 "${1}x24" -nolisten tcp -noreset 3> "$work/displayfd" > "$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  read -r -t 30 number < "$work/displayfd" || true
  [ -n "$number" ] || { echo "the X server did not start:" >&2; cat "$work/xvfb.log" >&2; exit 1; }
  export DISPLAY=":$number"
}
screen 1280x1024

# No window manager runs: Wine must give its windows the focus itself. And
# nothing of this set-up is left when the first case starts: a prefix that
# Wine brings up to date first (after an upgrade of Wine) does so in a
# window of its own, which would stand in front of that case's dialog.
"$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f > /dev/null 2>&1
timeout 300 "$wineserver" -w || { echo "Wine's set-up did not end within 5 minutes" >&2; exit 1; }

. "$support/check.sh"

# Wine maps its windows by itself: they are looked for mapped or not.
drive_visible=0
# ALSA's configuration for a run: a null device, none, or a file device
# writing what it is handed to a WAV file.
alsa_config() {  # null|none|FILE.wav → the configuration's path
  case $1 in
    null | none) echo "$support/alsa/$1.conf" ;;
    *) printf 'pcm.null { type null }\npcm.default { type file slave.pcm "null" file "%s" format "wav" }\n' "$1" \
         > "$1.conf"
       echo "$1.conf" ;;
  esac
}

# Starts the program in a fresh folder (with the music when asked) with
# ALSA's null sound device or none; its output in $log.
start() {  # with-music yes|no|FILE, sound-device null|none, wine debug channels, program arguments...
  local run=$work/run$RANDOM
  mkdir -p "$run"
  [ "$1" = yes ] && cp "$music" "$run/$music_name"
  [ -f "$1" ] && cp "$1" "$run/$music_name"
  log=$run/wine.log drive_log=$run/wine.log drive_dir=$run
  drive_start env ALSA_CONFIG_PATH="$(alsa_config "$2")" WINEDEBUG="${3:--all}" "$wine" "$exe" "${@:4}"
}

window_named() { drive_window "$1"; }  # title → first window id
focus_on() { drive_focus "$1"; }        # title: true once that window has the keyboard focus

# Waits for the program, then for every Wine process it leaves (the
# wineserver goes once they have), a minute each at most: a program or a
# Wine process that hangs is ended there, so the next case starts alone.
wait_exit() {  # sets status
  drive_exit
  status=$drive_status
  if [ "$status" = timeout ]; then
    echo "     the program did not end within a minute: ended here"
    drive_stop
    "$wineserver" -k 2> /dev/null
  elif ! timeout 60 "$wineserver" -w; then
    echo "     Wine processes were still running a minute after the program ended: ended here"
    "$wineserver" -k 2> /dev/null
  fi
}

geometry() {  # window id → "x y width height"
  drive_xwininfo "$1" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
    /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}'
}

# Waits up to 30 s for the window's "x y width height" to pass a test of
# them (an awk condition on x, y, w, h), then prints them.
geometry_until() {  # window id, condition
  local g
  for _ in $(seq 1 300); do
    g=$(geometry "$1")
    awk -v g="$g" "BEGIN {split(g, a, \" \"); x = a[1]; y = a[2]; w = a[3]; h = a[4]; exit !($2)}" && break
    sleep 0.1
  done
  echo "$g"
}

# Waits up to 30 s for the program's log to hold more than N waveOutWrite
# calls: the music goes on at whatever pace the machine allows.
blocks_over() {  # N
  for _ in $(seq 1 300); do
    [ "$(grep -c 'waveOutWrite' "$log")" -gt "$1" ] && return 0
    sleep 0.1
  done
  return 1
}

# Pixels brighter than black inside a rectangle of the screen.
lit_pixels() {  # x y width height
  import -window root png:- | convert - -crop "${3}x${4}+${1}+${2}" +repage -threshold 0 \
    -format '%[fx:mean*w*h]' info: | awk '{printf "%d", $1}'
}

# Case: the dialog, then Esc.
start no none
dialog=$(window_named Velvaron)
check "dialog 'Velvaron' appears" test -n "$dialog"
check "dialog has the keyboard focus" focus_on Velvaron
read -r dx dy dw dh <<< "$(geometry "$dialog")"
import -window root -crop "${dw}x${dh}+${dx}+${dy}" +repage "$work/dialog.png"
[ -n "${NANI_SCREENSHOTS:-}" ] && cp "$work/dialog.png" "$NANI_SCREENSHOTS/dialog.png"
# The check boxes are the only white-filled squares of the dialog: in the band
# between the caption and the button, count the runs of columns that hold
# white, wider than the one-pixel white edge of the frame.
white_column_runs() {  # first row, rows → number of runs of 5 or more columns
  convert "$work/dialog.png" -crop "${dw}x${2}+0+${1}" +repage -fill black +opaque white \
    -filter box -resize "${dw}x1!" -depth 8 txt:- |
    awk 'NR > 1 { if ($3 != "#000000") run++; else { if (run >= 5) n++; run = 0 } }
         END { if (run >= 5) n++; print n + 0 }'
}
# (The template's controls fill the top half of the dialog; the music lines,
# the drop hint and the music button take the rest.)
check "dialog shows three check boxes" test "$(white_column_runs $((dh * 17 / 100)) $((dh * 18 / 100)))" = 3
# Below them the OK button spans the whole width: its edge is a line of one
# colour other than the dialog's ground (its most common colour), nearly as
# wide as the dialog. The rows of the dialog's own frame, at the very
# bottom, are left out.
button_edge=$(convert "$work/dialog.png" -depth 8 txt:- | awk -v from=$((dh * 30 / 100)) -v to=$((dh * 60 / 100)) '
  NR > 1 { split($1, p, /[,:]/); x[NR] = p[1]; y[NR] = p[2]; c[NR] = $3; count[$3]++ }
  END {
    for (k in count) if (count[k] > most) { most = count[k]; ground = k }
    for (i = 2; i <= NR; i++) {
      if (y[i] < from || y[i] >= to || c[i] == ground) { run = 0; continue }
      run = (x[i] > 0 && c[i] == c[i - 1] && y[i] == y[i - 1]) ? run + 1 : 1
      if (run > best) best = run
    }
    print best + 0
  }')
check "dialog shows the full-width OK button (edge run of $button_edge pixels)" test "$button_edge" -ge $((dw * 9 / 10))
# Under them, the music lines say there is no music: ink in their band.
inked=$(convert "$work/dialog.png" -crop "$((dw - 8))x$((dh * 16 / 100))+4+$((dh * 62 / 100))" +repage \
  -colorspace gray -negate -threshold 50% -format '%[fx:mean]' info:)
check "dialog says what will play under its controls (ink $inked)" awk -v i="$inked" 'BEGIN {exit !(i > 0.01)}'
drive_keys Escape
wait_exit
check "Esc in the dialog ends with status 1 (got $status)" test "$status" = 1
check "no show window after Esc" test -z "$(xdotool search --name '^nani$' 2> /dev/null)"

# Case: a close request to the dialog cancels it like Esc.
start no none
dialog=$(window_named Velvaron)
check "dialog appears again" test -n "$dialog"
"$close_tool" "$dialog"
wait_exit
check "close request to the dialog ends with status 1 (got $status)" test "$status" = 1

# Case: focus starts on "sound" and Tab cycles the three boxes and the music
# button (sound, fullscreen, loop, Music..., sound, ...; OK is no tab stop),
# so five Tabs reach "fullscreen"; Space clears it and Enter starts a
# windowed show; Esc ends it.
start yes none +winmm
window_named Velvaron > /dev/null && focus_on Velvaron
drive_keys Tab Tab Tab Tab Tab
drive_keys space
drive_keys Return
show=$(window_named nani)
check "Tab x5 Space Enter opens the show window" test -n "$show"
read -r sx sy sw sh <<< "$(geometry "$show")"
check "the show is windowed, so Tab never stopped on OK" test "$sw" -lt 1280
check "show window has the keyboard focus" focus_on nani
read -r sx sy sw sh <<< "$(geometry_until "$show" 'w >= 1024 && h >= 768')"
# The window's frame adds a little to the 1024 x 768 client area.
check "windowed show is 1024x768 plus a frame (${sw}x${sh})" \
  test "$sw" -ge 1024 -a "$sw" -le 1040 -a "$sh" -ge 768 -a "$sh" -le 800
frame_w=$((sw - 1024)) frame_h=$((sh - 768))
# Lines pile up from the first frames on: looked at until they show.
for _ in $(seq 1 30); do
  sleep 0.5
  lit=$(lit_pixels $((sx + sw - 1024)) $((sy + sh - 768)) 1024 768)
  [ "${lit:-0}" -gt 20000 ] && break
done
check "picture is not black ($lit lit pixels)" test "${lit:-0}" -gt 20000
[ -n "${NANI_SCREENSHOTS:-}" ] && import -window root "$NANI_SCREENSHOTS/windowed.png"
drive_keys Escape
wait_exit
check "Esc ends the show with status 0 (got $status)" test "$status" = 0
check "without a sound device the show ran silent (no wave output opened)" \
  bash -c "! grep -q 'waveOutWrite' '$log'"

# Case: the chooser's music button, the Tab stop after the boxes, opens the
# system's file chooser; a file named there plays (none lies under the
# show's music name), and the chooser's lines say so first.
run=$work/pick
mkdir -p "$run"
cp "$music" "$run/picked song.ogg"
log=$run/wine.log drive_log=$run/wine.log drive_dir=$run
drive_start env ALSA_CONFIG_PATH="$(alsa_config null)" NANI_STATS=1 WINEDEBUG=+winmm "$wine" "$exe"
dialog=$(window_named Velvaron) && focus_on Velvaron
read -r dx dy dw dh <<< "$(geometry "$dialog")"
import -window root -crop "${dw}x${dh}+${dx}+${dy}" +repage "$work/pick-before.png"
drive_keys Tab Tab Tab space
check "Tab x3 Space presses the music button: the file chooser opens" test -n "$(window_named 'Pick music')"
focus_on 'Pick music'
[ -n "${NANI_SCREENSHOTS:-}" ] && import -window root "$NANI_SCREENSHOTS/pick-music.png"
# The whole path: the chooser opens where it was last used.
windows_path="Z:${run//\//\\}\\picked song.ogg"
xdotool type --delay 20 "$windows_path"
drive_keys Return
check "the file chooser takes the file and closes" focus_on Velvaron
# The chooser redraws its lines when it gets to it: looked at until they
# differ from before (a minute at most: a hang).
lines_changed() {
  local end=$((SECONDS + 60))
  while [ "$SECONDS" -le "$end" ]; do
    import -window root -crop "${dw}x${dh}+${dx}+${dy}" +repage "$work/pick-after.png"
    [ "$(compare -metric AE "$work/pick-before.png" "$work/pick-after.png" null: 2>&1)" != 0 ] && return 0
    sleep 0.2
  done
  return 1
}
check "the chooser's lines change to the picked file" lines_changed
[ -n "${NANI_SCREENSHOTS:-}" ] && cp "$work/pick-after.png" "$NANI_SCREENSHOTS/dialog-picked.png"
# The focus is still on the button, which Enter would press again, as on
# any Windows dialog: Tab takes it round to "sound" first.
drive_keys Tab Return
window_named nani > /dev/null
# Playing for a while, at whatever pace the machine allows.
blocks_over 10
drive_keys Escape
wait_exit
stats=$(drive_stats)
check "the picked show ends with status 0 (got $status)" test "$status" = 0
check "the picked music is heard by the picture ($stats)" test "$(drive_stat spectrum)" = nonzero
check "and played ($(grep -c 'waveOutWrite' "$log") blocks written)" test "$(grep -c 'waveOutWrite' "$log")" -gt 10

# Case: Tab, Space, Enter: a windowed show; a close request to its window
# ends it like Esc.
start no none
window_named Velvaron > /dev/null && focus_on Velvaron
drive_keys Tab space Return
show=$(window_named nani)
check "Tab Space Enter opens the show window" test -n "$show"
read -r sx sy sw sh <<< "$(geometry "$show")"
check "that show is windowed too (${sw}x${sh})" test "$sw" -lt 1280
sleep 0.5
"$close_tool" "$show"
wait_exit
check "close request ends the show with status 0 (got $status)" test "$status" = 0

# Case: Enter at once: the full-screen show, picture scaled to fit, with
# sound through the null device.
start yes null +winmm
window_named Velvaron > /dev/null && focus_on Velvaron
drive_keys Return
show=$(window_named nani)
check "Enter at once opens the show" test -n "$show"
read -r fx fy fw fh <<< "$(geometry_until "$show" 'x == 0 && y == 0 && w == 1280 && h == 1024')"
check "full-screen show covers the screen (${fx},${fy} ${fw}x${fh})" test "$fx $fy $fw $fh" = "0 0 1280 1024"
# 1024 x 768 scaled to 1280 x 960, centred: 32 black rows above and below.
check "full screen keeps the aspect: black bars above and below" \
  test "$(lit_pixels 0 0 1280 32)" = 0 -a "$(lit_pixels 0 992 1280 32)" = 0
# The music fades the picture often here, so fewer lines stay lit.
for _ in $(seq 1 30); do
  [ "$(lit_pixels 0 32 1280 960)" -gt 2000 ] && break
  sleep 0.5
done
check "full-screen picture is not black" test "$(lit_pixels 0 32 1280 960)" -gt 2000
[ -n "${NANI_SCREENSHOTS:-}" ] && import -window root "$NANI_SCREENSHOTS/fullscreen.png"
blocks_over 10
writes=$(grep -c 'waveOutWrite' "$log")
check "with the null sound device the music plays ($writes blocks written)" test "$writes" -gt 10
drive_keys Escape
wait_exit
check "Esc ends the full-screen show with status 0 (got $status)" test "$status" = 0

# Whether the show still makes frames: a look at a rectangle of the screen
# differs from one taken before it, half a second or more later (looked
# again for up to 15 s: a busy machine may make few frames, a stuck show
# none).
picture_moves() {  # x y width height
  import -window root -crop "${3}x${4}+${1}+${2}" +repage "$work/look1.png"
  for _ in $(seq 1 30); do
    sleep 0.5
    import -window root -crop "${3}x${4}+${1}+${2}" +repage "$work/look2.png"
    [ "$(compare -metric AE "$work/look1.png" "$work/look2.png" null: 2>&1)" != 0 ] && return 0
  done
  return 1
}

# Case: F11 and Alt+Enter switch a running windowed show to full screen on
# its monitor and back, with its music and frames going on and without
# ending it as a key press would; Esc afterwards ends it. (Alt let go after
# Alt+Enter once left the show in the window menu's modal loop.)
toggle_show() {  # WIDTH HEIGHT of the screen, keys; screenshots named after it
  local width=$1 height=$2 key toggled=0 before
  export NANI_STATS=1
  start yes null +winmm
  unset NANI_STATS
  window_named Velvaron > /dev/null && focus_on Velvaron
  drive_keys Tab space Return
  show=$(window_named nani)
  check "${width}x${height}: a windowed show for the full-screen keys" test -n "$show"
  focus_on nani
  sleep 1
  for key in "${@:3}"; do
    before=$(grep -c 'waveOutWrite' "$log")
    drive_keys "$key"
    if [ $((toggled % 2)) = 0 ]; then
      read -r fx fy fw fh <<< "$(geometry_until "$show" "x == 0 && y == 0 && w == $width && h == $height")"
    else
      read -r fx fy fw fh <<< "$(geometry_until "$show" 'w >= 1024 && w <= 1040 && h >= 768 && h <= 800')"
    fi
    if [ $((toggled % 2)) = 0 ]; then
      check "$key: full screen (${fx},${fy} ${fw}x${fh})" test "$fx $fy $fw $fh" = "0 0 $width $height"
      check "$key: frames go on in full screen" picture_moves 0 0 "$width" "$height"
      [ -n "${NANI_SCREENSHOTS:-}" ] && import -window root "$NANI_SCREENSHOTS/win32-full-${width}x${height}.png"
    else
      check "$key: back to the window (${fw}x${fh})" \
        test "$fw" -ge 1024 -a "$fw" -le 1040 -a "$fh" -ge 768 -a "$fh" -le 800
      check "$key: frames go on in the window" picture_moves "$fx" "$fy" "$fw" "$fh"
      [ -n "${NANI_SCREENSHOTS:-}" ] && import -window root "$NANI_SCREENSHOTS/win32-window-${width}x${height}.png"
    fi
    toggled=$((toggled + 1))
    check "$key: the show goes on" drive_running
    check "$key: the show keeps the keyboard focus" focus_on nani
    blocks_over $((before + 5))
    check "$key: the music goes on ($before, then $(grep -c 'waveOutWrite' "$log") blocks)" \
      test "$(grep -c 'waveOutWrite' "$log")" -gt $((before + 5))
  done
  drive_keys Escape
  wait_exit
  check "Esc after the switches ends the show with status 0 (got $status)" test "$status" = 0
  stats=$(tr -d '\r' < "$log" | grep -a '^nani: ')
  frames=$(echo "$stats" | sed -nE 's/.*frames=([0-9]+) asked=[0-9]+ seconds=([0-9.]+).*/\1/p')
  seconds=$(echo "$stats" | sed -nE 's/.*frames=([0-9]+) asked=[0-9]+ seconds=([0-9.]+).*/\2/p')
  # Their rate depends on the machine's load (it is printed, not judged);
  # a show stuck in a modal loop is caught above, by a picture that stands
  # still.
  check "the stats line counts the frames of the switches (${frames:-?} in ${seconds:-?} s)" \
    awk -v f="${frames:-0}" -v s="${seconds:-0}" 'BEGIN {exit !(s > 0 && f > 0)}'
}
toggle_show 1280 1024 F11 F11 alt+Return alt+Return

# Case: Alt pressed and let go alone, and F10 (which Windows takes for the
# menu bar's key, while it is the show's own key on every backend): the show
# stays out of the window menu's modal loop, so its frames go on and Esc
# reaches it.
for key in alt F10; do
  start no none
  window_named Velvaron > /dev/null && focus_on Velvaron
  drive_keys Tab space Return
  show=$(window_named nani)
  focus_on nani
  sleep 0.5
  drive_keys "$key"
  sleep 0.3
  check "$key alone: frames go on" picture_moves 0 0 1280 1024
  check "$key alone: the show goes on" drive_running
  drive_keys Escape
  wait_exit
  check "$key alone, then Esc ends the show with status 0 (got $status)" test "$status" = 0
done

# Case: music that cannot be played: the chooser's title says what is wrong,
# in the words every other place uses, and so does the console it was started
# from; the show then runs silent.
printf 'RIFF\x24\x01\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00\xf4\x01\x00\x00\xe8\x03\x00\x00\x02\x00\x10\x00data\x00\x01\x00\x00' > "$work/slow.wav"
head -c 256 /dev/zero >> "$work/slow.wav"
printf 'these are notes, not music' > "$work/notes.mp3"
for problem in "missing.ogg|no such file" "notes.mp3|not a format nani plays (Ogg Vorbis, Ogg Opus, FLAC, MP3 or WAV)" \
               "slow.wav|a WAV file at 500 Hz: rates 1,000–768,000 Hz play"; do
  file=${problem%%|*} reason=${problem#*|}
  start no none -all "$(winepath -w "$work/$file" 2> /dev/null || echo "$work/$file")"
  dialog=$(window_named Velvaron)
  check "$file: a chooser" test -n "$dialog"
  # The title is set as the chooser first becomes active (looked at for a
  # minute at most: a hang).
  for _ in $(seq 1 600); do
    title=$(xdotool getwindowname "$dialog" 2> /dev/null)
    [ "$title" != Velvaron ] && break
    sleep 0.1
  done
  check "$file: the chooser's title says “$file” cannot be played: $reason (it says \"$title\")" \
    test "$title" = "Velvaron — “$file” cannot be played: $reason"
  focus_on Velvaron
  drive_keys Escape
  wait_exit
  check "$file: Esc in the chooser gives status 1 (got $status)" test "$status" = 1
  check "$file: the console says it too ($(tr -d '\r' < "$log" | grep -a 'cannot be played' | head -1))" \
    grep -qaF "cannot be played: $reason; the show will run silent" "$log"
done

# Case: music on a disk that stalls (tests/support/slow_fs.py; where none can
# be made, said and passed over): the chooser comes up at once; Esc cancels;
# Enter waits for the music, the chooser staying, and the show opens by
# itself once the music is read.
mkdir -p "$work/slow-source" "$work/slow"
cp "$music" "$work/slow-source/song.ogg"
python3 "$support/slow_fs.py" "$work/slow-source" "$work/slow" "$work/gate" > "$work/slow-fs.log" 2>&1 &
slow_fs=$!
for _ in $(seq 100); do grep -q mounted "$work/slow-fs.log" && break; kill -0 $slow_fs 2> /dev/null || break; sleep 0.1; done
if grep -q mounted "$work/slow-fs.log"; then
  song=$(winepath -w "$work/slow/song.ogg" 2> /dev/null || echo "$work/slow/song.ogg")
  start no none -all "$song"
  check "a stalled disk: the chooser comes up" test -n "$(window_named Velvaron)"
  focus_on Velvaron
  drive_keys Escape
  wait_exit
  check "a stalled disk: Esc in the chooser gives status 1 (got $status)" test "$status" = 1
  start no none -all "$song"
  window_named Velvaron > /dev/null && focus_on Velvaron
  drive_keys Return
  sleep 1
  check "a stalled disk: Enter leaves the chooser up, waiting" test -n "$(xdotool search --onlyvisible --name '^Velvaron' 2> /dev/null)"
  check "a stalled disk: no show before the music is read" \
    test -z "$(xdotool search --onlyvisible --name '^nani$' 2> /dev/null)"
  touch "$work/gate"
  check "a stalled disk: the show opens once the music is read" test -n "$(window_named nani)"
  drive_keys Escape
  wait_exit
  check "a stalled disk: Esc ends that show with status 0 (got $status)" test "$status" = 0
else
  echo "     no disk that stalls here (slow_fs.py: $(head -1 "$work/slow-fs.log")): passed over"
fi
kill $slow_fs 2> /dev/null
wait $slow_fs 2> /dev/null

# Case: a 5 s windowed show makes the show's 60 frames a second whatever the
# monitor's refresh: its stats line names the pacing (DwmFlush as vsync where
# it proves itself, else the timer) and the monitor's rate (whatever the
# display reports), never a frame ahead of the show clock and never more
# presents than it has refreshes. That its frames keep up with the clock
# needs the CPU: a shortfall that the program's (and its X server's and
# wineserver's) wait for one explains is undecided and the show is run once
# more; one it does not explain fails. With NANI_UNPACED=1 the show is not
# held to the clock: ahead of it. (The rates themselves are measured by
# bench/display/show_rates.sh.)
wineserver_pid() { pgrep -o -x -u "$(id -u)" "$(basename "$wineserver")" 2> /dev/null || true; }
waits_now() {  # the CPU waits of the show's threads, its X server and the wineserver, summed (ms)
  local pid total=0 w
  for pid in "$(drive_program_pid)" "$xvfb_pid" "$(wineserver_pid)"; do
    [ -n "$pid" ] || continue
    w=$(cpu_wait_ms "$pid" all)
    [ -n "$w" ] || { echo ""; return; }
    total=$((total + w))
  done
  echo "$total"
}
paced_show() {  # NANI_UNPACED value, program arguments...; sets stats, and waited (ms)
  local before after
  export NANI_STATS=1 NANI_UNPACED=$1
  start no none "" "${@:2}"
  unset NANI_STATS NANI_UNPACED
  window_named Velvaron > /dev/null && focus_on Velvaron
  drive_keys Tab space Return
  window_named nani > /dev/null
  before=$(waits_now)
  sleep 5
  after=$(waits_now)
  waited=""
  [ -n "$before" ] && [ -n "$after" ] && waited=$((after - before))
  drive_keys Escape
  wait_exit
  stats=$(tr -d '\r' < "$log" | grep -a '^nani: ')
  echo "     $stats (the show, X and wineserver waited ${waited:-?} ms for a CPU)"
}
field() { echo "$stats" | sed -nE "s/.* $1=([^ ]+).*/\1/p"; }
# How far the show fell short of RATE frames a second (ms of frames; 0 when
# it kept up), and whether the CPU wait explains it.
short_ms() {  # rate
  awk -v f="$(field frames)" -v s="$(field seconds)" -v r="$1" \
    'BEGIN {m = r * s * 0.98 - f; printf "%d", (m > 0 ? m * 1000 / r : 0)}'
}
explained() { [ -n "$waited" ] && [ "$waited" -ge $(($1 / 2)) ]; }
# Runs paced_show; once more when it fell short in a way the CPU wait
# explains (saying so).
paced_decided() {  # rate, NANI_UNPACED value, program arguments...
  paced_show "${@:2}"
  local short
  short=$(short_ms "$1")
  if [ "$short" != 0 ] && explained "$short"; then
    echo "     undecided under load: ${short} ms of frames short while the show waited ${waited} ms for a CPU; once more"
    wait_for_calm
    paced_show "${@:2}"
  fi
}
keeps_up() {  # rate: the frames kept up, or fell short as the CPU wait explains (said, and failed)
  local short
  short=$(short_ms "$1")
  [ "$short" = 0 ] && return 0
  explained "$short" && echo "     undecided twice: the machine was too busy both times to tell"
  return 1
}
paced_decided 60 0
pacing=$(field pacing) refresh=$(field refresh) fps=$(field fps)
presents=$(field presents) seconds=$(field seconds) frames=$(field frames)
check "paced show ends with status 0 (got $status)" test "$status" = 0
check "paced show reports vsync or timer pacing (got '$pacing')" test "$pacing" = vsync -o "$pacing" = timer
check "paced show is never faster than 60 frames/s (got ${fps:-?} frames/s)" \
  awk -v f="${fps:-0}" 'BEGIN {exit !(f > 0 && f <= 60 * 1.02)}'
check "paced show keeps up with its 60 frames/s (${frames:-?} frames in ${seconds:-?} s)" keeps_up 60
check "paced show presents no more than its ${refresh:-?} refresh nor its frames (got ${presents:-?} in ${seconds:-?} s)" \
  awk -v p="${presents:-0}" -v s="${seconds:-0}" -v r="${refresh%Hz}" -v f="${fps:-0}" \
    'BEGIN {pps = s > 0 ? p / s : 0; top = r > 0 && r < f ? r : f; exit !(s > 0 && pps > 0 && pps <= top * 1.02)}'
paced_refresh=$refresh
paced_show 1
if ! awk -v f="$(field fps)" 'BEGIN {exit !(f > 60 * 1.1)}' && explained 1250; then
  echo "     undecided under load: unpaced at $(field fps) frames/s while the show waited ${waited} ms for a CPU; once more"
  wait_for_calm
  paced_show 1
fi
check "NANI_UNPACED=1 reports unpaced at the display's refresh (got '$(field pacing) $(field refresh)', paced: $paced_refresh)" \
  test "$(field pacing) $(field refresh)" = "unpaced $paced_refresh"
check "the unpaced show is ahead of the show clock, one present a frame (got $(field fps) frames/s, $(field presents) presents of $(field frames))" \
  awk -v f="$(field fps)" -v p="$(field presents)" -v n="$(field frames)" 'BEGIN {exit !(f > 60 * 1.1 && p == n)}'

# Case: --help tells this program's keys and options, and nothing of the
# Linux build's sound drivers.
start no none "" --help
wait_exit
help=$(tr -d '\r' < "$log")
check "--help ends with status 0 (got $status)" test "$status" = 0
for word in 'Usage: nani' Esc 'U and I' F11 Alt+Enter --audio-delay --listen --rate NANI_STATS; do
  check "--help names $word" grep -qF -- "$word" <<< "$help"
done
check "--help names no SDL driver on Windows" bash -c "! grep -q SDL_ <<< \"\$1\"" _ "$help"

# Case: the recording devices Wine offers, one a line, the default marked;
# through ALSA's null device there is one, and it records silence.
start no null "" --list-inputs
wait_exit
inputs=$(tr -d '\r' < "$log")
echo "$inputs" | sed 's/^/     /'
check "--list-inputs ends with status 0 (got $status)" test "$status" = 0
check "--list-inputs marks one of Wine's recording devices as the default" \
  test "$(echo "$inputs" | grep -c '^\* .')" = 1

# Case: --listen with no sound device: the input is named with the reason,
# and the show runs as without music.
export NANI_STATS=1
start no none "" --listen
unset NANI_STATS
window_named Velvaron > /dev/null && focus_on Velvaron
drive_keys Tab space Return
window_named nani > /dev/null
sleep 1
drive_keys Escape
wait_exit
check "--listen without a device: the show ran and ended with status 0 (got $status)" test "$status" = 0
check "--listen without a device names the input and why" \
  grep -qa '^nani: cannot listen to the default input: this system offers no recording device' "$log"
check "--listen without a device: a silent show" grep -qa ' spectrum=zero' "$log"

# Case: files at other rates than the show's (one above, one below),
# named on the command line as Explorer passes a file dropped on nani.exe (a
# name with a space, not the show's own): each plays, at its own pitch (the
# front end converts it to the show's 44100 Hz, and ALSA's file plugin keeps
# what the device was handed), and the picture hears it.
run=$work/rates
mkdir -p "$run"
while IFS='|' read -r name codec rate; do
  rm -f "$run/out.wav"
  ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "sine=frequency=2153:duration=10:sample_rate=$rate" \
    -ac 2 -c:a "$codec" "$run/$name"
  log=$run/wine.log drive_log=$run/wine.log drive_dir=$run
  drive_start env ALSA_CONFIG_PATH="$(alsa_config "$run/out.wav")" NANI_STATS=1 WINEDEBUG=+winmm "$wine" "$exe" "$name"
  window_named Velvaron > /dev/null && focus_on Velvaron
  drive_keys Tab space Return
  window_named nani > /dev/null
  blocks_over 10
  sleep 1
  drive_keys Escape
  wait_exit
  stats=$(tr -d '\r' < "$log" | grep -a '^nani: ')
  check "$name, named on the command line, ends with status 0 (got $status)" test "$status" = 0
  check "its music is heard by the picture ($stats)" test "$(field spectrum)" = nonzero
  check "and played ($(grep -c 'waveOutWrite' "$log") blocks written)" test "$(grep -c 'waveOutWrite' "$log")" -gt 10
  pitch=$(python3 "$(dirname "$0")/tone_pitch.py" "$run/out.wav" 2>&1)
  check "at its pitch, 2153 Hz within 1 % (got $pitch)" \
    awk -v hz="${pitch%% *}" 'BEGIN {exit !(hz >= 2153 * 0.99 && hz <= 2153 * 1.01)}'
done << 'FILES'
tone 48k.ogg|libvorbis|48000
tone 22k.mp3|libmp3lame|22050
FILES

# Case: on a 1024 x 768 screen the window cannot hold the picture with its
# frame: it opens smaller, 4:3 inside, within the screen; full screen covers
# it exactly.
screen 1024x768
start no none
window_named Velvaron > /dev/null && focus_on Velvaron
drive_keys Tab space Return
show=$(window_named nani)
check "a windowed show on a 1024x768 screen" test -n "$show"
read -r sx sy sw sh <<< "$(geometry_until "$show" 'w > 600')"
check "the window fits the screen (${sx},${sy} ${sw}x${sh})" \
  test "$sx" -ge 0 -a "$sy" -ge 0 -a $((sx + sw)) -le 1024 -a $((sy + sh)) -le 768
[ -n "${NANI_SCREENSHOTS:-}" ] && import -window root "$NANI_SCREENSHOTS/win32-window-1024x768.png"
bw=$((sw - frame_w)) bh=$((sh - frame_h))
check "the picture inside is smaller and keeps 4:3 (${bw}x${bh})" \
  awk -v w="$bw" -v h="$bh" 'BEGIN {d = w * 3 - h * 4; exit !(w > 600 && w < 1024 && d * d < 16)}'
drive_keys F11
geometry_until "$show" 'x == 0 && y == 0 && w == 1024 && h == 768' > /dev/null
check "F11 on the small screen covers it ($(geometry "$show"))" test "$(geometry "$show")" = "0 0 1024 768"
drive_keys Escape
wait_exit
check "Esc ends that show with status 0 (got $status)" test "$status" = 0

# Case: F11 on a 1920 x 1080 screen: a whole factor does not fit, so the
# picture is scaled to the largest 4:3 (1440 x 1080), pillarboxed (the
# other keys are proven on the first screen).
screen 1920x1080
toggle_show 1920 1080 F11 F11

check_summary
