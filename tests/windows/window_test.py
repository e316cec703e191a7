#!/usr/bin/env python3
"""veld.exe under wine: its window appears with the right title and size,
draws something, start-up makes the data folder under %APPDATA%, and closing
the window ends the program with status 0.

    python3 tests/windows/window_test.py VELD_EXE X11_PROBE
(run inside tests/windows/wine_session.py, which sets up wine and the display)
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

ARGS = None


class WindowTest(unittest.TestCase):
    def test_window_lifecycle(self):
        veld_exe, probe = ARGS
        # Wine sets APPDATA itself, to the profile of its prefix.
        user = os.environ.get("USER") or "root"
        data = os.path.join(os.environ["WINEPREFIX"], "drive_c", "users", user, "AppData", "Roaming")
        shutil.rmtree(os.path.join(data, "veldhome"), ignore_errors=True)
        with tempfile.TemporaryDirectory(prefix="veld-wine-") as root:
            with open(os.path.join(root, "out.log"), "wb") as log:
                veld = subprocess.Popen(["wine", veld_exe], stdin=subprocess.DEVNULL, stdout=log, stderr=log)
            try:
                found = subprocess.run([probe, "find", "Veld", "60000"], capture_output=True, text=True)
                self.assertEqual(found.returncode, 0, "no window titled 'Veld' appeared")
                window = found.stdout.strip()
                size = subprocess.run([probe, "geometry", window], capture_output=True, text=True,
                                      check=True).stdout.split()
                self.assertEqual(size, ["1120", "680"])

                colours = 0
                deadline = time.monotonic() + 30
                shot = os.path.join(root, "window.png")
                while colours <= 8 and time.monotonic() < deadline:
                    time.sleep(0.5)
                    subprocess.run(["import", "-window", window, shot], check=True)
                    colours = int(subprocess.run(["convert", shot, "-format", "%k", "info:"],
                                                 capture_output=True, text=True, check=True).stdout)
                self.assertGreater(colours, 8, "the window looks blank")
                self.assertTrue(os.path.isdir(os.path.join(data, "veldhome")), "start-up makes %APPDATA%\\veldhome")

                subprocess.run([probe, "close", window], check=True)
                self.assertEqual(veld.wait(timeout=30), 0)
            finally:
                if veld.poll() is None:
                    veld.kill()
                    veld.wait()


if __name__ == "__main__":
    ARGS = [os.path.abspath(a) for a in sys.argv[1:3]]
    unittest.main(argv=[sys.argv[0], "-v"])
