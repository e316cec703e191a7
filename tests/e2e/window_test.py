"""The real program under Xvfb: its window appears with the right title and
size, draws something, sits idle without spinning, and ends with status 0
when the window is closed; a second start brings the first window forward
and ends."""
import argparse
import os
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from xvfb_session import XvfbSession  # noqa: E402

ARGS = None


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = int(fields[11]) + int(fields[12])  # utime + stime
    return ticks / os.sysconf("SC_CLK_TCK")


class WindowTest(unittest.TestCase):
    def test_window_lifecycle(self):
        with XvfbSession() as x:
            env = x.env()
            veld = subprocess.Popen([ARGS.veld], env=env)
            try:
                found = subprocess.run([ARGS.probe, "find", "Veld", "20000"], env=env,
                                       capture_output=True, text=True)
                self.assertEqual(found.returncode, 0, "no window titled 'Veld' appeared")
                window = found.stdout.strip()

                size = subprocess.run([ARGS.probe, "geometry", window], env=env,
                                      capture_output=True, text=True, check=True).stdout.split()
                self.assertEqual(size, ["1120", "680"])

                # The window maps before its first frame is drawn (the font
                # atlas is built first), so look until something is drawn.
                colours = 0
                deadline = time.monotonic() + 20
                with tempfile.TemporaryDirectory() as tmp:
                    shot = os.path.join(tmp, "window.png")
                    while colours <= 8 and time.monotonic() < deadline:
                        time.sleep(0.5)
                        subprocess.run(["import", "-window", window, shot], env=env, check=True)
                        colours = int(subprocess.run(["convert", shot, "-format", "%k", "info:"],
                                                     capture_output=True, text=True, check=True).stdout)
                self.assertGreater(colours, 8, "the window looks blank")
                time.sleep(1.0)  # let the frames after start-up settle

                # Idle: with no input and nothing to watch the loop blocks.
                before = cpu_seconds(veld.pid)
                time.sleep(5.0)
                used = cpu_seconds(veld.pid) - before
                self.assertLess(used, 0.25, f"idle for 5 s but used {used:.2f} s of CPU")

                subprocess.run([ARGS.probe, "close", window], env=env, check=True)
                self.assertEqual(veld.wait(timeout=15), 0)
            finally:
                if veld.poll() is None:
                    veld.kill()
                    veld.wait()

    def test_a_second_start_raises_the_first_and_ends(self):
        with XvfbSession() as x:
            env = x.env()
            first = subprocess.Popen([ARGS.veld], env=env)
            try:
                found = subprocess.run([ARGS.probe, "find", "Veld", "20000"], env=env,
                                       capture_output=True, text=True)
                self.assertEqual(found.returncode, 0, "no window titled 'Veld' appeared")
                second = subprocess.run([ARGS.veld], env=env, capture_output=True, text=True, timeout=20)
                self.assertEqual(second.returncode, 0)
                self.assertIn("O Veld já está aberto: a janela dele foi trazida para a frente.", second.stderr)
                self.assertIsNone(first.poll(), "the first instance goes on")
                subprocess.run([ARGS.probe, "close", found.stdout.strip()], env=env, check=True)
                self.assertEqual(first.wait(timeout=15), 0)
                # Once the first has ended, a new start is the one instance.
                third = subprocess.Popen([ARGS.veld], env=env)
                try:
                    found = subprocess.run([ARGS.probe, "find", "Veld", "20000"], env=env,
                                           capture_output=True, text=True)
                    self.assertEqual(found.returncode, 0, "the lock outlived its holder")
                    subprocess.run([ARGS.probe, "close", found.stdout.strip()], env=env, check=True)
                    self.assertEqual(third.wait(timeout=15), 0)
                finally:
                    if third.poll() is None:
                        third.kill()
                        third.wait()
            finally:
                if first.poll() is None:
                    first.kill()
                    first.wait()


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--veld", required=True)
    parser.add_argument("--probe", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest)
