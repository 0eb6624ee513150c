#!/usr/bin/env bash
# Start-up with a long music file named on the command line, per format: the
# time from starting the show to its chooser's window (the file opened and
# its length known, for the chooser's line), and from OK to the show's
# window (the stream opened and playing). Medians of three runs each, on a
# private virtual screen, with the sound through SDL's dummy driver.
#   startup.sh <nani> [minutes=10]
set -euo pipefail
here=$(dirname "$(realpath "$0")")
nani=$(realpath "$1")
minutes=${2:-10}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
seconds=$((minutes * 60))
# A tone over noise: compresses like music, not like silence.
source="sine=frequency=440:duration=$seconds:sample_rate=44100"
noise="anoisesrc=color=pink:amplitude=0.2:duration=$seconds:sample_rate=44100"
while read -r name codec options; do
  # shellcheck disable=SC2086 # the options are words
  ffmpeg -nostdin -v error -y -f lavfi -i "$source" -f lavfi -i "$noise" -filter_complex amix=inputs=2 -ac 2 \
    -c:a "$codec" ${options//,/ } "$name"
done <<'FILES'
music.ogg libvorbis -q:a,4
music.opus libopus -b:a,128k
music.flac flac
music.mp3 libmp3lame -b:a,192k
music.wav pcm_s16le
FILES
ls -l music.*
cat > drive.sh <<DRIVE
. "$here/../../tests/support/drive.sh"
export SDL_AUDIODRIVER=dummy
drive_poll=0.005
now() { date +%s%N; }
for file in music.ogg music.opus music.flac music.mp3 music.wav; do
  for run in 1 2 3; do
    start=\$(now)
    drive_start "$nani" "\$file"
    drive_chooser
    chooser=\$(now)
    drive_keys Return
    drive_show
    shown=\$(now)
    sleep 0.5
    drive_keys Escape
    drive_exit
    echo "\$file \$(((chooser - start) / 1000000)) \$(((shown - chooser) / 1000000))"
  done
done > times.txt
DRIVE
"$here/../../tests/support/with_xvfb.sh" bash drive.sh
awk '{c[$1] = c[$1] " " $2; s[$1] = s[$1] " " $3; order[$1] = NR}
  function median(list,   a, n, i, j, x) {
    n = split(list, a, " ")
    for (i = 2; i <= n; ++i) { x = a[i] + 0; for (j = i - 1; j > 0 && a[j] + 0 > x; --j) a[j + 1] = a[j]; a[j + 1] = x }
    return a[int((n + 1) / 2)]
  }
  END { for (f in c) printf "%-11s start to chooser %5d ms, OK to show %5d ms (medians of 3)\n", f, median(c[f]), median(s[f]) }' \
  times.txt | sort
