#!/usr/bin/env bash
# Takes docs/screenshots/browser-scripts.png: Veld in a private Xvfb on a
# temporary profile whose playlist names its channels in Arabic, Hebrew,
# Chinese, Japanese, Korean, Thai and Hindi, with emoji and a flag; then, with
# the first channel chosen (its file does not exist), player-scripts.png and,
# with the guide window open on its Arabic programmes, guide-scripts.png.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
out="${1:-docs/screenshots}"
cmake --preset release >/dev/null
cmake --build build/release --target veld x11_probe >/dev/null
python3 - "$out" <<'PY'
import datetime, os, subprocess, sys, time
sys.path.insert(0, "tests/e2e")
from xvfb_session import XvfbSession
out = sys.argv[1]
now = datetime.datetime.now(datetime.timezone.utc).replace(minute=0, second=0, microsecond=0)
stamp = lambda t: t.strftime("%Y%m%d%H%M%S +0000")
programmes = [
    (-1, "نشرة الأخبار", "آخر الأخبار من العالم العربي والعالم، مع تقارير من مراسلينا في 24 مدينة."),
    (1, "ما وراء الخبر", "برنامج حواري يومي."),
    (2, "חדשות הערב", "מהדורת החדשות המרכזית."),
]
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
        guide = os.path.join(profile, "guia.xml")
        f.write(f'#EXTM3U url-tvg="file://{guide}"\n')
        for n, (group, name) in enumerate(channels):
            f.write(f'#EXTINF:-1 tvg-id="canal{n}" group-title="{group}",{name}\n/nonexistent/veld/canal-{n}.ts\n')
    with open(guide, "w", encoding="utf-8") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<tv>\n<channel id="canal0"><display-name>canal0</display-name></channel>\n')
        for start, title, desc in programmes:
            begin = now + datetime.timedelta(hours=start if start > 0 else -1)
            end = begin + datetime.timedelta(hours=2 if start < 0 else 1)
            f.write(f'<programme start="{stamp(begin)}" stop="{stamp(end)}" channel="canal0">'
                    f'<title>{title}</title><desc>{desc}</desc></programme>\n')
        f.write("</tv>\n")
    with open(os.path.join(data, "playlists.txt"), "w", encoding="utf-8") as f:
        f.write(f"Mundo 🌍|{playlist}||\n")
    env["XDG_DATA_HOME"] = os.path.join(profile, "data")
    veld = subprocess.Popen(["build/release/src/veld"], env=env)
    try:
        window = subprocess.run(["build/release/tests/e2e/x11_probe", "find", "Veld", "20000"], env=env,
                                capture_output=True, text=True, check=True).stdout.strip()
        time.sleep(3)
        shot = lambda name: subprocess.run(["import", "-window", window, os.path.join(out, name)], env=env, check=True)
        xdotool = lambda *step: subprocess.run(["xdotool", *step], env=env, check=True)
        xdotool("mousemove", "700", "660")
        time.sleep(1.5)
        shot("browser-scripts.png")
        # The play button of the first row, then the guide button.
        for step in (["mousemove", "345", "213"], ["mousedown", "1"], ["mouseup", "1"], ["mousemove", "700", "560"]):
            xdotool(*step)
            time.sleep(0.15)
        time.sleep(4)
        shot("player-scripts.png")
        for step in (["mousemove", "740", "20"], ["mousedown", "1"], ["mouseup", "1"], ["mousemove", "1100", "660"]):
            xdotool(*step)
            time.sleep(0.15)
        time.sleep(2)
        shot("guide-scripts.png")
        subprocess.run(["build/release/tests/e2e/x11_probe", "close", window], env=env, check=True)
        veld.wait(timeout=15)
    finally:
        if veld.poll() is None:
            veld.kill()
print(out)
PY
