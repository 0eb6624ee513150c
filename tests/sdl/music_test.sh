#!/usr/bin/env bash
# The show follows the music it is given: its length, several files one after
# the other. Runs the real program on a virtual screen with SDL's disk sound
# driver, which writes what would be heard to a file, and reads that file by
# pitch (heard.py).
#   music_test.sh <nani> <case>
# Needs DISPLAY (with_xvfb.sh provides a private one) and ffmpeg, which makes
# the songs.
set -uo pipefail
nani=$(realpath "$1")
case=$2
heard_py=$(dirname "$(realpath "$0")")/heard.py
slow_fs_py=$(dirname "$(realpath "$0")")/../support/slow_fs.py
. "$(dirname "$(realpath "$0")")/../support/cpu_wait.sh"
. "$(dirname "$(realpath "$0")")/../support/drive.sh"
work=$(mktemp -d)
trap 'drive_stop; rm -rf "$work"' EXIT
cd "$work"
drive_log=$work/log
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/heard.raw" NANI_STATS=1
args=()

fail() {
  echo "FAIL ($case): $*" >&2
  [ -s log ] && { echo "-- program output:" >&2; cat log >&2; }
  exit 1
}

# A song of $2 seconds of a pure tone of $3 Hz, in the file $1 (its ending
# picks the format).
song() {
  mkdir -p "$(dirname "$1")"
  ffmpeg -v error -y -f lavfi -i "sine=frequency=$3:duration=$2:sample_rate=44100" "$1" ||
    fail "ffmpeg could not make $1"
}

start() { drive_start "$nani" "${args[@]}"; }

# The chooser, then the keys given and Enter, then the show's window; the
# show's process id in $pid.
show_with() {
  start
  drive_chooser "$@" Return || fail "no chooser window"
  drive_show || fail "no show window"
  pid=$(drive_program_pid)
}

# Waits for the program to end (a hang only: 60 s), its status then in
# $status, and what its sound threads waited for a CPU in $waited.
wait_exit() {
  local end=$((SECONDS + 60)) now
  while drive_running && [ "$SECONDS" -le "$end" ]; do
    now=$(cpu_wait_ms "$pid" others)
    [ -n "$now" ] && waited=$now
    sleep 0.1
  done
  drive_exit 5 || return 1
  status=$drive_status
}

# A silence of $1 samples within the sound: the program's fault, or
# undecided when its sound threads waited about as long for a CPU.
no_gap() {
  [ "$1" -le 2 ] && return 0
  local ms=$(($1 * 1000 / 44100))
  [ -n "${waited:-}" ] && [ "$waited" -ge $((ms / 2)) ] &&
    undecided "a silence of $ms ms while a sound thread waited $waited ms for a CPU"
  fail "a silence of $1 samples ($ms ms) $2"
}

# The seconds the show itself says it ran (its stats line).
show_seconds() { drive_stat seconds; }

between() { awk -v v="$1" -v lo="$2" -v hi="$3" 'BEGIN {exit !(v >= lo && v <= hi)}'; }

# What was heard, as heard.py writes it, for the tones given: the blocks in
# $got, the longest silence within the sound (in samples) in $gap.
heard() {
  local out
  out=$(python3 "$heard_py" heard.raw "$@") || fail "heard.py failed"
  got=$(head -1 <<<"$out")
  gap=$(sed -n 's/^gap //p' <<<"$out")
  echo "heard: $got; longest silence within it: $gap samples"
}

# The count of the run of letter $1 number $2 (from 1) in heard's output $3.
run_of() { tr ' ' '\n' <<<"$3" | grep "^$1" | sed -n "${2}p" | cut -c2-; }

case $case in
  song-ends)  # a 4 s song, loop off: the show ends by itself with the music, status 0
    song song.mp3 4 440
    args=(song.mp3)
    show_with Tab space
    wait_exit || fail "still running a minute after the show began"
    [ "$status" = 0 ] || fail "exit status $status"
    seconds=$(show_seconds)
    [ -n "$seconds" ] || fail "no stats line"
    # By the show's own count of its time: within a second of the music's end.
    between "$seconds" 3.9 5.0 || fail "the show ran $seconds s for a 4 s song"
    heard 440
    # The song once, about 80 blocks of 50 ms, and nothing after it.
    tone=$(tr ' ' '\n' <<<"$got" | grep -c '^a')
    [ "$tone" = 1 ] || fail "the song was heard in $tone pieces: $got"
    between "$(run_of a 1 "$got")" 70 81 || fail "the song was not heard whole, once: $got"
    ;;
  song-loops)  # loop on: the song starts again at its end and the show goes on
    song song.mp3 4 440
    args=(song.mp3)
    began=$SECONDS
    show_with Tab space Tab space
    sleep 9.5
    drive_running || fail "the show ended by itself with loop on"
    waited=$(cpu_wait_ms "$pid" others)
    drive_keys Escape
    wait_exit || fail "still running a minute after Esc"
    [ "$status" = 0 ] || fail "exit status $status"
    # By its own clock it ran past two of the song's ends, and no longer
    # than it was here for (however long a busy machine took to end it).
    seconds=$(show_seconds)
    between "$seconds" 9 $((SECONDS - began + 1)) || fail "the show says it ran $seconds s"
    heard 440
    # The tone through two seams without a break (a block across a seam may
    # read as another sound), and nothing but the tone.
    no_gap "$gap" "in the looped song"
    grep -q '[.b-h]' <<<"${got#.* }" && fail "not only the song was heard: $got"
    # Through both seams (8.5 s), and no more of it than the show ran.
    tone=$(tr ' ' '\n' <<<"$got" | sed -n 's/^a//p' | paste -sd+ | bc)
    between "$tone" 170 "$(awk -v s="$seconds" 'BEGIN {print int(s * 20) + 2}')" ||
      fail "the song was heard for $tone blocks of 50 ms in a show of $seconds s"
    ;;
  two-files|folder|playlist)  # files of two pitches in order, without a gap, then the end
    mkdir album
    song album/1-low.mp3 3 440
    song album/2-high.flac 3 880
    echo 'not music' >album/cover.jpg
    case $case in
      two-files) args=(album/1-low.mp3 album/2-high.flac) ;;
      folder) args=(album) ;;
      playlist)
        head -c 3000 /dev/urandom >album/broken.mp3
        printf '#EXTM3U\n1-low.mp3\nmissing.ogg\nbroken.mp3\n2-high.flac\n' >album/list.m3u
        args=(album/list.m3u)
        ;;
    esac
    show_with Tab space
    wait_exit || fail "still running a minute after the show began"
    [ "$status" = 0 ] || fail "exit status $status"
    between "$(show_seconds)" 5.9 7.0 || fail "the show ran $(show_seconds) s for 6 s of music"
    heard 440 880
    # Low, then high, each whole, and nothing between them or after.
    [[ $got =~ ^(\.[0-9]+ )?(\?1 )?a([0-9]+)( \?1)?\ b([0-9]+)( \?1)?( \.[0-9]+)?$ ]] ||
      fail "not the low file, then the high one: $got"
    between "${BASH_REMATCH[3]}" 55 61 || fail "the low file was heard for ${BASH_REMATCH[3]} blocks"
    # The show ends by its own clock: a sound output that fell behind it on a
    # busy machine (SDL's disk driver sleeps between its writes) loses the
    # last of the music, not its middle.
    between "${BASH_REMATCH[5]}" 45 61 || fail "the high file was heard for ${BASH_REMATCH[5]} blocks"
    no_gap "$gap" "between the files"
    if [ "$case" = playlist ]; then
      grep -qF 'nani: “album/missing.ogg” cannot be played: no such file; left out' log || fail "the missing entry is not named"
      grep -qF 'nani: “album/broken.mp3” cannot be played: ' log || fail "the broken entry is not named"
    fi
    grep -q 'will run silent' log && fail "a problem said the show runs silent"
    ;;
  next-previous)  # N goes to the next file, P back; the show ends with the last
    song a.ogg 6 440
    song b.ogg 6 880
    args=(a.ogg b.ogg)
    began=$SECONDS
    show_with Tab space
    sleep 2
    drive_keys n
    sleep 1.5
    drive_keys p   # within the first 3 s of b: back to a
    sleep 1.5
    drive_keys n
    wait_exit || fail "still running a minute after the show began"
    [ "$status" = 0 ] || fail "exit status $status"
    heard 440 880
    [[ $got =~ ^(\.[0-9]+ )?(\?[0-9] )?a([0-9]+)\ (\?[0-9] )?b([0-9]+)\ (\?[0-9] )?a([0-9]+)\ (\?[0-9] )?b([0-9]+)( \?[0-9])?( \.[0-9]+)?$ ]] ||
      fail "not a, b, a, b: $got"
    between "${BASH_REMATCH[9]}" 95 121 || fail "the last b was not heard whole: $got"
    # The keys were the console's: the show's own time ended with the music,
    # 2 + 1.5 + 1.5 s or more before the last file's 6 s, and no later than
    # it was here for (a busy machine may take its time between the keys).
    between "$(show_seconds)" 10.5 $((SECONDS - began + 1)) || fail "the show ran $(show_seconds) s"
    ;;
  chooser-lines)  # the chooser's line says what will play: one file, three, a folder
    song one.mp3 4 440
    mkdir Album
    song "Album/1 a.ogg" 61 440
    song "Album/2 b.flac" 2 660
    song "Album/3 c.wav" 3 880
    for look in one three folder; do
      case $look in
        one) args=(one.mp3) ;;
        three) args=(Album/*) ;;
        folder) args=(Album) ;;
      esac
      start
      drive_chooser || fail "no chooser window"
      sleep 0.3
      import -window "$drive_chooser_id" "$look.png" || fail "no screenshot of the chooser"
      [ -n "${NANI_SHOT_DIR:-}" ] && cp "$look.png" "$NANI_SHOT_DIR/chooser-$look.png"
      ink=$(convert "$look.png" -crop 372x20+8+103 +repage -colorspace gray -negate -threshold 50% -format '%[fx:mean]' info:)
      awk -v v="$ink" 'BEGIN {exit !(v > 0.01)}' || fail "no text on the chooser's music line ($look)"
      drive_keys Escape
      drive_exit || fail "the chooser did not go away after Esc"
      status=$drive_status
      [ "$status" = 1 ] || fail "exit status $status after Esc in the chooser"
    done
    # The three lines differ: what will play is said, not one fixed text.
    [ "$(compare -metric AE one.png three.png null: 2>&1)" != 0 ] || fail "one file and three look the same"
    [ "$(compare -metric AE three.png folder.png null: 2>&1)" != 0 ] || fail "three files and a folder look the same"
    ;;
  reading)  # music on a disk that stalls: the chooser comes up at once, says
    # it is reading, answers its keys; OK then waits for the music, Esc not
    song slow-source/song.mp3 4 440
    mkdir slow
    python3 "$slow_fs_py" slow-source slow gate >fs.log 2>&1 &
    fs=$!
    trap 'drive_stop; kill $fs 2>/dev/null; wait $fs 2>/dev/null; rm -rf "$work"' EXIT
    for _ in $(seq 100); do grep -q mounted fs.log && break; kill -0 $fs 2>/dev/null || break; sleep 0.1; done
    if ! grep -q mounted fs.log; then
      cat fs.log >&2
      echo "SKIP ($case): no disk that stalls here (slow_fs.py needs root and /dev/fuse)"
      exit 77
    fi
    args=(slow/song.mp3)
    # Each run ends its own reads: a read nobody waits for any more is
    # answered "interrupted" as the program ends.
    line() {  # shot name: the music line's pixels, as the chooser shows them now
      import -window "$drive_chooser_id" "$1.png" || fail "no screenshot of the chooser"
      [ -n "${NANI_SHOT_DIR:-}" ] && cp "$1.png" "$NANI_SHOT_DIR/chooser-$1.png"
      convert "$1.png" -crop 282x40+8+103 +repage "$1-line.png"
    }
    # Esc while the file cannot be read: the chooser goes, status 1.
    start
    drive_chooser || fail "no chooser window while the music could not be read"
    sleep 0.3
    line reading
    grep -q 'cannot be played' log && fail "the music was judged before it was read"
    drive_keys Escape
    drive_exit 10 || fail "Esc did not end the chooser while the music was being read"
    [ "$drive_status" = 1 ] || fail "exit status $drive_status after Esc while reading"
    # The boxes answer meanwhile, and OK waits for the music: the chooser stays
    # and says so, then the show starts by itself with the music heard.
    start
    drive_chooser Tab Tab space || fail "no chooser window"
    sleep 0.3
    line loop-on
    [ "$(compare -metric AE reading.png loop-on.png null: 2>&1)" != 0 ] || fail "space on loop changed nothing while reading"
    drive_keys Tab Tab Tab space Return  # loop off again, then OK
    sleep 1
    line waiting
    [ "$(compare -metric AE reading-line.png waiting-line.png null: 2>&1)" != 0 ] ||
      fail "the line does not say the show waits for the music"
    xdotool search --onlyvisible --name '^nani$' >/dev/null 2>&1 && fail "the show opened before its music was read"
    drive_running || fail "the program ended on OK while reading"
    touch gate
    drive_show || fail "no show window once the music was read"
    pid=$(drive_program_pid)
    wait_exit || fail "still running a minute after the show began"
    [ "$status" = 0 ] || fail "exit status $status"
    heard 440
    # 4 s are 80 blocks; a block split at either end counts as one more.
    tone=$(tr ' ' '\n' <<<"$got" | grep -c '^a')
    [ "$tone" = 1 ] || fail "the song was heard in $tone pieces: $got"
    between "$(run_of a 1 "$got")" 70 82 || fail "the song was not heard whole, once: $got"
    # Read, the line says what will play, as for music read at once.
    start
    drive_chooser || fail "no chooser window"
    sleep 0.5
    line read
    [ "$(compare -metric AE reading-line.png read-line.png null: 2>&1)" != 0 ] || fail "the line still says reading"
    drive_keys Escape
    drive_exit 10 || fail "the chooser did not go away after Esc"
    rm -f gate
    # The same, and the line's words, for a folder on the stalled disk.
    args=(slow)
    start
    drive_chooser || fail "no chooser window for a folder on a stalled disk"
    sleep 0.3
    line folder-reading
    [ "$(compare -metric AE reading-line.png folder-reading-line.png null: 2>&1)" != 0 ] || fail "a folder reads as the file"
    drive_keys Escape
    drive_exit 10 || fail "Esc did not end the chooser while a folder was being read"
    grep -a 'cannot be played\|error' log && fail "a problem was said"
    ;;
  *) fail "no case '$case'" ;;
esac
echo "ok ($case)"
