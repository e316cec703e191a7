#!/usr/bin/env bash
# Builds Veld (installing what it needs on the first run) and starts it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build build/release --target veld
exec build/release/src/veld "$@"
