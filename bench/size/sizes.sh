#!/usr/bin/env bash
# What people download and install, in bytes: the Debian package (and the
# size it takes installed), the Windows zips and the nani.exe in each, and
# the browser's nani.wasm + nani.js as they are and gzipped (gzip -9, as a
# server compresses them). Given two trees (say a worktree of an older
# commit and this one) it puts them side by side with the difference, and
# names the packages the Debian package's Depends gained or lost.
# It measures what each tree's own scripts built; --build runs them first
# (scripts/package.sh, scripts/win32/build.sh for both Windows builds,
# scripts/web/build.sh), with their output on standard error.
#   sizes.sh [--build] TREE [TREE2]
set -euo pipefail
usage="usage: sizes.sh [--build] TREE [TREE2]"
build=0
trees=()
for arg in "$@"; do
  case $arg in
    --build) build=1 ;;
    -h | --help) echo "$usage"; exit 0 ;;
    -*) echo "sizes.sh: unknown option '$arg'" >&2; echo "$usage" >&2; exit 2 ;;
    *) trees+=("$arg") ;;
  esac
done
if [ ${#trees[@]} -lt 1 ] || [ ${#trees[@]} -gt 2 ]; then
  echo "sizes.sh: one tree or two (before, after), not ${#trees[@]}" >&2
  echo "$usage" >&2
  exit 2
fi
for tree in "${trees[@]}"; do
  [ -f "$tree/scripts/package.sh" ] || { echo "sizes.sh: '$tree' is not a nani tree (no scripts/package.sh)" >&2; exit 2; }
done

if [ "$build" = 1 ]; then
  for tree in "${trees[@]}"; do
    echo "== building in $tree" >&2
    (cd "$tree" &&
      bash scripts/package.sh &&
      bash scripts/win32/build.sh &&
      bash scripts/win32/build.sh x86_64 &&
      bash scripts/web/build.sh) >&2
  done
fi

# Each row: its label, the file relative to a tree, what to read of it, and
# the script that makes it.
rows=(
  "Debian package|build/nani_*_amd64.deb|bytes|scripts/package.sh"
  "  installed (Installed-Size KiB)|build/nani_*_amd64.deb|installed|scripts/package.sh"
  "Windows 32-bit zip|build-win32/nani-win32.zip|bytes|scripts/win32/build.sh"
  "  its nani.exe|build-win32/nani.exe|bytes|scripts/win32/build.sh"
  "Windows 64-bit zip|build-win64/nani-win64.zip|bytes|scripts/win32/build.sh x86_64"
  "  its nani.exe|build-win64/nani.exe|bytes|scripts/win32/build.sh x86_64"
  "browser nani.wasm|build-web/site/nani.wasm|bytes|scripts/web/build.sh"
  "  gzipped|build-web/site/nani.wasm|gzip|scripts/web/build.sh"
  "browser nani.js|build-web/site/nani.js|bytes|scripts/web/build.sh"
  "  gzipped|build-web/site/nani.js|gzip|scripts/web/build.sh"
  "nani.wasm + nani.js gzipped|build-web/site/nani.wasm build-web/site/nani.js|gzip|scripts/web/build.sh"
)

# The one file a pattern names in a tree, or nothing.
one_file() {  # tree, pattern
  local matches
  # shellcheck disable=SC2206 # the pattern is meant to expand
  matches=("$1"/$2)
  [ ${#matches[@]} = 1 ] && [ -f "${matches[0]}" ] && echo "${matches[0]}"
}

# Prints the figure, or nothing when a file is missing.
measure() {  # tree, files, what
  local tree=$1 what=$3 patterns pattern file total=0
  read -ra patterns <<< "$2"
  for pattern in "${patterns[@]}"; do
    file=$(one_file "$tree" "$pattern") || return 0
    case $what in
      bytes) total=$((total + $(stat -c %s "$file"))) ;;
      gzip) total=$((total + $(gzip -9 -c < "$file" | wc -c))) ;;
      installed) total=$((total + $(dpkg-deb --field "$file" Installed-Size))) ;;
    esac
  done
  echo "$total"
}

missing=()
printf '%-32s' ""
for tree in "${trees[@]}"; do printf ' %12s' "$(basename "$(realpath "$tree")")"; done
[ ${#trees[@]} = 2 ] && printf ' %12s %8s' difference ratio
echo
for row in "${rows[@]}"; do
  IFS='|' read -r label files what maker <<< "$row"
  figures=()
  for tree in "${trees[@]}"; do
    figure=$(measure "$tree" "$files" "$what")
    if [ -z "$figure" ]; then
      missing+=("in $tree: bash $maker")
      figure=-
    fi
    figures+=("$figure")
  done
  printf '%-32s' "$label"
  for figure in "${figures[@]}"; do printf ' %12s' "$figure"; done
  if [ ${#trees[@]} = 2 ] && [ "${figures[0]}" != - ] && [ "${figures[1]}" != - ]; then
    printf ' %+12d %8s' $((figures[1] - figures[0])) \
      "$(awk -v a="${figures[0]}" -v b="${figures[1]}" 'BEGIN { if (a > 0) printf "%.2f", b / a; else print "-" }')"
  fi
  echo
done

# Dependencies by package name, versions aside.
depends() {  # tree
  local deb
  deb=$(one_file "$1" "build/nani_*_amd64.deb") || return 0
  dpkg-deb --field "$deb" Depends | tr ',' '\n' | sed -E 's/\(.*\)//; s/[[:space:]]//g' | sort -u
}
for tree in "${trees[@]}"; do
  deb=$(one_file "$tree" "build/nani_*_amd64.deb") || continue
  echo "Depends ($(basename "$(realpath "$tree")")): $(dpkg-deb --field "$deb" Depends)"
done
if [ ${#trees[@]} = 2 ]; then
  before=$(depends "${trees[0]}")
  after=$(depends "${trees[1]}")
  if [ -n "$before" ] && [ -n "$after" ]; then
    echo "Depends gained: $(comm -13 <(echo "$before") <(echo "$after") | paste -sd' ')"
    echo "Depends lost: $(comm -23 <(echo "$before") <(echo "$after") | paste -sd' ')"
  fi
fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "sizes.sh: some of the files are not built; --build, or:" >&2
  printf '  %s\n' "${missing[@]}" | sort -u >&2
  exit 1
fi
