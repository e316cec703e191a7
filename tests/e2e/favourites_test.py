"""Favourites and recents of the real program under Xvfb, over a playlist of
Xtream-style stream addresses (user name and password in the path): after
marking and watching, the lists are on disk and no file of the data folder
holds the password."""
import argparse
import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import input_test  # noqa: E402
from input_test import VeldWindow  # noqa: E402

PASSWORD = "Xt-S3nh4-9f2"
BASE = f"http://127.0.0.1:9/live/joana/{PASSWORD}"

# The rows of the list at the window's opening size: the label's x, the
# star's x, and each row's y.
ROW_X, STAR_X = 100, 317
ROW_Y = [213 + 46 * i for i in range(6)]


class FavouritesOnDiskTest(VeldWindow):
    entries = [("Canais | Notícias", f"Canal {i}", f"{BASE}/{i}.ts") for i in range(6)]

    def xdotool(self, *args):
        subprocess.run(["xdotool", *args], env=self.env, check=True)
        time.sleep(0.4)

    def lines(self, name):
        path = os.path.join(self.env["XDG_DATA_HOME"], "veldhome", name)
        with open(path, encoding="utf-8") as f:
            return f.read().splitlines()

    def test_marked_and_watched_items_are_kept_without_the_password(self):
        self.xdotool("windowfocus", self.window)
        self.xdotool("mousemove", str(STAR_X), str(ROW_Y[1]), "click", "1")   # ☆ of "Canal 1"
        self.xdotool("mousemove", str(ROW_X), str(ROW_Y[3]), "click", "1")    # highlight "Canal 3"
        self.xdotool("key", "f")
        self.xdotool("key", "Return")                                          # plays "Canal 3"
        self.xdotool("mousemove", str(ROW_X), str(ROW_Y[4]), "click", "--repeat", "2", "--delay", "80", "1")
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline and len(self.lines("recents.txt")) < 2:
            time.sleep(0.2)

        favourites = self.lines("favourites.txt")
        self.assertEqual([line.split(" ", 3)[3] for line in favourites], ["Canal 1", "Canal 3"])
        self.assertEqual([line.split(" ", 3)[3] for line in self.lines("recents.txt")], ["Canal 4", "Canal 3"])

        # Each change was saved as it was made.
        data = self.env["XDG_DATA_HOME"]
        leaks = []
        for folder, _, files in os.walk(data):
            for name in files:
                path = os.path.join(folder, name)
                with open(path, "rb") as f:
                    if PASSWORD.encode() in f.read():
                        leaks.append(os.path.relpath(path, data))
        self.assertEqual(leaks, [])


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--veld", required=True)
    parser.add_argument("--probe", required=True)
    input_test.ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest)
