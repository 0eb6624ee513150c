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

add_i386=0
if [ "$need_i386" = 1 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then add_i386=1; fi
add_src=0
if ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ && ! grep -qs '^deb-src' /etc/apt/sources.list; then
  add_src=1
fi
missing=()
for p in "${packages[@]}"; do
  if [ "$(dpkg-query -W -f='${Status}' "$p" 2> /dev/null)" != "install ok installed" ]; then
    missing+=("$p")
  fi
done

[ "$add_i386" = 0 ] && [ "$add_src" = 0 ] && [ "${#missing[@]}" = 0 ] && exit 0
if [ "$(id -u)" != 0 ]; then
  echo "deps.sh: need root to set up: ${missing[*]} (i386 architecture: $add_i386, deb-src entry: $add_src)" >&2
  exit 1
fi

[ "$add_i386" = 1 ] && dpkg --add-architecture i386
if [ "$add_src" = 1 ]; then
  # Source packages come from the same mirror the binary ones do.
  mirror=$(awk '/^URIs:/ && $2 !~ /security/ {print $2; exit}' /etc/apt/sources.list.d/*.sources 2> /dev/null || true)
  mirror=${mirror:-http://deb.debian.org/debian}
  cat > /etc/apt/sources.list.d/nani-deb-src.sources << SRC
Types: deb-src
URIs: $mirror
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
fi

# Other jobs on the machine may hold the dpkg lock; wait for it rather than fail.
export DEBIAN_FRONTEND=noninteractive
apt-get -o DPkg::Lock::Timeout=1200 update -qq
if [ "${#missing[@]}" -gt 0 ]; then
  echo "installing: ${missing[*]}"
  apt-get -o DPkg::Lock::Timeout=1200 install -y -qq --no-install-recommends "${missing[@]}"
fi
