# Sourced by scripts/build-audio-libs.sh: the libraries are built into a
# folder outside the clone, named by a hash of everything they are made from,
# so another clone or another CI run on this machine finds them built.
#
#   lib_cache_prefix NAME COMPILER PACKAGES -- FILES...
#
# prints the install prefix to use: ${NANI_LIB_CACHE:-${XDG_CACHE_HOME:-
# $HOME/.cache}/nani/libs}/NAME-HASH/prefix. HASH covers the FILES (a folder
# stands for every file in it: the script, its toolchain and recipes), the
# first line of `COMPILER --version` and the Debian source versions of the
# PACKAGES (a space-separated list), so a change to any of them builds anew
# beside the old ones. The caller builds there unless lib_cache_use finds
# them built, writes PREFIX/.complete last, then calls lib_cache_link.
lib_cache_prefix() {  # name, compiler, "packages", --, files...
  local name=$1 compiler=$2 packages=$3 pkg root
  shift 4
  root=${NANI_LIB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/nani/libs}
  local hash
  hash=$(
    {
      find "$@" -type f -print0 | sort -z | xargs -0 sha256sum | cut -d' ' -f1
      "$compiler" --version 2> /dev/null | head -1
      for pkg in $packages; do
        echo "$pkg $(apt-cache showsrc --only-source "$pkg" 2> /dev/null | sed -n 's/^Version: //p' | sort -V | tail -1)"
      done
    } | sha256sum | cut -c1-16
  )
  echo "$root/$name-$hash/prefix"
}

# Takes an exclusive lock on the cache entry of PREFIX, held until the
# calling script exits (a second build of the same libraries waits, then
# finds them); true, with LINK pointing there, when PREFIX/.complete holds
# STAMP, i.e. the libraries are built.
lib_cache_use() {  # prefix, stamp, link
  mkdir -p "$(dirname "$1")"
  exec 9> "$(dirname "$1")/.lock"
  flock 9
  [ -f "$1/.complete" ] && [ "$(cat "$1/.complete")" = "$2" ] || return 1
  lib_cache_link "$1" "$3"
}

# Points LINK (the build folder's deps/prefix) at PREFIX in the cache.
lib_cache_link() {  # prefix, link
  [ -L "$2" ] || rm -rf "$2"
  mkdir -p "$(dirname "$2")"
  ln -sfn "$1" "$2"
}
