"""The player judged by what mpv reports, with the real mpv under Xvfb.

Offline sources only: lavfi test pictures of a fixed length and local MPEG-TS
files as films, and MPEG-TS files served by the loopback server (late, never,
in part, slowly). Two stand-ins take mpv's place where the real one cannot
misbehave on purpose.
Keys go through XTEST, as from a real keyboard; mpv's own state is read back
over its socket.

Set VELD_E2E_SHOTS to a folder to keep the screenshots.
"""
import argparse
import json
import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from playback_test import Mpv, closed_port, cmdline, count_colour  # noqa: E402
from support import alive, children_named, eventually  # noqa: E402
from xvfb_session import XvfbSession  # noqa: E402

ARGS = None
TIMINGS = {}
CONNECTING_BLUE = (140, 190, 255)
FAILURE_RED = (250, 90, 90)
SECRET = "S3cr3t%26P%25ss"

# A stand-in for mpv, put where Veld looks for a private copy first. "deaf":
# it serves the control socket, takes every connection and then neither reads
# nor writes. "old": it never opens a socket at all, as another player would.
STAND_IN = """#!/usr/bin/env python3
import os, socket, sys, time
if os.environ.get("STAND_IN_MODE") == "deaf":
    path = [a.split("=", 1)[1] for a in sys.argv if a.startswith("--input-ipc-server=")][0]
    server = socket.socket(socket.AF_UNIX)
    server.bind(path)
    server.listen(8)
    held = []
    while True:
        held.append(server.accept()[0])
time.sleep(3600)
"""


def film(seconds):
    return f"av://lavfi:testsrc=size=320x240:rate=25:duration={seconds}"


class PlayerEventsTest(unittest.TestCase):
    def setUp(self):
        self.x = XvfbSession()
        self.x.__enter__()
        self.addCleanup(self.x.__exit__, None, None, None)
        self.env = self.x.env()
        self.shots = os.environ.get("VELD_E2E_SHOTS") or os.path.join(self.x.root, "shots")
        os.makedirs(self.shots, exist_ok=True)
        self.served = os.path.join(self.x.root, "served")
        os.makedirs(self.served)
        subprocess.run(["ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=25",
                        "-t", "60", "-c:v", "mpeg2video", "-q:v", "4", "-f", "mpegts",
                        os.path.join(self.served, "canal.ts")], check=True)
        secret_dir = os.path.join(self.served, "live", "alice", "S3cr3t&P%ss")
        os.makedirs(secret_dir)
        os.link(os.path.join(self.served, "canal.ts"), os.path.join(secret_dir, "1.ts"))
        self.server = subprocess.Popen([sys.executable, os.path.join(os.path.dirname(__file__), "loopback_server.py"),
                                        "--root", self.served], stdout=subprocess.PIPE, text=True)
        self.addCleanup(self.stop, self.server)
        self.addCleanup(self.server.stdout.close)
        self.base = f"http://127.0.0.1:{int(self.server.stdout.readline().split()[1])}"
        self.socket = os.path.join(self.env["XDG_RUNTIME_DIR"], "veld_mpv_pipe")
        self.mpv = Mpv(self.socket)
        self.veld = None

    @staticmethod
    def stop(process):
        if process.poll() is None:
            process.kill()
            process.wait()

    def start(self, entries):
        """Veld over a playlist of (group, name, url), with the keyboard focus."""
        playlist = os.path.join(self.x.root, "lista.m3u")
        with open(playlist, "w", encoding="utf-8") as f:
            f.write("#EXTM3U\n")
            for group, name, url in entries:
                f.write(f'#EXTINF:-1 group-title="{group}",{name}\n{url}\n')
        registry = os.path.join(self.env["XDG_DATA_HOME"], "veldhome")
        os.makedirs(registry, exist_ok=True)
        with open(os.path.join(registry, "playlists.txt"), "w", encoding="utf-8") as f:
            f.write(f"Testes|{playlist}||\n")
        self.veld = subprocess.Popen([ARGS.veld], env=self.env)
        self.addCleanup(self.stop, self.veld)
        found = subprocess.run([ARGS.probe, "find", "Veld", "20000"], env=self.env, capture_output=True, text=True)
        self.assertEqual(found.returncode, 0, "no window titled 'Veld' appeared")
        self.window = int(found.stdout.strip())
        self.assertTrue(eventually(lambda: self.colours() > 8, 20, 0.5), "the window stays blank")
        self.xdotool("windowfocus", str(self.window))
        time.sleep(0.3)

    def xdotool(self, *args):
        subprocess.run(["xdotool", *args], env=self.env, check=True)

    def key(self, *names):
        for name in names:
            self.xdotool("key", "--delay", "60", name)
            time.sleep(0.1)

    def shot(self, name, region=None):
        """The window (or a region of it: x, y, width, height) as a PNG."""
        path = os.path.join(self.shots, name)
        subprocess.run(["import", "-window", str(self.window), path], env=self.env, check=True)
        if region:
            x, y, w, h = region
            subprocess.run(["convert", path, "-crop", f"{w}x{h}+{x}+{y}", "+repage", path], check=True)
        return path

    def colours(self):
        with tempfile.TemporaryDirectory() as tmp:
            shot = os.path.join(tmp, "w.png")
            subprocess.run(["import", "-window", str(self.window), shot], env=self.env, check=True)
            return int(subprocess.run(["convert", shot, "-format", "%k", "info:"],
                                      capture_output=True, text=True, check=True).stdout)

    def seen(self, rgb, region=(400, 40, 720, 560), minimum=60, fuzz=8):
        """Whether the central area shows that colour (a text's)."""
        with tempfile.TemporaryDirectory() as tmp:
            old, self.shots = self.shots, tmp
            try:
                return count_colour(self.shot("c.png", region), rgb, fuzz) > minimum
            finally:
                self.shots = old

    def geometry(self):
        out = subprocess.run([ARGS.probe, "geometry", str(self.window)], env=self.env, capture_output=True,
                             text=True, check=True).stdout.split()
        return [int(v) for v in out]

    def players(self):
        return children_named(self.veld.pid, "mpv")

    def video_mapped(self, pid):
        wid = [a for a in cmdline(pid) if a.startswith("--wid=")]
        if not wid:
            return False
        out = subprocess.run(["xwininfo", "-id", wid[0][6:]], env=self.env, capture_output=True, text=True).stdout
        return "IsViewable" in out

    def play_first(self):
        self.key("Down", "Return")
        players = eventually(self.players, 3)
        self.assertTrue(players, "no mpv within 3 s of Enter")
        return players[0]

    def playing(self, timeout=10):
        return eventually(lambda: (self.mpv.try_get("time-pos") or 0) > 0.3, timeout)

    def test_a_late_server_stays_connecting_until_mpv_plays(self):
        self.start([("Ao Vivo", "Canal Lento", f"{self.base}/delay/4/canal.ts")])
        started = time.monotonic()
        pid = self.play_first()
        args = cmdline(pid)
        self.assertEqual(args[-2:], ["--idle=yes", "--"])
        self.assertFalse([a for a in args if "canal.ts" in a], args)
        time.sleep(max(0.0, 3.0 - (time.monotonic() - started)))
        # Past the old two seconds: still the connecting view, no video.
        self.assertTrue(self.seen(CONNECTING_BLUE), "no connecting view at 3 s")
        self.assertFalse(self.video_mapped(pid), "the video showed before mpv played")
        self.assertTrue(self.playing(), "mpv never played")
        self.assertTrue(eventually(lambda: self.video_mapped(pid), 3), "no video once mpv played")
        TIMINGS["late_server_to_video_s"] = round(time.monotonic() - started, 2)
        self.assertFalse(self.seen(CONNECTING_BLUE), "the connecting view stayed over the video")
        self.assertEqual(self.players(), [pid], "a playing attempt was relaunched")

    def test_a_silent_server_never_shows_playing_and_fails(self):
        self.start([("Ao Vivo", "Canal Mudo", f"{self.base}/stall/canal.ts")])
        started = time.monotonic()
        self.key("Down", "Return")
        pids = set()
        while not self.seen(FAILURE_RED, minimum=150):
            self.assertLess(time.monotonic() - started, 45, "no failure screen")
            for pid in self.players():
                pids.add(pid)
                self.assertFalse(self.video_mapped(pid), "the video window showed for a silent server")
            if pids:
                self.assertTrue(self.seen(CONNECTING_BLUE) or self.seen(FAILURE_RED, minimum=150),
                                "neither connecting nor failed")
            time.sleep(0.4)
        TIMINGS["silent_to_failure_s"] = round(time.monotonic() - started, 2)
        self.assertEqual(len(pids), 3, "three attempts")
        time.sleep(0.5)
        self.assertEqual(self.players(), [])

    def film_file(self, name):
        """A seven-minute film as a local MPEG-TS file: seekable, with a known
        duration (a lavfi picture is neither)."""
        path = os.path.join(self.x.root, name)
        subprocess.run(["ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=25",
                        "-t", "420", "-c:v", "mpeg2video", "-q:v", "20", "-f", "mpegts", path], check=True)
        return path

    def test_a_film_pauses_and_seeks_from_the_keys(self):
        self.start([("Filmes", "Filme Longo", self.film_file("filme.ts"))])
        pid = self.play_first()
        self.assertTrue(self.playing(), "the film does not play")
        self.assertTrue(eventually(lambda: self.video_mapped(pid), 3))
        self.assertTrue(eventually(lambda: self.mpv.try_get("seekable"), 3))
        self.key("space")
        self.assertTrue(eventually(lambda: self.mpv.try_get("pause") is True, 2), "Space did not pause")
        self.key("space")
        self.assertTrue(eventually(lambda: self.mpv.try_get("pause") is False, 2), "Space did not resume")
        before = self.mpv.get("time-pos")
        self.key("Right", "Right")
        self.assertTrue(eventually(lambda: (self.mpv.try_get("time-pos") or 0) >= before + 19, 3),
                        f"→ → did not seek 20 s from {before}: {self.mpv.try_get('time-pos')}")
        after = self.mpv.get("time-pos")
        self.key("shift+Left")
        self.assertTrue(eventually(lambda: (self.mpv.try_get("time-pos") or 99) <= after - 8, 3),
                        "Shift+← did not seek back")
        time.sleep(1.0)
        self.shot("player-film-seek-bar.png")
        # Full screen with the list hidden: ← is the volume, Shift+→ still seeks.
        self.key("F11")
        time.sleep(1.0)
        self.key("Left")
        self.assertTrue(eventually(lambda: self.mpv.try_get("volume") == 95.0, 2), self.mpv.try_get("volume"))
        before = self.mpv.get("time-pos")
        self.key("shift+Right")
        self.assertTrue(eventually(lambda: (self.mpv.try_get("time-pos") or 0) >= before + 9, 3),
                        "Shift+→ did not seek in full screen")

    def test_a_film_that_ends_stays_on_its_end_view(self):
        self.start([("Filmes", "Filme Curto", film(6))])
        pid = self.play_first()
        self.assertTrue(self.playing(), "the film does not play")
        # The end: the player is ended, nothing is relaunched, no failure.
        self.assertTrue(eventually(lambda: not self.players(), 15), "mpv still runs after the film's end")
        time.sleep(3.0)
        self.assertEqual(self.players(), [], "the film was started again")
        self.shot("player-film-end.png")
        self.assertFalse(self.seen(FAILURE_RED, minimum=150), "a failure screen after the film's end")
        self.assertTrue(self.seen((255, 255, 255), minimum=40, fuzz=15), "no end view")
        self.assertFalse(alive(pid))

    def test_a_film_left_halfway_continues_from_there(self):
        first = self.film_file("a.ts")
        second = os.path.join(self.x.root, "b.ts")
        os.link(first, second)
        self.start([("Filmes", "Filme A", first), ("Filmes", "Filme B", second)])
        self.play_first()
        self.assertTrue(self.playing())
        self.assertTrue(eventually(lambda: self.mpv.try_get("seekable"), 3))
        self.key("Right", "Right", "Right", "Right")
        self.assertTrue(eventually(lambda: (self.mpv.try_get("time-pos") or 0) > 38, 4))
        time.sleep(1.0)  # a frame takes the position
        self.key("Down", "Return")  # another film ends the first one's session
        self.assertTrue(eventually(lambda: (self.mpv.try_get("time-pos") or 99) < 10, 5))
        positions = os.path.join(self.env["XDG_DATA_HOME"], "veldhome", "positions.txt")
        with open(positions, encoding="utf-8") as f:
            saved = f.read()
        self.assertNotIn("a.ts", saved)
        self.assertEqual(len(saved.splitlines()), 1, saved)
        self.key("Up", "Return")
        time.sleep(1.5)
        self.shot("player-resume-offer.png")
        self.assertTrue(self.seen(CONNECTING_BLUE), "no connecting view with the offer")
        self.assertIsNone(self.mpv.try_get("time-pos"), "loaded before the offer ended")
        self.assertTrue(eventually(lambda: (self.mpv.try_get("time-pos") or 0) > 38, 10),
                        f"did not continue: {self.mpv.try_get('time-pos')}")

    def test_a_live_channel_that_played_30_s_starts_again_at_attempt_1(self):
        self.start([("Ao Vivo", "Canal", f"{self.base}/files/canal.ts")])
        first = self.play_first()
        self.assertTrue(self.playing())
        time.sleep(31)
        os.kill(first, signal.SIGKILL)
        # Three fresh attempts: each quick failure is followed by another
        # player until the third.
        killed = [first]
        for attempt in (1, 2, 3):
            new = eventually(lambda: [p for p in self.players() if p not in killed], 5)
            self.assertTrue(new, f"no player for attempt {attempt}")
            os.kill(new[0], signal.SIGKILL)
            killed.append(new[0])
        time.sleep(1.5)
        self.assertEqual(self.players(), [], "a fourth quick attempt")
        self.assertTrue(self.seen(FAILURE_RED, minimum=150), "no failure screen after three quick failures")

    def test_a_stream_that_closes_after_a_few_seconds_is_retried(self):
        self.start([("Ao Vivo", "Canal Curto", f"{self.base}/truncate/canal.ts")])
        first = self.play_first()
        self.assertTrue(self.playing())
        second = eventually(lambda: [p for p in self.players() if p != first], 60)
        self.assertTrue(second, "the dropped stream was not tried again")

    def test_buffering_shows_its_label(self):
        # About a third of the stream's rate: mpv soon waits for its cache.
        size = os.path.getsize(os.path.join(self.served, "canal.ts"))
        self.start([("Ao Vivo", "Canal Lento", f"{self.base}/trickle/{size // 60 // 3}/canal.ts")])
        self.play_first()
        self.assertTrue(eventually(lambda: self.mpv.try_get("paused-for-cache") is True, 40), "mpv never buffered")
        time.sleep(1.2)
        self.shot("player-buffering.png")
        self.assertTrue(self.seen(CONNECTING_BLUE, region=(0, 600, 1120, 80), minimum=15, fuzz=15),
                        "no buffering label in the bottom bar")

    def stand_in(self, mode):
        folder = os.path.join(self.env["XDG_DATA_HOME"], "Veld", "bin")
        os.makedirs(folder)
        with open(os.path.join(folder, "mpv"), "w") as f:
            f.write(STAND_IN)
        os.chmod(os.path.join(folder, "mpv"), 0o755)
        self.env["STAND_IN_MODE"] = mode

    def test_a_player_that_stops_reading_never_holds_the_window(self):
        self.stand_in("deaf")
        self.start([("Ao Vivo", "Canal", f"{self.base}/files/canal.ts")])
        started = time.monotonic()
        self.key("Down", "Return")
        self.assertTrue(eventually(lambda: os.path.exists(self.socket), 3), "no stand-in socket")
        # Volume keys go over the link that nobody reads, and the window
        # still answers at once.
        for _ in range(3):
            self.xdotool("key", "--delay", "20", *(["minus", "equal"] * 15))
            pressed = time.monotonic()
            self.key("F11")
            self.assertTrue(eventually(lambda: self.geometry() == [1600, 1000], 2), "F11 was not taken")
            TIMINGS.setdefault("deaf_player_f11_s", []).append(round(time.monotonic() - pressed, 2))
            self.key("F11")
            self.assertTrue(eventually(lambda: self.geometry() == [1120, 680], 2), "F11 was not taken")
        # With no playback reported, each attempt ends in its time.
        self.assertTrue(eventually(lambda: self.seen(FAILURE_RED, minimum=150), 45), "no failure screen")
        TIMINGS["deaf_player_to_failure_s"] = round(time.monotonic() - started, 2)

    def test_a_player_without_a_socket_gets_the_address_on_its_command_line(self):
        self.stand_in("old")
        url = f"{self.base}/files/canal.ts"
        self.start([("Ao Vivo", "Canal", url)])
        self.key("Down", "Return")
        # The stand-in runs as python3 (its first line says so).
        stand_ins = lambda: children_named(self.veld.pid, "python3")  # noqa: E731
        first = eventually(stand_ins, 3)
        self.assertTrue(first)
        self.assertEqual(cmdline(first[0])[-2:], ["--idle=yes", "--"])
        # After 3 s without an answer: the same attempt, the old way.
        second = eventually(lambda: [p for p in stand_ins() if p != first[0]], 5)
        self.assertTrue(second, "no second start")
        self.assertFalse(alive(first[0]))
        self.assertEqual(cmdline(second[0])[-2:], ["--", url])
        # Judged by its process: shown as playing two seconds later.
        self.assertTrue(eventually(lambda: self.video_mapped(second[0]), 4), "not shown after two seconds")

    def test_no_command_line_holds_an_xtream_address(self):
        self.start([("Ao Vivo", "Canal Xtream", f"{self.base}/files/live/alice/{SECRET}/1.ts")])
        self.play_first()
        self.assertTrue(self.playing(), "the Xtream-style address does not play")
        leaks = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                args = cmdline(int(entry))
            except (OSError, UnicodeDecodeError):
                continue
            if any("S3cr3t" in a or "alice" in a for a in args):
                leaks.append((entry, args))
        self.assertEqual(leaks, [])


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--veld", required=True)
    parser.add_argument("--probe", required=True)
    ARGS, rest = parser.parse_known_args()
    program = unittest.main(argv=[sys.argv[0]] + rest, exit=False)
    print("timings:", json.dumps(TIMINGS), file=sys.stderr)
    sys.exit(0 if program.result.wasSuccessful() else 1)
