#!/usr/bin/env bash
# The Windows build's tests: cross-compiles everything with mingw-w64, runs the
# suites under wine in a private Xvfb (the Win32 platform layer for real, the
# core's unit tests, the headless UI tests) and veld.exe's window, checks that
# veld-tool.exe prints what the Linux veld-tool prints, checks the resources of
# veld.exe, packs the zip and the installer, and runs the installer, the
# installed veld.exe and the uninstaller. Uses the Linux release build in
# build/release (scripts/test.sh builds it; built here when missing).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
if [ "${VELD_SETUP_DONE:-}" != "1" ]; then bash scripts/setup.sh; fi
werror=OFF
if [ "${CI:-}" = "true" ]; then werror=ON; fi
jobs="$(nproc 2>/dev/null || echo 2)"
cmake --preset windows -DVELD_WERROR="$werror" >/dev/null
cmake --build build/win64 -j "$jobs"
if [ ! -x build/release/tools/veld-tool ] || [ ! -x build/release/tests/e2e/x11_probe ]; then
  cmake --preset release -DVELD_WERROR="$werror" >/dev/null
  cmake --build build/release -j "$jobs" --target veld-tool x11_probe
fi

python3 tests/windows/resources_test.py build/win64/src/veld.exe
VELD_SETUP_DONE=1 bash scripts/package_windows.sh
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/win64/CMakeCache.txt)"
python3 tests/windows/wine_session.py -- bash -c '
  set -e
  ctest --preset windows -j '"$jobs"'
  python3 tests/windows/window_test.py build/win64/src/veld.exe build/release/tests/e2e/x11_probe
  python3 tests/package/windows_installer_test.py dist/veld-setup-'"$version"'-x86_64.exe \
    dist/veld-windows-x86_64.zip build/release/tests/e2e/x11_probe
  # Many short runs follow: one server kept for all of them saves seconds
  # each. (Not during ctest, which reads output through pipes that the
  # server'"'"'s helper processes would keep open.) A server can only be made
  # persistent when it starts, so the one still running ends first.
  wineserver --wait
  wineserver --persistent
  python3 tests/windows/tool_output_test.py build/release/tools/veld-tool build/win64/tools/veld-tool.exe
'
