#!/usr/bin/env bash
# The Windows program: builds nani.exe (32-bit) and checks its resources, then
# runs the program under Wine in Xvfb. Where the kernel cannot run 32-bit code
# (no 32-bit Wine), the same sources built for 64-bit Windows run instead.
# Everything is cached in build-win32/ and build-win64/ between runs.
set -euo pipefail
cd "$(dirname "$0")/../.."
started=$SECONDS
bash scripts/win32/deps.sh
# Sound of the suite's own, whatever the machine has (tests/support/own_world.sh):
# no server, ALSA's null device.
world=$(mktemp -d)
trap 'rm -rf "$world"' EXIT
. tests/support/own_world.sh
own_world "$world"

bash scripts/win32/build.sh i686
if /usr/lib/wine/wine --version > /dev/null 2>&1; then
  arch=i686 dir=build-win32 wine=/usr/lib/wine/wine wineserver=/usr/lib/wine/wineserver winearch=win32
else
  echo "note: this kernel cannot run 32-bit programs; Wine runs the 64-bit build of the same sources"
  arch=x86_64 dir=build-win64 wine=/usr/lib/wine/wine64 wineserver=/usr/lib/wine/wineserver64 winearch=win64
  bash scripts/win32/build.sh x86_64
fi

# Host-side helpers, in the normal build folder.
[ -f build/build.ninja ] || cmake -S . -B build -G Ninja > /dev/null
ninja -C build -j"${NANI_JOBS:-$(nproc)}" nani-win32-resource-test nani-effect-hash nani-x-close nani-spectrum-trace

echo "== resources of build-win32/nani.exe"
NANI_EXE=build-win32/nani.exe build/tests/win32/nani-win32-resource-test

echo "== the 32-bit effect does no x87 arithmetic (SSE2 doubles, as on x86-64)"
x87=$(i686-w64-mingw32-objdump -d build-win32/effect/libnani_effect.a |
  awk -F'\t' 'NF >= 3 {split($3, op, " "); print op[1]}' |
  grep -cE '^(f(i)?(add|sub|subr|mul|div|divr)p?|fsqrt|fprem1?|fscale|frndint|fsin|fcos|fsincos|fptan|fpatan|f2xm1|fyl2xp?1?)$' || true)
if [ "$x87" != 0 ]; then
  echo "FAIL: $x87 x87 arithmetic instructions in the i686 effect library" >&2
  exit 1
fi
echo "ok   no x87 arithmetic"

export WINEARCH=$winearch WINEPREFIX=$PWD/$dir/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# The prefix is made, or brought up to date after an upgrade of Wine, here
# and to the end, with a display of its own for the windows Wine shows
# meanwhile: the processes the start-up leaves behind are waited for on
# that display, so no update is left half done for the first case to meet.
settle() {  # wine command...: runs it with a display, then waits for every Wine process
  xvfb-run -a bash -c '"$@" > /dev/null 2>&1; timeout 300 "$0" -w' "$wineserver" "$@" ||
    { echo "Wine did not settle within 5 minutes after: $*" >&2; exit 1; }
}
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "== making the Wine prefix"
  settle "$wine" wineboot -i
fi
[ -f "$WINEPREFIX/system.reg" ] || { echo "could not make a Wine prefix in $WINEPREFIX" >&2; exit 1; }
# Wine plays through PulseAudio when that is installed and a server answers;
# the suites decide about sound by an ALSA configuration of their own (a
# null device, a file, or none: ALSA_CONFIG_PATH), which only Wine's ALSA
# driver reads.
settle "$wine" reg add 'HKCU\Software\Wine\Drivers' /v Audio /d alsa /f

echo "== the effect renders the same picture on Windows ($arch) as here"
host_hash=$(build/tests/effect_hash/nani-effect-hash 240)
windows_hash=$("$wine" "$dir/nani-effect-hash.exe" 240 | tr -d '\r')
echo "host:    $host_hash"
echo "windows: $windows_hash"
[ "$host_hash" = "$windows_hash" ] || { echo "FAIL: the Windows build draws a different picture" >&2; exit 1; }

echo "== the front end hands the show the same spectra on Windows ($arch) as here"
tracks=$dir/spectrum_tracks
bash tests/spectrum_trace/make_tracks.sh "$tracks"
for track in "$tracks"/*.track; do
  name=$(basename "$track" .track)
  build/tests/spectrum_trace/nani-spectrum-trace --clock 240 "$track" > "$tracks/$name.native"
  "$wine" "$dir/tests/spectrum_trace/nani-spectrum-trace.exe" --clock 240 "$track" | tr -d '\r' > "$tracks/$name.windows"
  echo "$name, a recording's clock:"
  # Another compiler and C library: the same 1e-5 of the window's strongest
  # value as the browser build is allowed (here they differ by under 2e-7);
  # each track is 3 s long, so the trace's 4 s cross its loop.
  python3 tests/spectrum_trace/compare_traces.py "$tracks/$name.windows" "$tracks/$name.native" \
    --tolerance 1e-5 --peak-hz 1250 --min-lines 240
  # And over waveOut, playing for 2 s into ALSA's null device (which takes
  # sound faster than it would be heard): at every frame the output reports,
  # the spectrum of the track read straight through, here.
  "$wine" "$dir/tests/spectrum_trace/nani-spectrum-trace-waveout.exe" --waveout 2 "$track" |
    tr -d '\r' > "$tracks/$name.waveout"
  build/tests/spectrum_trace/nani-spectrum-trace --direct "$track" < "$tracks/$name.waveout" > "$tracks/$name.direct"
  echo "$name, waveOut:"
  python3 tests/spectrum_trace/compare_traces.py "$tracks/$name.waveout" "$tracks/$name.direct" \
    --tolerance 1e-5 --peak-hz 1250 --min-lines 20
done

# A short music file of our own: a tone over pink noise.
music=$dir/test-music.ogg
if [ ! -f "$music" ]; then
  ffmpeg -hide_banner -loglevel error -f lavfi -i "sine=frequency=258:duration=20:sample_rate=44100" \
    -f lavfi -i "anoisesrc=d=20:c=pink:r=44100:a=0.3" \
    -filter_complex "[0][1]amix=inputs=2,aformat=channel_layouts=stereo,volume=2" \
    -c:a libvorbis -q:a 2 "$music.part.ogg"
  mv "$music.part.ogg" "$music"
fi

echo "== nani.exe ($arch) under Wine"
bash tests/win32/wine_tests.sh "$dir/nani.exe" "$wine" "$WINEPREFIX" "$music" build/tests/support/nani-x-close

zip=$dir/nani-win${dir#build-win}.zip
echo "== $zip unpacked and started under Wine"
tests/support/with_xvfb.sh bash tests/win32/zip_test.sh "$zip" "$wine" "$WINEPREFIX"
echo "== nani.scr from $zip, the screen saver, under Wine"
tests/support/with_xvfb.sh bash tests/win32/saver_tests.sh "$zip" "$wine" "$WINEPREFIX" "$arch"
echo "win32 suite took $((SECONDS - started)) s"
