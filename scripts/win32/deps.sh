#!/usr/bin/env bash
# Installs what the Windows build and its Wine tests need on Debian 12: the mingw-w64 cross
# toolchains (i686 for the program, x86_64 for Wine on kernels that cannot run 32-bit code),
# Wine for 32- and 64-bit programs, the X tools the tests drive it with, and a deb-src entry
# so the audio libraries can be built from Debian's own sources. Run as root; safe to run
# again (does nothing when all is there).
set -euo pipefail

packages=(
  g++-mingw-w64-i686-posix binutils-mingw-w64-i686 mingw-w64-i686-dev
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev
  wine wine32:i386 wine64 fonts-wine
  xvfb xdotool imagemagick x11-utils libx11-dev ffmpeg dpkg-dev cmake ninja-build pkg-config
)

apt_get() {
  # Other jobs on the machine may hold the dpkg lock; wait for it rather than fail.
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=1200 "$@"
}

need_update=0

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
  need_update=1
fi

# Source packages come from the same mirror the binary ones do.
src_list=/etc/apt/sources.list.d/nani-deb-src.sources
if ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ && \
   ! grep -qs '^deb-src' /etc/apt/sources.list; then
  mirror=$(awk '/^URIs:/ && $2 !~ /security/ {print $2; exit}' /etc/apt/sources.list.d/*.sources 2>/dev/null || true)
  mirror=${mirror:-http://deb.debian.org/debian}
  cat > "$src_list" <<SRC
Types: deb-src
URIs: $mirror
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
  need_update=1
fi

missing=()
for p in "${packages[@]}"; do
  if [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" != "install ok installed" ]; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -eq 0 ] && [ "$need_update" -eq 0 ]; then
  exit 0
fi

if [ "$need_update" -eq 1 ] || [ "${#missing[@]}" -gt 0 ]; then
  apt_get update
fi
if [ "${#missing[@]}" -gt 0 ]; then
  apt_get install -y --no-install-recommends "${missing[@]}"
fi
