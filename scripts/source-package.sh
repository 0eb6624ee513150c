#!/usr/bin/env bash
# Fetches and unpacks Debian's source package NAME into the current folder,
# as `apt-get source NAME` does (the library builds for Windows and the
# browser use it).
#
# Debian's archive keeps the upstream signature of some tarballs (mpg123's
# .asc) that a mirror may not carry, and apt-get then gives up on the whole
# package although it fetched and checked every other file against the
# signed index. The files it did fetch are then unpacked without that one.
set -euo pipefail
if [ $# -ne 1 ]; then
  echo "usage: source-package.sh NAME" >&2
  exit 2
fi
pkg=$1
apt-get source -qq "$pkg" > /dev/null 2>&1 && exit 0
dsc=$(compgen -G "${pkg}_*.dsc" | head -1 || true)
if [ -n "$dsc" ] && dpkg-source -x --no-check "$dsc" > /dev/null 2>&1; then
  exit 0
fi
echo "source-package: 'apt-get source $pkg' failed; is there a deb-src entry? (scripts/install-packages.sh --deb-src adds one)" >&2
exit 1
