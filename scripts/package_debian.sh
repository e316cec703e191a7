#!/usr/bin/env bash
# Builds the Linux release and packs dist/veld_<version>_amd64.deb with CPack:
# veld and veld-tool, the desktop entry, the icons, the AppStream metainfo and
# the manual pages. Its Depends names mpv, curl, zenity and the fonts, plus the
# shared libraries dpkg-shlibdeps finds. Only what the package holds is built.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
if [ "${VELD_SETUP_DONE:-}" != "1" ]; then bash scripts/setup.sh; fi
werror=OFF
if [ "${CI:-}" = "true" ]; then werror=ON; fi
# Installing (which CPack does) then needs only the files it copies, not the
# whole build with its tests.
cmake --preset release -DVELD_WERROR="$werror" -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
cmake --build build/release -j "$(nproc 2>/dev/null || echo 2)" --target veld veld-tool veld_manpages veld_debian_doc

staging="build/release/cpack"
rm -rf "$staging"
cpack --config build/release/CPackConfig.cmake -B "$staging" >/dev/null
mkdir -p dist
deb="$(cd "$staging" && ls veld_*_amd64.deb)"
mv "$staging/$deb" "dist/$deb"
rm -rf "$staging"
echo "dist/$deb"
