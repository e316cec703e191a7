"""Downloads end with the real program under Xvfb. A loopback server drips a
playlist and a guide at 2 bytes a second: the guide download starts with the
program, the playlist's with a click on "🔄 Atualizar Lista". However Veld
ends, closed or killed, neither curl outlives it."""
import argparse
import os
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from support import adopt_orphans, alive, children_named, eventually, reap_adopted, stop_process  # noqa: E402
from xvfb_session import XvfbSession  # noqa: E402

ARGS = None
WIDTH, HEIGHT = 1120, 680
REFRESH_BUTTON = (330, 20)  # "🔄 Atualizar Lista" at the opening size
FIXTURES = os.path.join(os.path.dirname(__file__), "..", "fixtures")


class DownloadTest(unittest.TestCase):
    def setUp(self):
        self.x = XvfbSession(WIDTH, HEIGHT)
        self.x.__enter__()
        self.addCleanup(self.x.__exit__, None, None, None)
        self.env = self.x.env()

        served = os.path.join(self.x.root, "served")
        os.makedirs(served)
        for source, name in (("library/lista.m3u", "lista.m3u"), ("guide/small.xml", "g.xml")):
            with open(os.path.join(FIXTURES, source), "rb") as f, open(os.path.join(served, name), "wb") as out:
                out.write(f.read())
        self.log = os.path.join(self.x.root, "requests.log")
        self.server = subprocess.Popen([sys.executable, os.path.join(os.path.dirname(__file__), "loopback_server.py"),
                                        "--root", served, "--log", self.log], stdout=subprocess.PIPE, text=True)
        self.addCleanup(stop_process, self.server)
        port = int(self.server.stdout.readline().split()[1])
        drip = f"http://127.0.0.1:{port}/trickle/2"

        # A remote entry whose copy is already in the cache, and its guide.
        cached = os.path.join(self.x.root, "lenta.m3u")
        with open(cached, "w", encoding="utf-8") as f:
            f.write('#EXTM3U\n#EXTINF:-1 group-title="Testes",Canal\nhttp://127.0.0.1:9/canal.ts\n')
        registry = os.path.join(self.env["XDG_DATA_HOME"], "veldhome")
        os.makedirs(registry)
        with open(os.path.join(registry, "playlists.txt"), "w", encoding="utf-8") as f:
            f.write(f"Lenta|{cached}|{drip}/lista.m3u|{drip}/g.xml\n")

        self.veld = subprocess.Popen([ARGS.veld], env=self.env)
        self.addCleanup(stop_process, self.veld)
        found = subprocess.run([ARGS.probe, "find", "Veld", "20000"], env=self.env, capture_output=True, text=True)
        self.assertEqual(found.returncode, 0, "no window titled 'Veld' appeared")
        self.window = found.stdout.strip()
        self.assertTrue(eventually(lambda: self.requested("GET /trickle/2/g.xml"), 20), "no guide download")
        time.sleep(0.5)  # the frames after the first, so the bar takes the click
        subprocess.run(["xdotool", "mousemove", "--window", self.window, *map(str, REFRESH_BUTTON), "click", "1"],
                       env=self.env, check=True)
        self.assertTrue(eventually(lambda: self.requested("GET /trickle/2/lista.m3u"), 10),
                        "no playlist download after the click on the refresh button")
        self.curls = children_named(self.veld.pid, "curl")
        self.assertEqual(len(self.curls), 2, "a curl for the guide and one for the playlist")

    def requested(self, line):
        try:
            with open(self.log, encoding="utf-8") as f:
                return line in f.read().splitlines()
        except OSError:
            return False

    def test_closing_veld_ends_its_downloads(self):
        subprocess.run([ARGS.probe, "close", self.window], env=self.env, check=True)
        self.assertEqual(self.veld.wait(timeout=15), 0)
        time.sleep(0.5)
        self.assertEqual([pid for pid in self.curls if alive(pid)], [], "curl outlived the closed window")

    def test_killed_veld_takes_its_downloads_along(self):
        # The orphans come to this process, which sees that they were killed.
        adopt_orphans(True)
        self.addCleanup(adopt_orphans, False)
        os.kill(self.veld.pid, signal.SIGKILL)
        self.veld.wait()
        deadline = time.monotonic() + 0.5
        for pid in self.curls:
            status = reap_adopted(pid, deadline)
            self.assertIsNotNone(status, "curl outlived a killed Veld")
            self.assertTrue(os.WIFSIGNALED(status) and os.WTERMSIG(status) == signal.SIGKILL, status)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--veld", required=True)
    parser.add_argument("--probe", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest)
