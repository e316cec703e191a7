"""The real program under Xvfb: its window appears with the right title and
size, draws something, sits idle without spinning, and ends with status 0
when the window is closed; a second start brings the first window forward
and ends; a first playlist that would block its reader leaves the window
drawing and closing."""
import argparse
import contextlib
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


def colours_once_drawn(window, env, limit=20):
    """The colours of the window once it shows more than a few, or at `limit`
    seconds. The window maps before its first frame is drawn (the font atlas
    is built first), so it is looked at until something is drawn."""
    colours = 0
    deadline = time.monotonic() + limit
    with tempfile.TemporaryDirectory() as tmp:
        shot = os.path.join(tmp, "window.png")
        while colours <= 8 and time.monotonic() < deadline:
            time.sleep(0.5)
            subprocess.run(["import", "-window", window, shot], env=env, check=True)
            colours = int(subprocess.run(["convert", shot, "-format", "%k", "info:"],
                                         capture_output=True, text=True, check=True).stdout)
    return colours


@contextlib.contextmanager
def running_veld(env):
    """The program, killed on the way out if it is still running."""
    veld = subprocess.Popen([ARGS.veld], env=env)
    try:
        yield veld
    finally:
        if veld.poll() is None:
            veld.kill()
            veld.wait()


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

                self.assertGreater(colours_once_drawn(window, env), 8, "the window looks blank")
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

    def test_a_fifo_as_the_first_playlist_leaves_the_window_drawing(self):
        # A FIFO without a writer blocks its reader as an unreachable network
        # mount does; it once kept the window black and deaf to closing.
        with XvfbSession() as x:
            env = x.env()
            fifo = os.path.join(x.root, "montagem.m3u")
            os.mkfifo(fifo)
            registry = os.path.join(env["XDG_DATA_HOME"], "veldhome")
            os.makedirs(registry)
            with open(os.path.join(registry, "playlists.txt"), "w", encoding="utf-8") as f:
                f.write(f"Montagem|{fifo}||\n")
            with running_veld(env) as veld:
                window = subprocess.run([ARGS.probe, "find", "Veld", "20000"], env=env,
                                        capture_output=True, text=True).stdout.strip()
                self.assertTrue(window, "no window titled 'Veld' appeared")
                self.assertGreater(colours_once_drawn(window, env), 8, "the window looks blank")
                subprocess.run([ARGS.probe, "close", window], env=env, check=True)
                self.assertEqual(veld.wait(timeout=15), 0)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--veld", required=True)
    parser.add_argument("--probe", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest)
