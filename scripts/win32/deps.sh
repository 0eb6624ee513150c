#!/usr/bin/env bash
# Installs what the Windows build and its Wine tests need on Debian 12: the mingw-w64 cross
# toolchains (i686 for the program, x86_64 for Wine on kernels that cannot run 32-bit code),
# Wine for 32- and 64-bit programs, the X tools the tests drive it with, and a deb-src entry
# so the audio libraries can be built from Debian's own sources. Run as root; safe to run
# again (does nothing when all is there). With --build-only, just what building needs.
set -euo pipefail

packages=(
  g++-mingw-w64-i686-posix binutils-mingw-w64-i686 mingw-w64-i686-dev
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev
  dpkg-dev cmake ninja-build pkg-config
)
need_i386=0
case ${1:-} in
  --build-only) ;;
  "")
    packages+=(wine wine32:i386 wine64 fonts-wine xvfb xdotool imagemagick x11-utils libx11-dev ffmpeg)
    need_i386=1
    ;;
  *) echo "deps.sh: unknown option '$1' (only --build-only)" >&2; exit 2 ;;
esac

flags=(--deb-src)
[ "$need_i386" = 1 ] && flags+=(--i386)
bash "$(dirname "$0")/../install-packages.sh" "${flags[@]}" "${packages[@]}"
