#!/usr/bin/env bash
# Sets everything up and runs every test: a normal build, then an
# AddressSanitizer + UndefinedBehaviorSanitizer build, then the extra suites
# in scripts/ci.d/ (fuzzing, other platforms).
#
# --quick, for the edit-test loop: the normal build and its unit tests only
# (ctest label "unit"; the others are "tool", "show", "gui" and "model").
set -euo pipefail
cd "$(dirname "$0")/.."
case ${1:-} in
  "") quick=0 ;;
  --quick) quick=1 ;;
  *) echo "test.sh: unknown option '$1' (only --quick)" >&2; exit 2 ;;
esac
bash scripts/deps.sh

if [ "$quick" = 1 ]; then
  bash scripts/build.sh build
  (cd build && ctest --output-on-failure -j2 -L unit)
  exit 0
fi

bash scripts/build.sh build
(cd build && ctest --output-on-failure -j2)

bash scripts/build.sh build-san -DNANI_SANITIZE=ON -DNANI_BENCH=OFF
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export ASAN_OPTIONS=detect_leaks=1
(cd build-san && ctest --output-on-failure -j2)

for suite in scripts/ci.d/*.sh; do
  [ -e "$suite" ] || continue
  echo "== $suite"
  bash "$suite"
done
