#!/usr/bin/env bash
# The zip as a Windows user gets it: one folder nani/ that holds nani.exe,
# nani.scr, the demo track under the show's music name and a README.txt with Windows
# line ends; unpacked into a fresh folder inside the Wine prefix and started
# in nani/ (as a double-click does, in the program's own folder), nani.exe
# finds its music and plays it through the null sound device.
#
# usage: zip_test.sh ZIP WINE_LOADER WINEPREFIX     (needs DISPLAY)
set -uo pipefail
zip=$(realpath "$1")
wine=$2
export WINEPREFIX=$(realpath "$3")
export WINEDLLOVERRIDES="mscoree,mshtml="
music_name=$(cat "$(dirname "$0")/../../data/music-name.txt")
wineserver=$(dirname "$wine")/wineserver
case $wine in *wine64) [ -x /usr/lib/wine/wineserver64 ] && wineserver=/usr/lib/wine/wineserver64 ;; esac
[ -x "$wineserver" ] || wineserver=wineserver

folder=$(mktemp -d "$WINEPREFIX/drive_c/nani-zip.XXXXXX")
home=$(mktemp -d)
support=$(dirname "$(realpath "$0")")/../support
. "$support/drive.sh"
. "$support/own_world.sh"
# Sound of the test's own: no server, ALSA's null device.
own_world "$home"
cleanup() {
  drive_stop
  "$wineserver" -k 2> /dev/null
  rm -rf "$folder" "$home"
}
trap cleanup EXIT

. "$(dirname "$0")/../support/check.sh"

entries=$(cmake -E tar tf "$zip" | sort | tr '\n' '|')
check "the zip holds a folder nani/ with nani.exe, nani.scr, the music and README.txt ($entries)" \
  test "$entries" = "nani/$music_name|nani/README.txt|nani/nani.exe|nani/nani.scr|"
(cd "$folder" && cmake -E tar xf "$zip")
check "unpacked, the zip leaves one folder nani/ and nothing beside it" test "$(ls -A "$folder")" = nani
app=$folder/nani
readme=$app/README.txt
lines=$(wc -l < "$readme")
crlf=$(grep -c $'\r$' "$readme")
check "README.txt has Windows line ends ($crlf of $lines lines)" test "$lines" -gt 5 -a "$crlf" = "$lines"
check "README.txt names the music file" grep -qF "\"$music_name\"" "$readme"
check "README.txt says how to play one's own music" grep -qF "drop a music file on nani.exe" "$readme"
check "README.txt no longer says to rename music" bash -c "! grep -qiE 'saved under that name|rename your' '$readme'"
check "README.txt names the full-screen keys" grep -qE "F11, Alt\+Enter +switch between the window and full screen" "$readme"
check "nani.scr is nani.exe under a screen saver's name" cmp -s "$app/nani.exe" "$app/nani.scr"
check "README.txt says how to install the screen saver" grep -qF "right-click nani.scr and choose Install" "$readme"
check "the music in the zip is Ogg Vorbis" bash -c "head -c 64 '$app/$music_name' | grep -q vorbis"

# Window focus without a window manager, as the Wine suite sets it.
"$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f > /dev/null 2>&1
timeout 300 "$wineserver" -w || { echo "Wine's set-up did not end within 5 minutes" >&2; exit 1; }
log=$home/wine.log drive_log=$home/wine.log drive_dir=$app drive_visible=0
drive_start env WINEDEBUG=+winmm "$wine" nani.exe
check "the chooser 'Velvaron' appears" drive_chooser
drive_keys Return
check "Enter starts the show" drive_show
# The music plays at whatever pace the machine allows.
for _ in $(seq 1 300); do
  [ "$(grep -c 'waveOutWrite' "$log")" -gt 10 ] && break
  sleep 0.1
done
writes=$(grep -c 'waveOutWrite' "$log")
check "started in the unpacked folder, it plays its music ($writes blocks written)" test "$writes" -gt 10
drive_keys Escape
drive_exit
check "Esc ends the show with status 0 (got $drive_status)" test "$drive_status" = 0

check_summary
