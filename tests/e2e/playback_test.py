"""Playback with the real mpv under Xvfb, driven from outside like a user.

A short MPEG-TS made with ffmpeg and a dead address make up the playlist of a
temporary profile. The keys go through XTEST (xdotool without --window), so
they reach whichever window X11 picks, as from a real keyboard: that is what
shows whether mpv swallows them while the pointer is over the video.

Set VELD_E2E_SHOTS to a folder to keep the screenshots.
"""
import argparse
import json
import os
import re
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from support import adopt_orphans, alive, children_named, eventually, reap_adopted  # noqa: E402
from xvfb_session import XvfbSession  # noqa: E402

ARGS = None
TIMINGS = {}


def cmdline(pid):
    with open(f"/proc/{pid}/cmdline", "rb") as f:
        return [a.decode() for a in f.read().split(b"\0") if a]


def closed_port():
    """A loopback port nothing listens on: connections are refused at once."""
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


class Mpv:
    """Asks the running player for a property over its JSON IPC socket."""

    def __init__(self, path):
        self.path = path

    def get(self, prop):
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
            s.settimeout(2)
            s.connect(self.path)
            s.sendall(json.dumps({"command": ["get_property", prop], "request_id": 7}).encode() + b"\n")
            buffer = b""
            while True:
                chunk = s.recv(4096)
                if not chunk:
                    return None
                buffer += chunk
                while b"\n" in buffer:
                    line, buffer = buffer.split(b"\n", 1)
                    reply = json.loads(line)
                    if reply.get("request_id") == 7:
                        return reply.get("data") if reply.get("error") == "success" else None

    def try_get(self, prop):
        try:
            return self.get(prop)
        except (OSError, ValueError):
            return None


def count_colour(png, rgb, fuzz=8):
    """Pixels of the image within `fuzz` per cent of the colour."""
    marker = "rgb(1,254,3)"
    out = subprocess.run(["convert", png, "-alpha", "off", "-fuzz", f"{fuzz}%", "-fill", marker, "-opaque",
                          "rgb({},{},{})".format(*rgb), "-fuzz", "0", "-fill", "black", "+opaque", marker,
                          "-fill", "white", "-opaque", marker, "-colorspace", "gray",
                          "-format", "%[fx:mean*w*h]", "info:"],
                         capture_output=True, text=True, check=True).stdout
    return float(out)


class PlaybackTest(unittest.TestCase):
    def setUp(self):
        self.x = XvfbSession()
        self.x.__enter__()
        self.addCleanup(self.x.__exit__, None, None, None)
        self.env = self.x.env()
        self.shots = os.environ.get("VELD_E2E_SHOTS") or os.path.join(self.x.root, "shots")
        os.makedirs(self.shots, exist_ok=True)

        media = os.path.join(self.x.root, "media")
        os.makedirs(media)
        self.stream = os.path.join(media, "teste.ts")
        subprocess.run(["ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i",
                        "testsrc=size=320x240:rate=25", "-t", "120", "-c:v", "mpeg2video", "-q:v", "8",
                        "-f", "mpegts", self.stream], check=True)
        self.dead = f"http://127.0.0.1:{closed_port()}/canal_morto.ts"
        playlist = os.path.join(media, "teste.m3u")
        with open(playlist, "w") as f:
            f.write("#EXTM3U\n"
                    f'#EXTINF:-1 group-title="Testes",Canal Teste\n{self.stream}\n'
                    f'#EXTINF:-1 group-title="Testes",Canal Morto\n{self.dead}\n')
        registry = os.path.join(self.env["XDG_DATA_HOME"], "veldhome")
        os.makedirs(registry)
        with open(os.path.join(registry, "playlists.txt"), "w") as f:
            f.write(f"Testes|{playlist}||\n")
        self.socket = os.path.join(self.env["XDG_RUNTIME_DIR"], "veld_mpv_pipe")
        self.addCleanup(self.stop_veld)
        self.launch()

    def launch(self):
        """Starts Veld and waits for its first frame, with the keyboard focus."""
        self.veld = subprocess.Popen([ARGS.veld], env=self.env)
        found = subprocess.run([ARGS.probe, "find", "Veld", "20000"], env=self.env, capture_output=True, text=True)
        self.assertEqual(found.returncode, 0, "no window titled 'Veld' appeared")
        self.window = int(found.stdout.strip())
        # The window maps before the first frame (the font atlas comes first).
        self.assertTrue(eventually(lambda: self.colours() > 8, 20, 0.5), "the window stays blank")
        self.xdotool("windowfocus", str(self.window))
        time.sleep(0.3)

    def stop_veld(self):
        if self.veld.poll() is None:
            self.veld.kill()
            self.veld.wait()

    def xdotool(self, *args):
        subprocess.run(["xdotool", *args], env=self.env, check=True)

    def key(self, *names):
        for name in names:
            self.xdotool("key", "--delay", "60", name)
            time.sleep(0.1)

    def screenshot(self, name):
        path = os.path.join(self.shots, name)
        subprocess.run(["import", "-window", "root", path], env=self.env, check=True)
        return path

    def colours(self):
        with tempfile.TemporaryDirectory() as tmp:
            shot = os.path.join(tmp, "w.png")
            subprocess.run(["import", "-window", str(self.window), shot], env=self.env, check=True)
            return int(subprocess.run(["convert", shot, "-format", "%k", "info:"],
                                      capture_output=True, text=True, check=True).stdout)

    def children_of_window(self):
        tree = subprocess.run(["xwininfo", "-children", "-id", str(self.window)], env=self.env,
                              capture_output=True, text=True, check=True).stdout
        return {int(m, 16) for m in re.findall(r"^\s+(0x[0-9a-f]+)", tree, re.M)}

    def geometry(self):
        out = subprocess.run([ARGS.probe, "geometry", str(self.window)], env=self.env, capture_output=True,
                             text=True, check=True).stdout.split()
        return [int(v) for v in out]

    def players(self):
        return children_named(self.veld.pid, "mpv")

    def start_first_channel(self):
        started = time.monotonic()
        self.key("Down", "Return")
        players = eventually(self.players, 3)
        TIMINGS["enter_to_mpv_s"] = round(time.monotonic() - started, 2)
        self.assertTrue(players, "no mpv within 3 s of Enter (is the playlist loaded?)")
        mpv = Mpv(self.socket)
        self.assertTrue(eventually(lambda: mpv.try_get("time-pos") is not None, 5), "mpv does not answer")
        TIMINGS["enter_to_playing_s"] = round(time.monotonic() - started, 2)
        return players[0], mpv

    def test_plays_embedded_and_takes_the_keys(self):
        pid, mpv = self.start_first_channel()
        args = cmdline(pid)
        wid = [a for a in args if a.startswith("--wid=")]
        self.assertEqual(len(wid), 1, args)
        self.assertIn(int(wid[0][6:]), self.children_of_window(), "the video is not inside Veld's window")
        # Started idle: the address went over the control socket, not here.
        self.assertEqual(args[-2:], ["--idle=yes", "--"])
        self.assertNotIn(self.stream, args)
        self.assertIn("--input-vo-keyboard=no", args)

        first = mpv.get("time-pos")
        self.assertTrue(eventually(lambda: (mpv.try_get("time-pos") or 0) > first + 0.5, 5), "playback stands still")

        # The video window appears after two seconds: wait for it before the
        # screenshot and before putting the pointer over it.
        time.sleep(2.5)
        self.screenshot("playback-embedded.png")

        self.key("minus")
        self.assertTrue(eventually(lambda: mpv.try_get("volume") == 95.0, 2), mpv.try_get("volume"))
        self.key("equal")
        self.assertTrue(eventually(lambda: mpv.try_get("volume") == 100.0, 2), mpv.try_get("volume"))

        # The pointer over the middle of the central area, where the video is.
        width, height = self.geometry()
        self.xdotool("mousemove", "--window", str(self.window), str(int(width * 0.67)), str(height // 2))
        time.sleep(0.3)
        self.assertFalse(mpv.get("mute"))
        self.key("m")
        time.sleep(0.5)
        self.assertFalse(mpv.get("mute"), "mpv took the M key meant for Veld")
        self.key("minus")
        self.assertTrue(eventually(lambda: mpv.try_get("volume") == 95.0, 2), "Veld lost the keys over the video")

        self.key("F11")
        self.assertTrue(eventually(lambda: self.geometry() == [1600, 1000], 3), self.geometry())
        time.sleep(1.0)
        self.screenshot("playback-fullscreen.png")
        self.key("F11")
        self.assertTrue(eventually(lambda: self.geometry() == [1120, 680], 3), self.geometry())

        # Closing the window ends the player with it.
        subprocess.run([ARGS.probe, "close", str(self.window)], env=self.env, check=True)
        self.assertEqual(self.veld.wait(timeout=15), 0)
        self.assertTrue(eventually(lambda: not alive(pid), 3), "mpv outlived the closed window")
        self.assertFalse(os.path.lexists(self.socket), "the killed player's socket outlived Veld")

    def test_dead_address_fails_after_three_attempts(self):
        self.key("Down", "Down", "Return")
        started = time.monotonic()
        time.sleep(0.3)
        self.screenshot("playback-connecting.png")
        shot = os.path.join(self.shots, "playback-failure.png")

        def failed():
            self.screenshot("playback-failure.png")
            return count_colour(shot, (250, 90, 90)) > 150  # the red heading
        self.assertTrue(eventually(failed, 15, 0.3), "no failure screen")
        TIMINGS["dead_to_failure_s"] = round(time.monotonic() - started, 2)
        self.assertGreater(count_colour(os.path.join(self.shots, "playback-connecting.png"), (140, 190, 255)), 50,
                           "no connecting screen first")
        time.sleep(1.0)
        self.assertEqual(self.players(), [], "an mpv is left after the failure")

    def test_killed_veld_takes_the_player_along(self):
        # 20 times, killed at a different moment of playback each time. The
        # orphaned player comes to this process, which sees how it ended: by
        # the SIGKILL that follows Veld's death, not by its own exit once its
        # host window has gone, which takes a little longer and proves nothing.
        adopt_orphans(True)
        self.addCleanup(adopt_orphans, False)
        started = time.monotonic()
        for run in range(20):
            with self.subTest(run=run):
                if run > 0:
                    self.launch()
                self.start_first_channel()
                time.sleep(run % 5 * 0.2)
                players = self.players()
                self.assertTrue(players, "no mpv to kill Veld under")
                os.kill(self.veld.pid, signal.SIGKILL)
                self.veld.wait()
                deadline = time.monotonic() + 0.5
                for pid in players:
                    status = reap_adopted(pid, deadline)
                    self.assertIsNotNone(status, "mpv outlived a killed Veld")
                    self.assertTrue(os.WIFSIGNALED(status) and os.WTERMSIG(status) == signal.SIGKILL,
                                    f"mpv was not killed with Veld (wait status {status})")
        TIMINGS["twenty_kills_s"] = round(time.monotonic() - started, 1)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--veld", required=True)
    parser.add_argument("--probe", required=True)
    ARGS, rest = parser.parse_known_args()
    program = unittest.main(argv=[sys.argv[0]] + rest, exit=False)
    print("timings:", json.dumps(TIMINGS), file=sys.stderr)
    sys.exit(0 if program.result.wasSuccessful() else 1)
