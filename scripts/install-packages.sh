#!/usr/bin/env bash
# Installs those of the Debian packages named that are missing (as root);
# does nothing when all are there. Every setup script installs through it.
#
#   install-packages.sh [--i386] [--deb-src] PACKAGE...
#
# --i386 adds the i386 architecture first (wine32:i386 needs it); --deb-src
# adds a deb-src entry for the mirror the binary packages come from, so that
# `apt-get source` works.
#
# test.sh runs its stages side by side and several of them may install at
# once. apt-get update takes the package lists' lock without waiting
# (DPkg::Lock::Timeout covers dpkg's own lock only), and an architecture
# added while another apt-get runs spoils that one's cache; so a whole change
# holds one lock of ours, and what is missing is looked at again once it is
# held (another stage may have installed it meanwhile).
set -euo pipefail
i386=0
src=0
while [ $# -gt 0 ]; do
  case $1 in
    --i386) i386=1 ;;
    --deb-src) src=1 ;;
    -*) echo "install-packages.sh: unknown option '$1' (only --i386 and --deb-src)" >&2; exit 2 ;;
    *) break ;;
  esac
  shift
done
packages=("$@")

has_src() { grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ || grep -qs '^deb-src' /etc/apt/sources.list; }
has_i386() { dpkg --print-foreign-architectures | grep -qx i386; }
missing=()
look() {
  missing=()
  local p
  for p in "${packages[@]}"; do
    [ "$(dpkg-query -W -f='${Status}' "$p" 2> /dev/null)" = "install ok installed" ] || missing+=("$p")
  done
  add_i386=0
  add_src=0
  [ "$i386" = 1 ] && ! has_i386 && add_i386=1
  [ "$src" = 1 ] && ! has_src && add_src=1
  [ "${#missing[@]}" -gt 0 ] || [ "$add_i386" = 1 ] || [ "$add_src" = 1 ]
}

look || exit 0
if [ "$(id -u)" != 0 ]; then
  echo "install-packages.sh: need root to set up: ${missing[*]:-}$([ "$add_i386" = 1 ] && echo " (the i386 architecture)")$([ "$add_src" = 1 ] && echo " (a deb-src entry)")" >&2
  exit 1
fi
exec 8> /run/lock/nani-packages.lock
flock 8
look || exit 0

[ "$add_i386" = 1 ] && dpkg --add-architecture i386
if [ "$add_src" = 1 ]; then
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
export DEBIAN_FRONTEND=noninteractive
# Anyone else's apt-get (not ours) may hold dpkg's lock: wait for it.
apt-get -o DPkg::Lock::Timeout=1200 update -qq
if [ "${#missing[@]}" -gt 0 ]; then
  echo "installing: ${missing[*]}"
  apt-get -o DPkg::Lock::Timeout=1200 install -y -qq --no-install-recommends "${missing[@]}"
fi
