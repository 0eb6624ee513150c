#!/usr/bin/env bash
# Configures and builds into build/ (or into $1 with the extra cmake args after it),
# with $NANI_JOBS jobs at once when that is set (scripts/test.sh sets it when
# stages share the cores), else ninja's own choice.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
shift || true
cmake -S . -B "$dir" -G Ninja "$@" > /dev/null
ninja -C "$dir" ${NANI_JOBS:+-j "$NANI_JOBS"}
