#!/usr/bin/env bash
# Builds the Windows release and packs it twice, with the same three files:
# veld.exe, veld-tool.exe and LEIA-ME.txt (where to put mpv.exe), staged in
# build/win64/package. dist/veld-windows-x86_64.zip holds them as they are;
# dist/veld-setup-<version>-x86_64.exe (NSIS, resources/veld.nsi) installs them
# into Program Files with a Start-menu shortcut and an uninstaller. Both
# programs are self-contained: the C and C++ runtimes and every library are
# linked in.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
if [ "${VELD_SETUP_DONE:-}" != "1" ]; then bash scripts/setup.sh; fi
werror=OFF
if [ "${CI:-}" = "true" ]; then werror=ON; fi
cmake --preset windows -DVELD_WERROR="$werror" >/dev/null
cmake --build build/win64 -j "$(nproc 2>/dev/null || echo 2)" --target veld veld-tool

mkdir -p dist
stage=build/win64/package
rm -rf "$stage"
mkdir -p "$stage"
python3 - build/win64 "$stage" dist/veld-windows-x86_64.zip <<'PY'
import os, subprocess, sys, zipfile
build, stage, out = sys.argv[1], sys.argv[2], sys.argv[3]
with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as cache:
    # The version project() states, as the build configured it.
    version = next(line.split("=", 1)[1].strip() for line in cache if line.startswith("CMAKE_PROJECT_VERSION:"))
readme = (
    f"Veld - Player IPTV Nativo {version}\n"
    "\n"
    "O Veld reproduz os canais com o mpv, que não vem neste pacote.\n"
    "Baixe o mpv para Windows (64 bits) e coloque o mpv.exe em um destes lugares:\n"
    "\n"
    "  - na pasta \"bin\" ao lado do veld.exe (bin\\mpv.exe), ou\n"
    "  - na mesma pasta do veld.exe.\n"
    "\n"
    "Também servem %LOCALAPPDATA%\\Veld\\bin\\mpv.exe ou um mpv.exe no PATH.\n"
    "\n"
    "Listas da web, contas Xtream e guias de programação são baixados com o\n"
    "curl.exe, que já vem com o Windows 10 e o Windows 11.\n"
    "\n"
    "veld-tool.exe é o companheiro de linha de comando: veld-tool --help.\n"
).replace("\n", "\r\n").encode("utf-8")
files = {"veld.exe": os.path.join(build, "src", "veld.exe"),
         "veld-tool.exe": os.path.join(build, "tools", "veld-tool.exe")}
for name, path in files.items():
    subprocess.run(["x86_64-w64-mingw32-strip", "-o", os.path.join(stage, name), path], check=True)
with open(os.path.join(stage, "LEIA-ME.txt"), "wb") as f:
    f.write(readme)
stamp = (2026, 1, 1, 0, 0, 0)  # fixed, so the same build gives the same zip
with zipfile.ZipFile(out + ".tmp", "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
    for name in (*files, "LEIA-ME.txt"):
        info = zipfile.ZipInfo(name, stamp)
        info.external_attr = 0o644 << 16
        info.compress_type = zipfile.ZIP_DEFLATED
        with open(os.path.join(stage, name), "rb") as f:
            z.writestr(info, f.read())
os.replace(out + ".tmp", out)
print(out)
PY

version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/win64/CMakeCache.txt)"
setup="dist/veld-setup-$version-x86_64.exe"
makensis -V2 -DVERSION="$version" -DSTAGE="$root/$stage" -DICON="$root/resources/veld.ico" \
  -DOUTFILE="$root/$setup" resources/veld.nsi
echo "$setup"
