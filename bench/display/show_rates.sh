#!/usr/bin/env bash
# The show's rates on a private virtual screen, the figures the tests leave
# to a benchmark: a windowed show paced at the show's 60 frames a second and
# one unpaced (NANI_UNPACED=1), each for the given seconds, RUNS times, side
# by side in one run. Prints each run's stats line and time from Esc to the
# end, then per kind the median frames a second, presents a second and Esc
# time, and the unpaced to paced ratio.
#   show_rates.sh <nani> [seconds=5] [runs=3]
set -euo pipefail
here=$(dirname "$(realpath "$0")")
nani=$(realpath "$1")
seconds=${2:-5}
runs=${3:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
cat > drive.sh <<DRIVE
set -u
. "$here/../../tests/support/drive.sh"
export SDL_AUDIODRIVER=dummy NANI_STATS=1
for run in \$(seq $runs); do
  for kind in paced unpaced; do
    [ \$kind = unpaced ] && export NANI_UNPACED=1 || unset NANI_UNPACED
    drive_start "$nani"
    drive_chooser Tab space Return || { echo "no chooser" >&2; exit 1; }
    drive_show || { echo "no show" >&2; exit 1; }
    sleep $seconds
    pressed=\$(date +%s%N)
    drive_keys Escape
    drive_exit || { echo "no end after Esc" >&2; exit 1; }
    ended=\$(( (\$(date +%s%N) - pressed) / 1000000 ))
    echo "\$kind \$(drive_stat fps) \$(drive_stat presents) \$(drive_stat seconds) \$ended"
    echo "  \$(drive_stats), ended \$ended ms after Esc" >&2
  done
done
DRIVE
"$here/../../tests/support/with_xvfb.sh" bash drive.sh > rates.txt
awk 'function median(a, n,   i, j, x) {
       for (i = 2; i <= n; ++i) { x = a[i]; for (j = i - 1; j > 0 && a[j] > x; --j) a[j + 1] = a[j]; a[j + 1] = x }
       return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
     }
     { n[$1]++; k = $1 SUBSEP n[$1]; fps[k] = $2; pps[k] = $3 / $4; esc[k] = $5 }
     END {
       for (kind in n) {
         delete f; delete p; delete e
         for (i = 1; i <= n[kind]; ++i) { f[i] = fps[kind, i]; p[i] = pps[kind, i]; e[i] = esc[kind, i] }
         m[kind] = median(f, n[kind])
         printf "%-8s median of %d: %.2f frames/s, %.2f presents/s, ended %d ms after Esc\n", kind, n[kind], m[kind], median(p, n[kind]), median(e, n[kind])
       }
       if (m["paced"] > 0) printf "unpaced / paced: %.1f\n", m["unpaced"] / m["paced"]
     }' rates.txt
