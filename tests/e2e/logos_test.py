"""Channel logos of the real program under Xvfb, over a long playlist whose
logos a loopback server serves (every request logged): only the rows in view
are asked for, each address once; the cache names its files by a hash; a
404, a file that is no picture and a picture too large to decode end as
placeholders without harm; a second start asks the server for nothing it
already answered; a file:// logo and a path beside the playlist are read
where they are.

What was drawn is read from the window's pixels: the served logos are pure
green, a colour no placeholder takes (theirs are muted, with a white
initial)."""
import argparse
import collections
import os
import re
import struct
import subprocess
import sys
import time
import unittest
import zlib

sys.path.insert(0, os.path.dirname(__file__))
from support import eventually, stop_process  # noqa: E402
from xvfb_session import XvfbSession  # noqa: E402

ARGS = None
WIDTH, HEIGHT = 1120, 680
ENTRIES = 300
# The middle of row i's logo square at the window's opening size.
LOGO_X = 33
ROW_Y = [213 + 46 * i for i in range(10)]
# About ten rows fit in the list; anything from here down is out of sight.
FAR_ROW = 20


def png(width, height, rgb):
    """A PNG of one colour, compressed as it goes: one colour of any size
    makes a small file."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    row = b"\0" + bytes(rgb) * width
    packer = zlib.compressobj(9)
    data = b"".join(packer.compress(row) for _ in range(height)) + packer.flush()
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", data) + chunk(b"IEND", b"")


def is_green(pixel):
    r, g, b = pixel
    return r < 40 and g > 215 and b < 40


class LogosTest(unittest.TestCase):
    def setUp(self):
        self.x = XvfbSession(WIDTH, HEIGHT)
        self.x.__enter__()
        self.addCleanup(self.x.__exit__, None, None, None)
        self.env = self.x.env()
        root = self.x.root

        served = os.path.join(root, "served")
        os.makedirs(served)
        green = png(64, 64, (0, 255, 0))
        for name, body in (("verde.png", green),
                           ("quebrado.png", b"isto nao e uma imagem\n" * 40),
                           # Whole and valid, but beyond what a logo may measure.
                           ("enorme.png", png(5000, 5000, (0, 255, 0)))):
            with open(os.path.join(served, name), "wb") as f:
                f.write(body)
        self.log = os.path.join(root, "requests.log")
        self.server = subprocess.Popen([sys.executable, os.path.join(os.path.dirname(__file__), "loopback_server.py"),
                                        "--root", served, "--log", self.log], stdout=subprocess.PIPE, text=True)
        self.addCleanup(stop_process, self.server)
        port = int(self.server.stdout.readline().split()[1])
        base = f"http://127.0.0.1:{port}"

        # The playlist's folder holds a logo of its own, named relatively; another
        # folder one named by a file:// address.
        profile = os.path.join(root, "perfil")
        os.makedirs(os.path.join(profile, "logos"))
        os.makedirs(os.path.join(root, "outra pasta"))
        for path in (os.path.join(profile, "logos", "local.png"), os.path.join(root, "outra pasta", "arquivo.png")):
            with open(path, "wb") as f:
                f.write(green)
        logos = [f"{base}/files/verde.png?n=0",
                 f"{base}/status/404",
                 f"{base}/files/quebrado.png",
                 f"{base}/files/enorme.png",
                 "file://" + os.path.join(root, "outra%20pasta", "arquivo.png"),
                 "logos/local.png"]
        logos += [f"{base}/files/verde.png?n={i}" for i in range(len(logos), ENTRIES)]
        playlist = os.path.join(profile, "canais.m3u")
        with open(playlist, "w", encoding="utf-8") as f:
            f.write("#EXTM3U\n")
            for i, logo in enumerate(logos):
                f.write(f'#EXTINF:-1 tvg-logo="{logo}" group-title="Canais",Canal {i}\nhttp://127.0.0.1:9/{i}.ts\n')
        registry = os.path.join(self.env["XDG_DATA_HOME"], "veldhome")
        os.makedirs(registry)
        with open(os.path.join(registry, "playlists.txt"), "w", encoding="utf-8") as f:
            f.write(f"Logos|{playlist}||\n")
        self.cache = os.path.join(registry, "cache", "logos")
        self.shot = os.path.join(root, "shot.png")
        self.veld = None

    def start(self):
        self.veld = subprocess.Popen([ARGS.veld], env=self.env)
        self.addCleanup(stop_process, self.veld)
        found = subprocess.run([ARGS.probe, "find", "Veld", "20000"], env=self.env, capture_output=True, text=True)
        self.assertEqual(found.returncode, 0, "no window titled 'Veld' appeared")
        self.window = found.stdout.strip()

    def close(self):
        subprocess.run([ARGS.probe, "close", self.window], env=self.env, check=True)
        self.assertEqual(self.veld.wait(timeout=30), 0)

    def logo_pixels(self):
        """For each row in view, the colours around the middle of its logo."""
        subprocess.run(["import", "-window", self.window, self.shot], env=self.env, check=True)
        rgb = subprocess.run(["convert", self.shot, "rgb:-"], capture_output=True, check=True).stdout
        rows = []
        for y in ROW_Y:
            rows.append([tuple(rgb[((y + dy) * WIDTH + LOGO_X + dx) * 3:][:3])
                         for dy in range(-4, 5, 2) for dx in range(-4, 5, 2)])
        return rows

    def drawn_logos(self):
        """Which rows in view show a served logo (True) or a placeholder (False),
        once all the rows that can show one do."""
        def settled():
            rows = [all(is_green(p) for p in row) for row in self.logo_pixels()]
            return rows if rows[0] and all(rows[4:]) else None
        rows = eventually(settled, 40, interval=0.5)
        self.assertIsNotNone(rows, "the logos of the first rows were never drawn")
        time.sleep(3)  # a few seconds more for anything that would still be asked for
        self.assertIsNone(self.veld.poll(), "Veld ended while drawing logos")
        return [all(is_green(p) for p in row) for row in self.logo_pixels()]

    def requests(self):
        try:
            with open(self.log, encoding="utf-8") as f:
                return [line.split(" ", 1)[1] for line in f.read().splitlines()]
        except OSError:
            return []

    def test_logos_in_view_fetched_once_cached_by_hash_and_not_asked_again(self):
        self.start()
        drawn = self.drawn_logos()
        # 404, no picture, too large: placeholders; the others are drawn.
        self.assertEqual(drawn[:4], [True, False, False, False])
        self.assertTrue(all(drawn[4:]), drawn)

        first = self.requests()
        counts = collections.Counter(first)
        self.assertEqual({path: n for path, n in counts.items() if n > 1}, {}, "an address asked for twice")
        self.assertIn("/files/verde.png?n=0", counts)
        for path in ("/status/404", "/files/quebrado.png", "/files/enorme.png"):
            self.assertIn(path, counts)
        shown = [int(m.group(1)) for m in map(re.compile(r"/files/verde\.png\?n=(\d+)$").match, first) if m]
        self.assertTrue(set(range(6, 10)) <= set(shown), shown)
        self.assertEqual([n for n in shown if n >= FAR_ROW], [], "logos of rows far out of view were asked for")

        # Every answer kept under a hash: one picture per answered address
        # (the broken and the huge ones too: the server sent them), one
        # failure for the 404, and no name made of the address.
        def answers_kept():
            names = sorted(os.listdir(self.cache))
            return names if sum(n.endswith(".img") for n in names) >= len(counts) - 1 else None
        names = eventually(answers_kept, 10) or sorted(os.listdir(self.cache))
        self.assertEqual([n for n in names if not re.fullmatch(r"[0-9a-f]+\.(img|failed)", n)], [], names)
        self.assertEqual(sum(n.endswith(".img") for n in names), len(counts) - 1, names)
        self.assertEqual(sum(n.endswith(".failed") for n in names), 1, names)
        self.close()

        os.remove(self.log)
        self.start()
        self.assertEqual(self.drawn_logos(), drawn)
        self.assertEqual([path for path in self.requests() if path in counts], [],
                         "asked again for logos already cached or remembered as failed")
        self.assertEqual(sorted(os.listdir(self.cache)), names)
        self.close()


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--veld", required=True)
    parser.add_argument("--probe", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest)
