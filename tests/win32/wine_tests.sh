#!/usr/bin/env bash
# Runs nani.exe under Wine in a private Xvfb and drives it like a viewer:
# the settings dialog, the windowed and the full-screen show, every way out,
# and sound with and without an output device.
#
# usage: wine_tests.sh EXE WINE_LOADER WINEPREFIX MUSIC.ogg CLOSE_TOOL [MUSIC...]
#   CLOSE_TOOL sends a window a close request (WM_DELETE_WINDOW), as a
#   window manager's close button does. The MUSIC files after it, of other
#   formats, are each played under the show's music name.
set -uo pipefail
exe=$(realpath "$1")
wine=$2
export WINEPREFIX=$(realpath "$3")
music=$(realpath "$4")
close_tool=$(realpath "$5")
shift 5
other_music=()
for m in "$@"; do other_music+=("$(realpath "$m")"); done
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
music_name=$(cat "$(dirname "$0")/../../data/music-name.txt")

work=$(mktemp -d)
xvfb_pid=
cleanup() {
  [ -n "${nani_pid:-}" ] && kill "$nani_pid" 2> /dev/null
  "$wineserver" -k 2> /dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2> /dev/null
  rm -rf "$work"
}
trap cleanup EXIT
wineserver=$(dirname "$wine")/wineserver
[ -x "$wineserver" ] || wineserver=wineserver
case $wine in *wine64) [ -x /usr/lib/wine/wineserver64 ] && wineserver=/usr/lib/wine/wineserver64 ;; esac

# A display of our own: the first number with neither a lock nor a socket.
for n in $(seq 150 250); do
  if [ ! -e /tmp/.X$n-lock ] && [ ! -e /tmp/.X11-unix/X$n ]; then display=$n; break; fi
done
export DISPLAY=":$display"
screen() {  # WIDTHxHEIGHT: a fresh virtual screen of that size (Wine reads it when it starts)
  if [ -n "$xvfb_pid" ]; then
    "$wineserver" -k 2> /dev/null
    kill "$xvfb_pid" 2> /dev/null
    wait "$xvfb_pid" 2> /dev/null
    for _ in $(seq 1 50); do [ -e "/tmp/.X$display-lock" ] || break; sleep 0.1; done
  fi
  Xvfb ":$display" -screen 0 "${1}x24" -nolisten tcp > "$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 1 50); do xdpyinfo > /dev/null 2>&1 && break; sleep 0.1; done
}
screen 1280x1024

# No window manager runs: Wine must give its windows the focus itself.
"$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f > /dev/null 2>&1

. "$(dirname "$0")/../support/check.sh"

# Starts the program in a fresh folder (with the music when asked) and a
# HOME whose ALSA configuration gives it a null sound device or none.
start() {  # with-music yes|no|FILE, sound-device null|none, wine debug channels, program arguments...
  local run=$work/run$RANDOM
  mkdir -p "$run/home"
  [ "$1" = yes ] && cp "$music" "$run/$music_name"
  [ -f "$1" ] && cp "$1" "$run/$music_name"
  if [ "$2" = null ]; then
    echo "pcm.!default { type null }" > "$run/home/.asoundrc"
  fi
  log=$run/wine.log
  (cd "$run" && HOME=$run/home WINEDEBUG=${3:--all} exec "$wine" "$exe" "${@:4}") > "$log" 2>&1 &
  nani_pid=$!
}

window_named() {  # title → first window id, waiting up to 15 s; the title may go on
  # with what is wrong with the music ("Velvaron — “F” cannot be played: …")
  local id
  for _ in $(seq 1 150); do
    id=$(xdotool search --name "^$1( — .*)?\$" 2> /dev/null | head -1)
    if [ -n "$id" ]; then echo "$id"; return 0; fi
    kill -0 "$nani_pid" 2> /dev/null || return 1
    sleep 0.1
  done
  return 1
}

focus_on() {  # title: true once the window of that title has the keyboard focus
  for _ in $(seq 1 100); do
    case "$(xdotool getwindowfocus getwindowname 2> /dev/null)" in "$1" | "$1 — "*) return 0 ;; esac
    sleep 0.1
  done
  return 1
}

wait_exit() {  # waits up to 15 s for the program; sets status
  status=timeout
  for _ in $(seq 1 150); do
    if ! kill -0 "$nani_pid" 2> /dev/null; then
      wait "$nani_pid"
      status=$?
      nani_pid=
      "$wineserver" -w
      return 0
    fi
    sleep 0.1
  done
}

geometry() {  # window id → "x y width height"
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
    /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}'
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
check "dialog shows three check boxes" test "$(white_column_runs $((dh * 30 / 100)) $((dh * 32 / 100)))" = 3
# Below them the OK button spans the whole width: its edge is a line of one
# colour other than the dialog's ground (its most common colour), nearly as
# wide as the dialog. The rows of the dialog's own frame, at the very
# bottom, are left out.
button_edge=$(convert "$work/dialog.png" -depth 8 txt:- | awk -v from=$((dh * 55 / 100)) -v to=$((dh - 5)) '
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
xdotool key Escape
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

# Case: focus starts on "sound" and Tab cycles the three boxes only (sound,
# fullscreen, loop, sound, ...; OK is no tab stop), so four Tabs reach
# "fullscreen"; Space clears it and Enter starts a windowed show; Esc ends it.
start yes none +winmm
window_named Velvaron > /dev/null && focus_on Velvaron
xdotool key Tab Tab Tab Tab
xdotool key space
xdotool key Return
show=$(window_named nani)
check "Tab x4 Space Enter opens the show window" test -n "$show"
read -r sx sy sw sh <<< "$(geometry "$show")"
check "the show is windowed, so Tab never stopped on OK" test "$sw" -lt 1280
check "show window has the keyboard focus" focus_on nani
sleep 1
read -r sx sy sw sh <<< "$(geometry "$show")"
# The window's frame adds a little to the 1024 x 768 client area.
check "windowed show is 1024x768 plus a frame (${sw}x${sh})" \
  test "$sw" -ge 1024 -a "$sw" -le 1040 -a "$sh" -ge 768 -a "$sh" -le 800
frame_w=$((sw - 1024)) frame_h=$((sh - 768))
lit=$(lit_pixels $((sx + sw - 1024)) $((sy + sh - 768)) 1024 768)
check "picture is not black after a second ($lit lit pixels)" test "${lit:-0}" -gt 20000
[ -n "${NANI_SCREENSHOTS:-}" ] && import -window root "$NANI_SCREENSHOTS/windowed.png"
xdotool key Escape
wait_exit
check "Esc ends the show with status 0 (got $status)" test "$status" = 0
check "without a sound device the show ran silent (no wave output opened)" \
  bash -c "! grep -q 'waveOutWrite' '$log'"

# Case: Tab, Space, Enter: a windowed show; a close request to its window
# ends it like Esc.
start no none
window_named Velvaron > /dev/null && focus_on Velvaron
xdotool key Tab space Return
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
xdotool key Return
show=$(window_named nani)
check "Enter at once opens the show" test -n "$show"
sleep 1.5
read -r fx fy fw fh <<< "$(geometry "$show")"
check "full-screen show covers the screen (${fx},${fy} ${fw}x${fh})" test "$fx $fy $fw $fh" = "0 0 1280 1024"
# 1024 x 768 scaled to 1280 x 960, centred: 32 black rows above and below.
check "full screen keeps the aspect: black bars above and below" \
  test "$(lit_pixels 0 0 1280 32)" = 0 -a "$(lit_pixels 0 992 1280 32)" = 0
# The music fades the picture often here, so fewer lines stay lit.
check "full-screen picture is not black" test "$(lit_pixels 0 32 1280 960)" -gt 2000
[ -n "${NANI_SCREENSHOTS:-}" ] && import -window root "$NANI_SCREENSHOTS/fullscreen.png"
writes=$(grep -c 'waveOutWrite' "$log")
check "with the null sound device the music plays ($writes blocks written)" test "$writes" -gt 10
xdotool key Escape
wait_exit
check "Esc ends the full-screen show with status 0 (got $status)" test "$status" = 0

# Whether the show still makes frames: two looks at a rectangle of the
# screen half a second apart differ.
picture_moves() {  # x y width height
  import -window root -crop "${3}x${4}+${1}+${2}" +repage "$work/look1.png"
  sleep 0.5
  import -window root -crop "${3}x${4}+${1}+${2}" +repage "$work/look2.png"
  [ "$(compare -metric AE "$work/look1.png" "$work/look2.png" null: 2>&1)" != 0 ]
}

# Case: F11 and Alt+Enter switch a running windowed show to full screen on
# its monitor and back, with its music and frames going on and without
# ending it as a key press would; Esc afterwards ends it. (Alt let go after
# Alt+Enter once left the show in the window menu's modal loop.)
toggle_show() {  # WIDTH HEIGHT of the screen; screenshots named after it
  local width=$1 height=$2 key toggled=0 before
  export NANI_STATS=1
  start yes null +winmm
  unset NANI_STATS
  window_named Velvaron > /dev/null && focus_on Velvaron
  xdotool key Tab space Return
  show=$(window_named nani)
  check "${width}x${height}: a windowed show for the full-screen keys" test -n "$show"
  focus_on nani
  sleep 1
  for key in F11 F11 alt+Return alt+Return; do
    before=$(grep -c 'waveOutWrite' "$log")
    xdotool key "$key"
    sleep 1.5
    read -r fx fy fw fh <<< "$(geometry "$show")"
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
    check "$key: the show goes on" kill -0 "$nani_pid"
    check "$key: the show keeps the keyboard focus" focus_on nani
    check "$key: the music goes on ($before, then $(grep -c 'waveOutWrite' "$log") blocks)" \
      test "$(grep -c 'waveOutWrite' "$log")" -gt $((before + 5))
  done
  xdotool key Escape
  wait_exit
  check "Esc after the switches ends the show with status 0 (got $status)" test "$status" = 0
  stats=$(tr -d '\r' < "$log" | grep -a '^nani: ')
  frames=$(echo "$stats" | sed -nE 's/.*frames=([0-9]+) seconds=([0-9.]+).*/\1/p')
  seconds=$(echo "$stats" | sed -nE 's/.*frames=([0-9]+) seconds=([0-9.]+).*/\2/p')
  # Their rate over the whole run depends on the machine's load; a show
  # stuck in a modal loop is caught above, by a picture that stands still.
  check "frames came all along the switches (${frames:-?} in ${seconds:-?} s)" \
    awk -v f="${frames:-0}" -v s="${seconds:-0}" 'BEGIN {exit !(s > 5 && f >= 10 * s)}'
}
toggle_show 1280 1024

# Case: Alt pressed and let go alone: the show stays out of the window
# menu's modal loop, so its frames go on and Esc reaches it.
start no none
window_named Velvaron > /dev/null && focus_on Velvaron
xdotool key Tab space Return
show=$(window_named nani)
focus_on nani
sleep 0.5
xdotool key alt
sleep 0.3
check "Alt alone: frames go on" picture_moves 0 0 1280 1024
xdotool key Escape
wait_exit
check "Alt alone, then Esc ends the show with status 0 (got $status)" test "$status" = 0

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
  title=$(xdotool getwindowname "$dialog" 2> /dev/null)
  check "$file: the chooser's title says “$file” cannot be played: $reason (it says \"$title\")" \
    test "$title" = "Velvaron — “$file” cannot be played: $reason"
  xdotool key Escape
  wait_exit
  check "$file: Esc in the chooser gives status 1 (got $status)" test "$status" = 1
  check "$file: the console says it too" grep -qaF "nani: " "$log"
done

# Case: F10, which Windows takes for the menu bar's key, is the show's own key
# as on the other backends: it goes to the show, not into the menu loop, so
# the frames go on and Esc still reaches the show.
start no none
window_named Velvaron > /dev/null && focus_on Velvaron
xdotool key Tab space Return
show=$(window_named nani)
focus_on nani
sleep 0.5
xdotool key F10
sleep 0.3
check "F10: frames go on" picture_moves 0 0 1280 1024
check "F10: the show goes on" kill -0 "$nani_pid"
xdotool key Escape
wait_exit
check "F10, then Esc ends the show with status 0 (got $status)" test "$status" = 0

# Case: a 5 s windowed show makes the show's 60 frames a second whatever the
# monitor's refresh: its stats line names the pacing (DwmFlush as vsync where
# it proves itself, else the timer), the monitor's rate (0Hz where unknown)
# and never more presents than it has refreshes. With NANI_UNPACED=1 the show
# runs as fast as it can, far above.
paced_show() {  # NANI_UNPACED value, program arguments...; sets stats to the show's stats line
  export NANI_STATS=1 NANI_UNPACED=$1
  start no none "" "${@:2}"
  unset NANI_STATS NANI_UNPACED
  window_named Velvaron > /dev/null && focus_on Velvaron
  xdotool key Tab space Return
  window_named nani > /dev/null
  sleep 5
  xdotool key Escape
  wait_exit
  stats=$(tr -d '\r' < "$log" | grep -a '^nani: ')
  echo "     $stats"
}
field() { echo "$stats" | sed -nE "s/.* $1=([^ ]+).*/\1/p"; }
paced_show 0
pacing=$(field pacing) refresh=$(field refresh) fps=$(field fps)
presents=$(field presents) seconds=$(field seconds)
check "paced show ends with status 0 (got $status)" test "$status" = 0
check "paced show reports vsync or timer pacing (got '$pacing')" test "$pacing" = vsync -o "$pacing" = timer
check "paced show makes 60 frames/s within 2 % (got ${fps:-?} frames/s)" \
  awk -v f="${fps:-0}" 'BEGIN {exit !(f >= 60 * 0.98 && f <= 60 * 1.02)}'
check "paced show presents no more than its ${refresh:-?} refresh and one a frame (got ${presents:-?} in ${seconds:-?} s)" \
  awk -v p="${presents:-0}" -v s="${seconds:-0}" -v r="${refresh%Hz}" -v f="${fps:-0}" \
    'BEGIN {pps = s > 0 ? p / s : 0; top = r > 0 && r < f ? r : f; exit !(s > 0 && pps <= top * 1.02 && pps >= top * 0.8)}'
paced_show 1
check "NANI_UNPACED=1 reports unpaced at 0Hz (got '$(field pacing) $(field refresh)')" \
  test "$(field pacing) $(field refresh)" = "unpaced 0Hz"
check "unpaced show runs far above the paced rate (got $(field fps) frames/s)" \
  awk -v f="$(field fps)" 'BEGIN {exit !(f > 2 * 60)}'
# --rate on the command line sets the show's frames a second, as on the desktop.
paced_show 0 --rate 30
check "--rate 30 makes 30 frames/s within 2 % (got $(field fps) frames/s)" \
  awk -v f="$(field fps)" 'BEGIN {exit !(f >= 30 * 0.98 && f <= 30 * 1.02)}'

# Case: music of each other format under the show's name plays through the
# null device and drives the picture.
for m in "${other_music[@]}"; do
  export NANI_STATS=1
  start "$m" null +winmm
  unset NANI_STATS
  window_named Velvaron > /dev/null && focus_on Velvaron
  xdotool key Tab space Return
  window_named nani > /dev/null
  sleep 3
  xdotool key Escape
  wait_exit
  stats=$(tr -d '\r' < "$log" | grep -a '^nani: ')
  writes=$(grep -c 'waveOutWrite' "$log")
  check "$(basename "$m") plays ($writes blocks written) and drives the picture ($stats)" \
    test "$writes" -gt 10 -a "$(field spectrum)" = nonzero
done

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
xdotool key Tab space Return
window_named nani > /dev/null
sleep 1
xdotool key Escape
wait_exit
check "--listen without a device: the show ran and ended with status 0 (got $status)" test "$status" = 0
check "--listen without a device names the input and why" \
  grep -qa '^nani: cannot listen to the default input: this system offers no recording device' "$log"
check "--listen without a device: a silent show" grep -qa ' spectrum=zero' "$log"

# Case: files at other rates than the show's, named on the command line as
# Explorer passes a file dropped on nani.exe (a name with a space, not the
# show's own): each plays, at its own pitch (the front end converts it to the
# show's 44100 Hz, and ALSA's file plugin keeps what the device was handed),
# and the picture hears it.
run=$work/rates
mkdir -p "$run/home"
while IFS='|' read -r name codec rate; do
  rm -f "$run/out.wav"
  printf 'pcm.!default { type file slave.pcm "null" file "%s" format "wav" }\n' "$run/out.wav" > "$run/home/.asoundrc"
  ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "sine=frequency=2153:duration=10:sample_rate=$rate" \
    -ac 2 -c:a "$codec" "$run/$name"
  log=$run/wine.log
  (cd "$run" && HOME=$run/home NANI_STATS=1 WINEDEBUG=+winmm exec "$wine" "$exe" "$name") < /dev/null > "$log" 2>&1 &
  nani_pid=$!
  window_named Velvaron > /dev/null && focus_on Velvaron
  xdotool key Tab space Return
  window_named nani > /dev/null
  sleep 3
  xdotool key Escape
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
tone 48k.opus|libopus|48000
tone 96k.flac|flac|96000
tone 22k.mp3|libmp3lame|22050
FILES

# Case: on a 1024 x 768 screen the window cannot hold the picture with its
# frame: it opens smaller, 4:3 inside, within the screen; full screen covers
# it exactly.
screen 1024x768
start no none
window_named Velvaron > /dev/null && focus_on Velvaron
xdotool key Tab space Return
show=$(window_named nani)
check "a windowed show on a 1024x768 screen" test -n "$show"
sleep 1
read -r sx sy sw sh <<< "$(geometry "$show")"
check "the window fits the screen (${sx},${sy} ${sw}x${sh})" \
  test "$sx" -ge 0 -a "$sy" -ge 0 -a $((sx + sw)) -le 1024 -a $((sy + sh)) -le 768
[ -n "${NANI_SCREENSHOTS:-}" ] && import -window root "$NANI_SCREENSHOTS/win32-window-1024x768.png"
bw=$((sw - frame_w)) bh=$((sh - frame_h))
check "the picture inside is smaller and keeps 4:3 (${bw}x${bh})" \
  awk -v w="$bw" -v h="$bh" 'BEGIN {d = w * 3 - h * 4; exit !(w > 600 && w < 1024 && d * d < 16)}'
xdotool key F11
sleep 1.5
check "F11 on the small screen covers it ($(geometry "$show"))" test "$(geometry "$show")" = "0 0 1024 768"
xdotool key Escape
wait_exit
check "Esc ends that show with status 0 (got $status)" test "$status" = 0

# Case: the full-screen keys on a 1920 x 1080 screen: a whole factor does
# not fit, so the picture is scaled to the largest 4:3 (1440 x 1080),
# pillarboxed.
screen 1920x1080
toggle_show 1920 1080

check_summary
