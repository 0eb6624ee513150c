#!/usr/bin/env bash
# The PNG icons at every installed size: drawn at that size (not the 32-pixel
# picture enlarged), in the icon's three colours only (so every line is a
# crisp pixel wide, never blended), neither empty nor a blob.
#   icons_test.sh <nani-make-icon>
set -uo pipefail
tool=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }
"$tool" --size 32 32.png || fail "no 32-pixel icon"
for size in 16 24 32 48 64 128 256; do
  "$tool" --size "$size" "$size.png" || fail "no $size-pixel icon"
  [ "$(convert "$size.png" -format '%wx%h' info:)" = "${size}x$size" ] || fail "$size.png has the wrong size"
  colours=$(convert "$size.png" -unique-colors txt:- | tail -n +2 | awk '{print $3}' | sort | tr '\n' ' ')
  [ "$colours" = "#000000 #000080 #0000FF " ] || fail "$size.png has the colours $colours"
  lit=$(convert "$size.png" -threshold 0 -format '%[fx:mean]' info:)
  awk -v l="$lit" 'BEGIN {exit !(l >= 0.08 && l <= 0.35)}' || fail "$size.png is $lit lit"
  if [ "$size" != 32 ]; then
    convert 32.png -filter point -resize "${size}x$size!" enlarged.png
    differ=$(compare -metric AE "$size.png" enlarged.png null: 2>&1)
    awk -v d="$differ" -v n="$((size * size))" 'BEGIN {exit !(d > n / 10)}' ||
      fail "$size.png is the 32-pixel icon resized ($differ pixels differ)"
  fi
  echo "$size: lit $lit"
done
echo ok
