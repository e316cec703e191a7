#!/usr/bin/env bash
# Takes docs/screenshots/browser-scripts.png: Veld in a private Xvfb on a
# temporary profile whose playlist names its channels in Arabic, Hebrew,
# Chinese, Japanese, Korean, Thai and Hindi, with emoji and a flag.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
out="${1:-docs/screenshots/browser-scripts.png}"
cmake --preset release >/dev/null
cmake --build build/release --target veld x11_probe >/dev/null
python3 - "$out" <<'PY'
import os, subprocess, sys, time
sys.path.insert(0, "tests/e2e")
from xvfb_session import XvfbSession
out = sys.argv[1]
channels = [
    ("أخبار", "قناة الجزيرة الإخبارية"),
    ("عربي", "MBC مصر 2 HD"),
    ("ישראל", "כאן 11 חדשות"),
    ("中国", "中央电视台 综合频道"),
    ("日本", "日本テレビ ニュース"),
    ("한국", "KBS 뉴스 채널"),
    ("ไทย", "ช่อง 7 HD สด"),
    ("भारत", "आज तक हिंदी समाचार"),
    ("Brasil ⭐", "NOTÍCIAS 😀 🇧🇷 Brasil"),
    ("Brasil ⭐", "Globo HD"),
]
with XvfbSession(1120, 680) as x:
    env = x.env()
    profile = os.path.join(x.root, "scripts-profile")
    data = os.path.join(profile, "data", "veldhome")
    os.makedirs(data)
    playlist = os.path.join(profile, "mundo.m3u")
    with open(playlist, "w", encoding="utf-8") as f:
        f.write("#EXTM3U\n")
        for n, (group, name) in enumerate(channels):
            f.write(f'#EXTINF:-1 group-title="{group}",{name}\n/nonexistent/veld/canal-{n}.ts\n')
    with open(os.path.join(data, "playlists.txt"), "w", encoding="utf-8") as f:
        f.write(f"Mundo 🌍|{playlist}||\n")
    env["XDG_DATA_HOME"] = os.path.join(profile, "data")
    veld = subprocess.Popen(["build/release/src/veld"], env=env)
    try:
        window = subprocess.run(["build/release/tests/e2e/x11_probe", "find", "Veld", "20000"], env=env,
                                capture_output=True, text=True, check=True).stdout.strip()
        time.sleep(3)
        subprocess.run(["xdotool", "mousemove", "700", "660"], env=env, check=True)
        time.sleep(1.5)
        subprocess.run(["import", "-window", window, out], env=env, check=True)
        subprocess.run(["build/release/tests/e2e/x11_probe", "close", window], env=env, check=True)
        veld.wait(timeout=15)
    finally:
        if veld.poll() is None:
            veld.kill()
print(out)
PY
