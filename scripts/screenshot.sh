#!/usr/bin/env bash
# Takes docs/screenshot.png: Veld in a private Xvfb on a temporary demo
# profile (never the user's own data), playing one of its test patterns.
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
    profile = os.path.join(x.root, "demo-profile")
    subprocess.run(["bash", "scripts/seed_demo_profile.sh", profile], check=True)
    env["XDG_DATA_HOME"] = os.path.join(profile, "data")
    veld = subprocess.Popen(["build/release/src/veld"], env=env)
    try:
        window = subprocess.run(["build/release/tests/e2e/x11_probe", "find", "Veld", "20000"], env=env,
                                capture_output=True, text=True, check=True).stdout.strip()
        time.sleep(1.5)
        # The play button of the fifth row, "Demo Barras HD".
        for step in (["mousemove", "357", "392"], ["mousedown", "1"], ["mouseup", "1"], ["mousemove", "700", "660"]):
            subprocess.run(["xdotool", *step], env=env, check=True)
            time.sleep(0.15)
        time.sleep(4)
        subprocess.run(["import", "-window", window, out], env=env, check=True)
        subprocess.run(["build/release/tests/e2e/x11_probe", "close", window], env=env, check=True)
        veld.wait(timeout=15)
    finally:
        if veld.poll() is None:
            veld.kill()
print(out)
PY
