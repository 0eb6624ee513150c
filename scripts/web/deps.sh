#!/usr/bin/env bash
# Installs what the browser build and its tests need on Debian 12: emscripten
# (with node), the tools to fetch and unpack Debian's library sources (and a
# deb-src entry, which scripts/win32/deps.sh adds), GoogleTest's sources, and
# for the tests chromium, npm and ffmpeg (a test tone). Run as root; does
# nothing when all is there. With --build-only, just what building needs.
set -euo pipefail
cd "$(dirname "$0")/../.."
packages=(emscripten nodejs dpkg-dev cmake ninja-build pkg-config googletest xz-utils)
case ${1:-} in
  --build-only) ;;
  "")
    packages+=(chromium python3 ffmpeg)
    # Node from elsewhere may bring its own npm; Debian's comes apart.
    command -v npm > /dev/null || packages+=(npm)
    ;;
  *) echo "deps.sh: unknown option '$1' (only --build-only)" >&2; exit 2 ;;
esac
if ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ && ! grep -qs '^deb-src' /etc/apt/sources.list; then
  bash scripts/win32/deps.sh --build-only
fi
missing=()
for p in "${packages[@]}"; do
  [ "$(dpkg-query -W -f='${Status}' "$p" 2> /dev/null)" = "install ok installed" ] || missing+=("$p")
done
[ "${#missing[@]}" = 0 ] && exit 0
[ "$(id -u)" = 0 ] || { echo "web/deps.sh: need root to install ${missing[*]}" >&2; exit 1; }
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get -o DPkg::Lock::Timeout=1200 update -qq
apt-get -o DPkg::Lock::Timeout=1200 install -y -qq --no-install-recommends "${missing[@]}"
