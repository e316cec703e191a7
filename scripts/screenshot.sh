#!/usr/bin/env bash
# Takes docs/screenshot.png: Veld in a private Xvfb with an empty, temporary
# home (never the user's own data).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
out="${1:-docs/screenshot.png}"
cmake --preset release >/dev/null
cmake --build build/release --target veld x11_probe >/dev/null
python3 - "$out" <<'PY'
import os, subprocess, sys, time
sys.path.insert(0, "tests/e2e")
from xvfb_session import XvfbSession
out = sys.argv[1]
with XvfbSession(1120, 680) as x:
    env = x.env()
    veld = subprocess.Popen(["build/release/src/veld"], env=env)
    try:
        window = subprocess.run(["build/release/tests/e2e/x11_probe", "find", "Veld", "20000"], env=env,
                                capture_output=True, text=True, check=True).stdout.strip()
        time.sleep(1.5)
        subprocess.run(["import", "-window", window, out], env=env, check=True)
        subprocess.run(["build/release/tests/e2e/x11_probe", "close", window], env=env, check=True)
        veld.wait(timeout=15)
    finally:
        if veld.poll() is None:
            veld.kill()
print(out)
PY
