#!/usr/bin/env bash
# The Debian package's screen saver files: the xscreensaver hack where
# xscreensaver looks for hacks, executable, starting the installed show in
# the demo track's folder; and its entry in xscreensaver's config folder, the
# same file as the tree's.
#   saver_files_test.sh DEB
set -uo pipefail
deb=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL saver files: $*" >&2; exit 1; }
dpkg-deb -x "$deb" "$work" || fail "cannot unpack $deb"
hack=$work/usr/libexec/xscreensaver/nani
entry=$work/usr/share/xscreensaver/config/nani.xml
[ -x "$hack" ] || fail "no executable /usr/libexec/xscreensaver/nani"
grep -qx 'cd "$here/../../share/nani" || exit 1' "$hack" || fail "the hack does not start in /usr/share/nani"
grep -qx 'exec "$here/../../bin/nani" "$@"' "$hack" || fail "the hack does not run /usr/bin/nani"
[ -f "$work/usr/share/nani/$(cat "$(dirname "$0")/../../data/music-name.txt")" ] || fail "no demo track beside it"
cmp -s "$entry" "$(dirname "$0")/../../data/xscreensaver/nani.xml" ||
  fail "no /usr/share/xscreensaver/config/nani.xml, or not the tree's"
echo "ok   the xscreensaver hack and its entry are in the package"
