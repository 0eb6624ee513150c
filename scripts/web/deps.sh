#!/usr/bin/env bash
# Installs what the browser build and its tests need on Debian 12: emscripten
# (with node), the tools to fetch and unpack Debian's library sources (and a
# deb-src entry), GoogleTest's sources, and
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
bash scripts/install-packages.sh --deb-src "${packages[@]}"
