"""Quick clicks on the real program under Xvfb. A touchpad tap or a remote
desktop delivers the pointer's move, the press and the release at once, with
no movement after; the click must still take effect promptly, without waiting
for the pointer to move again. And a download that ends after its dialog was
closed shows its list with no input at all."""
import argparse
import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from xvfb_session import XvfbSession  # noqa: E402

ARGS = None
WIDTH, HEIGHT = 1120, 680
PROMPT_S = 0.5

# Where things are in the window at its opening size.
MOVIES_TAB = (196, 70)
ADD_BUTTON = (454, 20)
CLOSE_BUTTON = (355, 428)       # "Fechar" in the add dialog
FIRST_ROW = (10, 195, 300, 35)  # x, y, width, height
TOP_BAR_RIGHT = (520, 4, 340, 30)


SAMPLE = ([("Notícias", f"Canal {i}", f"http://127.0.0.1:9/live/{i}.ts") for i in range(8)] +
          [("Filmes Ação", f"Filme {i}", f"http://127.0.0.1:9/movie/{i}.mp4") for i in range(5)])


def write_profile(root, entries):
    """A data folder whose registry holds a playlist of (group, name, url),
    or none without entries."""
    playlist = os.path.join(root, "list.m3u")
    with open(playlist, "w", encoding="utf-8") as f:
        f.write("#EXTM3U\n")
        for group, name, url in entries or []:
            f.write(f'#EXTINF:-1 group-title="{group}",{name}\n{url}\n')
    data = os.path.join(root, "data")
    os.makedirs(os.path.join(data, "veldhome"), exist_ok=True)
    with open(os.path.join(data, "veldhome", "playlists.txt"), "w", encoding="utf-8") as f:
        if entries:
            f.write(f"Teste|{playlist}||\n")
    return data


class VeldWindow(unittest.TestCase):
    entries = SAMPLE

    def setUp(self):
        self.session = XvfbSession(WIDTH, HEIGHT).__enter__()
        self.env = self.session.env()
        self.env["XDG_DATA_HOME"] = write_profile(self.session.root, self.entries)
        self.veld = subprocess.Popen([ARGS.veld], env=self.env)
        found = subprocess.run([ARGS.probe, "find", "Veld", "20000"], env=self.env, capture_output=True, text=True)
        self.assertEqual(found.returncode, 0, "no window titled 'Veld' appeared")
        self.window = found.stdout.strip()
        self.shot_path = os.path.join(self.session.root, "shot.png")
        # The window stays black until the fonts are built, then the list
        # is read: wait until something is drawn and the picture holds still.
        deadline = time.monotonic() + 30
        previous = None
        while time.monotonic() < deadline:
            current = self.region((0, 0, WIDTH, HEIGHT))
            if current == previous and len(set(current[i:i + 3] for i in range(0, len(current), 3 * 97))) > 8:
                break
            previous = current
            time.sleep(0.3)

    def tearDown(self):
        try:
            subprocess.run([ARGS.probe, "close", self.window], env=self.env)
            self.assertEqual(self.veld.wait(timeout=15), 0)
        finally:
            if self.veld.poll() is None:
                self.veld.kill()
                self.veld.wait()
            self.session.__exit__(None, None, None)

    def region(self, rect):
        x, y, w, h = rect
        subprocess.run(["import", "-window", self.window, self.shot_path], env=self.env, check=True)
        return subprocess.run(["convert", self.shot_path, "-crop", f"{w}x{h}+{x}+{y}", "+repage", "rgb:-"],
                              capture_output=True, check=True).stdout

    def quick_click(self, point):
        # One command: move, press, release; nothing moves afterwards.
        subprocess.run(["xdotool", "mousemove", str(point[0]), str(point[1]), "click", "1"], env=self.env, check=True)
        return time.monotonic()

    def seconds_until(self, clicked_at, rect, done):
        """When the first screenshot that shows `done` for the region began, in
        seconds after the click; None if it never did within a few seconds."""
        while time.monotonic() - clicked_at < 3.0:
            started = time.monotonic()
            if done(self.region(rect)):
                return started - clicked_at
        return None

    def assert_prompt(self, what, seconds):
        self.assertIsNotNone(seconds, f"{what}: never took effect without a pointer movement")
        self.assertLessEqual(seconds, PROMPT_S, f"{what}: took effect only after {seconds:.2f} s")


class QuickClickTest(VeldWindow):
    def test_quick_clicks_on_a_tab_and_on_a_dialog_button(self):
        channels_row = self.region(FIRST_ROW)
        clicked = self.quick_click(MOVIES_TAB)
        self.assert_prompt("the movies tab", self.seconds_until(clicked, FIRST_ROW, lambda r: r != channels_row))

        time.sleep(0.3)
        bar = self.region(TOP_BAR_RIGHT)
        clicked = self.quick_click(ADD_BUTTON)
        self.assert_prompt("opening the add dialog",
                           self.seconds_until(clicked, TOP_BAR_RIGHT, lambda r: r != bar))

        clicked = self.quick_click(CLOSE_BUTTON)
        self.assert_prompt("its close button", self.seconds_until(clicked, TOP_BAR_RIGHT, lambda r: r == bar))


class FinishedJobTest(VeldWindow):
    """Starts with no playlist: the bar and the add dialog are laid out as a
    new user first sees them."""
    entries = None

    def test_a_download_that_ends_after_its_dialog_closed_shows_without_input(self):
        served = os.path.join(self.session.root, "served")
        os.makedirs(served)
        with open(os.path.join(served, "lista.m3u"), "w", encoding="utf-8") as f:
            f.write("#EXTM3U\n" + "".join(f"#EXTINF:-1,Canal {i}\nhttp://127.0.0.1:9/{i}.ts\n" for i in range(6)))
        server = subprocess.Popen([sys.executable, os.path.join(os.path.dirname(__file__), "loopback_server.py"),
                                   "--root", served], stdout=subprocess.PIPE, text=True)
        try:
            port = server.stdout.readline().split()[1]
            empty_list = self.region(FIRST_ROW)
            for point, text in (((340, 20), None),     # "➕ Adicionar Lista"
                                ((523, 268), None),    # the web address source
                                ((560, 314), "Lenta"),  # the name
                                ((560, 358), f"http://127.0.0.1:{port}/trickle/60/lista.m3u"),
                                ((396, 391), None)):   # "💾 Validar e Salvar URL"
                self.quick_click(point)
                time.sleep(0.3)
                if text:
                    subprocess.run(["xdotool", "type", text], env=self.env, check=True)
                    time.sleep(0.3)
            self.quick_click(CLOSE_BUTTON)  # "Fechar" while the list still downloads
            closed = self.seconds_until(time.monotonic(), FIRST_ROW, lambda r: r == empty_list)
            self.assertIsNotNone(closed, "the dialog did not close")
            # No input from here on: the list must appear when the job ends.
            deadline = time.monotonic() + 15
            shown = False
            while not shown and time.monotonic() < deadline:
                shown = self.region(FIRST_ROW) != empty_list
                time.sleep(0.2)
            self.assertTrue(shown, "the downloaded list waited for input")
        finally:
            server.terminate()
            server.wait()


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--veld", required=True)
    parser.add_argument("--probe", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest)
