"""A private X server and a sandboxed home for running the real program.

Everything lives in a temporary folder: HOME and the XDG folders point there,
so a run never sees or changes the user's own data.
"""
import os
import select
import shutil
import subprocess
import tempfile
import time


class XvfbSession:
    def __init__(self, width=1600, height=1000):
        self.width, self.height = width, height
        self.root = tempfile.mkdtemp(prefix="veld-e2e-")
        self.xvfb = None
        self.display = None

    def __enter__(self):
        # Xvfb picks a free display itself and writes its number once it
        # accepts connections; -noreset keeps it from resetting (and refusing
        # clients) whenever its last client leaves.
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{self.width}x{self.height}x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 15
        while time.monotonic() < deadline:
            ready, _, _ = select.select([read_end], [], [], 0.2)
            if ready:
                chunk = os.read(read_end, 16)
                if not chunk:
                    break
                number += chunk
                if number.endswith(b"\n"):
                    break
        os.close(read_end)
        if not number.strip():
            self.__exit__(None, None, None)
            raise RuntimeError("could not start Xvfb")
        self.display = ":" + number.decode().strip()
        return self

    def __exit__(self, *exc):
        if self.xvfb is not None:
            self.xvfb.terminate()
            try:
                self.xvfb.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.xvfb.kill()
                self.xvfb.wait()
        shutil.rmtree(self.root, ignore_errors=True)

    def env(self):
        home = os.path.join(self.root, "home")
        runtime = os.path.join(self.root, "runtime")
        for folder in (home, runtime):
            os.makedirs(folder, exist_ok=True)
        os.chmod(runtime, 0o700)
        env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_") and k != "WAYLAND_DISPLAY"}
        env.update({
            "DISPLAY": self.display,
            "HOME": home,
            "XDG_DATA_HOME": os.path.join(self.root, "data"),
            "XDG_CONFIG_HOME": os.path.join(self.root, "config"),
            "XDG_CACHE_HOME": os.path.join(self.root, "cache"),
            "XDG_RUNTIME_DIR": runtime,
            # The GL driver keeps caches of its own that a sanitizer would call leaks.
            "ASAN_OPTIONS": "detect_leaks=0",
        })
        return env
