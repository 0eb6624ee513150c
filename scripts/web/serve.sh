#!/usr/bin/env bash
# Serves the browser build (build-web/site/, built first when it is not there)
# on 127.0.0.1 and prints the address to open: serve.sh [PORT] (default 8000).
set -euo pipefail
cd "$(dirname "$0")/../.."
[ -f build-web/site/index.html ] || bash scripts/web/build.sh
exec python3 scripts/web/serve.py build-web/site "${1:-8000}"
