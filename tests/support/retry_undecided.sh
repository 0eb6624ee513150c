#!/usr/bin/env bash
# Runs a test that may find it cannot decide: one that exits with status 75
# has said why (a machine too busy to give the program the time the check
# needs) and is run once more; undecided a second time, it fails, so no case
# is ever passed over in silence. Any other status is the test's own.
#   retry_undecided.sh <command> [args...]
set -uo pipefail
"$@"
status=$?
[ "$status" = 75 ] || exit "$status"
. "$(dirname "$(realpath "$0")")/cpu_wait.sh"
wait_for_calm
echo "undecided under load: running it once more (CPU pressure $(cpu_pressure) %)" >&2
"$@"
status=$?
if [ "$status" = 75 ]; then
  echo "FAIL: undecided twice: the machine was too busy both times to tell" >&2
  exit 1
fi
exit "$status"
