#!/usr/bin/env bash
# The show as a user installs it: the manual pages render cleanly, the
# Debian package builds and lintian finds no error in it, its desktop entry
# is valid, it installs with apt-get (which brings its dependencies), its
# desktop entry starts the show with its music, and removing it leaves no
# file of it behind. The package is removed again even when a check fails.
# A nani that was installed before is removed first only in CI (CI=true);
# elsewhere the install checks are skipped and it is left as it was.
set -euo pipefail
cd "$(dirname "$0")/../.."
started=$SECONDS
export DEBIAN_FRONTEND=noninteractive
tools=(lintian desktop-file-utils appstream man-db xvfb xauth xdotool)
bash scripts/install-packages.sh "${tools[@]}"

. tests/support/check.sh

# man prints its warnings on standard error: any output there fails.
renders_cleanly() {  # page file
  local warnings
  warnings=$(MANWIDTH=80 man --warnings -l "$1" 2>&1 > /dev/null)
  [ -z "$warnings" ] || { echo "$warnings" >&2; return 1; }
}
for page in doc/man/*.1; do
  check "man page $page renders without warnings" renders_cleanly "$page"
done

echo "== scripts/package.sh"
bash scripts/package.sh
deb=$(ls build/nani_*_amd64.deb)
check "desktop entry is valid (desktop-file-validate)" desktop-file-validate build-deb/data/nani.desktop
check "lintian finds no error or warning" bash -c "! grep -q '^[EW]:' build-deb/lintian.log"
# ffmpeg is only recommended: only the capture tool runs it.
check "ffmpeg is recommended, not required" \
  bash -c "dpkg-deb -f '$deb' Recommends | grep -qx ffmpeg && ! dpkg-deb -f '$deb' Depends | grep -q ffmpeg"
check "the xscreensaver hack and its entry are in the package" bash tests/package/saver_files_test.sh "$deb"

# A package of this name that is already installed would make the file
# comparison below meaningless. In CI (CI=true) the machine is the suite's to
# use, so it goes; on a developer's machine it is theirs, so the install
# checks are left out and it stays as it was.
if dpkg-query -W -f='${Status}' nani 2> /dev/null | grep -q 'install ok installed'; then
  if [ "${CI:-}" != true ]; then
    echo "note: nani $(dpkg-query -W -f='${Version}' nani) is installed here and is left alone: the install," \
      "run and removal checks are skipped (remove it, or run with CI=true, to have them)"
    echo "package suite took $((SECONDS - started)) s"
    check_summary
    exit $?
  fi
  echo "note: removing an installed nani first (CI=true)"
  flock /run/lock/nani-packages.lock apt-get -o DPkg::Lock::Timeout=1200 remove -y -qq nani > /dev/null
fi
installed=0
cleanup() {
  if [ "$installed" = 1 ]; then
    flock /run/lock/nani-packages.lock apt-get -o DPkg::Lock::Timeout=1200 remove -y -qq nani > /dev/null 2>&1 || true
  fi
}
trap cleanup EXIT

echo "== apt-get install ./$deb"
installed=1
flock /run/lock/nani-packages.lock apt-get -o DPkg::Lock::Timeout=1200 install -y -qq "./$deb" > /dev/null
files=$(dpkg -L nani | while read -r f; do if [ -f "$f" ]; then echo "$f"; fi; done)
music="/usr/share/nani/$(cat data/music-name.txt)"
check "the package brings the demo track under the show's music name" test -s "$music"
for tool in nani nani-capture nani-replay nani-make-track nani-track-check; do
  check "$tool is installed, with its manual page" \
    bash -c "[ \"\$(command -v $tool)\" = /usr/bin/$tool ] && renders_page=\$(MANWIDTH=80 man --warnings $tool 2>&1 > /dev/null) && [ -z \"\$renders_page\" ]"
done
# Each installed tool does a small job: the libraries it links are there.
tools_run() {
  local dir status bytes
  dir=$(mktemp -d)
  # Chained with &&: set -e does not act inside a function that check runs.
  (cd "$dir" &&
    nani-make-track --seconds 2 short.ogg &&
    nani-track-check short.ogg --seconds 2 --window 1 > check.txt &&
    grep -q '^windows with fades' check.txt &&
    nani-capture --music short.ogg --seconds 0.5 --fps 10 --raw frames.raw 2> /dev/null &&
    bytes=$(stat -c %s frames.raw) && test "$bytes" -gt 0 -a $((bytes % (5 * 1024 * 768 * 4))) = 0 &&
    printf '0 0.2 0.001\n1 0.3 0.002\n' > two.trace &&
    nani-replay two.trace --frame frame.raw --state state.txt --png frame.png &&
    test -s frame.png)
  status=$?
  rm -rf "$dir"
  return $status
}
check "the installed tools run (make a track, check it, capture, replay)" tools_run
icon_sizes_match() {
  local png size
  for png in /usr/share/icons/hicolor/*x*/apps/nani.png; do
    size=$(basename "$(dirname "$(dirname "$png")")")
    [ "$(identify -format '%wx%h' "$png")" = "$size" ] || { echo "$png is not $size" >&2; return 1; }
  done
  [ -s /usr/share/icons/hicolor/scalable/apps/nani.svg ]
}
check "hicolor icons: each PNG is its folder's size, and an SVG" icon_sizes_match
# Software centres read it from where the package puts it; every remark
# (pedantic) fails, the network aside (its addresses are not served here).
check "the AppStream metadata is installed and valid (appstreamcli --pedantic)" \
  bash -c "appstreamcli validate --pedantic --no-net /usr/share/metainfo/com.example.nani.metainfo.xml | grep -q '^✔ Validation was successful.\$'"
check "the desktop entry started in an empty folder plays the installed demo track" \
  tests/support/with_xvfb.sh tests/package/launch_test.sh /usr/share/applications/nani.desktop
song_opened() {
  local dir status
  dir=$(mktemp -d)
  nani-make-track --seconds 3 "$dir/song.ogg" > /dev/null &&
    tests/support/with_xvfb.sh tests/package/launch_test.sh /usr/share/applications/nani.desktop "$dir/song.ogg"
  status=$?
  rm -rf "$dir"
  return $status
}
check "a file opened with the show's desktop entry (%F) plays, and the show ends with it" song_opened

echo "== apt-get remove nani"
flock /run/lock/nani-packages.lock apt-get -o DPkg::Lock::Timeout=1200 remove -y -qq nani > /dev/null
installed=0
left=$(while read -r f; do if [ -e "$f" ]; then echo "$f"; fi; done <<< "$files")
check "no file of the package is left after removal ($(wc -l <<< "$files") files)" test -z "$left"
[ -z "$left" ] || echo "$left"
check "its folder /usr/share/nani is gone" test ! -e /usr/share/nani

echo "package suite took $((SECONDS - started)) s"
check_summary
