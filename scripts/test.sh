#!/usr/bin/env bash
# Builds everything and runs the whole test suite: unit, headless UI and the
# end-to-end tests under Xvfb, in the sanitizer build; the optimised build is
# compiled too so both configurations stay healthy, and its Debian package is
# made and tested. Then the Windows build and its tests under wine (the
# installer's among them), and the fuzzers.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
bash scripts/setup.sh
werror=OFF
if [ "${CI:-}" = "true" ]; then werror=ON; fi
jobs="$(nproc 2>/dev/null || echo 2)"
cmake --preset asan -DVELD_WERROR="$werror" >/dev/null
cmake --build build/asan -j "$jobs"
cmake --preset release -DVELD_WERROR="$werror" >/dev/null
cmake --build build/release -j "$jobs"
ctest --preset asan -j "$jobs"
# The Debian package of the optimised build: made, looked at, installed (as root).
ctest --preset release -L package
VELD_SETUP_DONE=1 bash scripts/test_windows.sh
bash scripts/fuzz.sh
