#!/usr/bin/env bash
# Takes docs/screenshots/windows-empty.png: veld.exe under wine in a private
# Xvfb, on the empty profile of the build's own wine prefix (never the user's
# own data).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
out="${1:-docs/screenshots/windows-empty.png}"
cmake --preset windows >/dev/null
cmake --build build/win64 --target veld >/dev/null
python3 tests/windows/wine_session.py -- python3 - "$out" <<'PY'
import os, shutil, subprocess, sys, time
out = sys.argv[1]
# Wine sets APPDATA itself, to its prefix's profile: start from an empty one.
user = os.environ.get("USER") or "root"
shutil.rmtree(os.path.join(os.environ["WINEPREFIX"], "drive_c", "users", user, "AppData", "Roaming", "veldhome"),
              ignore_errors=True)
veld = subprocess.Popen(["wine", "build/win64/src/veld.exe"], stdin=subprocess.DEVNULL)
try:
    window = ""
    deadline = time.monotonic() + 60
    while not window and time.monotonic() < deadline:
        time.sleep(0.5)
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Veld$"],
                               capture_output=True, text=True)
        window = found.stdout.split()[0] if found.stdout.split() else ""
    if not window:
        sys.exit("veld.exe opened no window")
    time.sleep(3)  # the first frames: fonts, layout
    subprocess.run(["import", "-window", window, out], check=True)
finally:
    veld.kill()
    veld.wait()
print(out)
PY
