"""A private X server and a sandboxed home for running the real program.

Everything lives in a temporary folder: HOME and the XDG folders point there,
so a run never sees or changes the user's own data.
"""
import os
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
        for number in range(90, 140):
            if os.path.exists(f"/tmp/.X11-unix/X{number}") or os.path.exists(f"/tmp/.X{number}-lock"):
                continue
            proc = subprocess.Popen(
                ["Xvfb", f":{number}", "-screen", "0", f"{self.width}x{self.height}x24", "-nolisten", "tcp"],
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            deadline = time.monotonic() + 10
            while time.monotonic() < deadline and proc.poll() is None:
                if os.path.exists(f"/tmp/.X11-unix/X{number}"):
                    self.xvfb, self.display = proc, f":{number}"
                    return self
                time.sleep(0.05)
            if proc.poll() is None:
                proc.kill()
                proc.wait()
        raise RuntimeError("could not start Xvfb")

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
