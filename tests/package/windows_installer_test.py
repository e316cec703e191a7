#!/usr/bin/env python3
"""The Windows installer under wine: run silently into a temporary folder, it
installs the zip's three files (LEIA-ME.txt byte for byte) and its
uninstaller, a Start-menu shortcut and an "Apps & features" entry; the
installed veld.exe opens its window and closes with status 0; the uninstaller
then removes every file it installed, the shortcut and the entry, and leaves
an mpv.exe the user put in the folder.

    python3 tests/package/windows_installer_test.py SETUP_EXE ZIP X11_PROBE
(run inside tests/windows/wine_session.py, which sets up wine and the display)
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile

ARGS = None
UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Veld"
INSTALLED = {"veld.exe", "veld-tool.exe", "LEIA-ME.txt", "desinstalar.exe"}


def windows_path(path):
    return subprocess.run(["winepath", "-w", path], capture_output=True, text=True, check=True).stdout.strip()


def uninstall_entry():
    """The values of the "Apps & features" entry, or None when there is none."""
    shown = subprocess.run(["wine", "reg", "query", UNINSTALL_KEY], capture_output=True, text=True)
    if shown.returncode != 0:
        return None
    values = {}
    for line in shown.stdout.splitlines():
        parts = line.strip().split(None, 2)
        if len(parts) == 3 and parts[1].startswith("REG_"):
            values[parts[0]] = parts[2]
    return values


def find_window(probe, title, seconds):
    """The id of the window called title, or None. The probe is asked again
    when it gives up early: wine makes and destroys short-lived windows of its
    own, and one that goes while the probe reads its name ends the probe."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        left = max(1, int((deadline - time.monotonic()) * 1000))
        found = subprocess.run([probe, "find", title, str(left)], capture_output=True, text=True)
        if found.returncode == 0:
            return found.stdout.strip()
        time.sleep(0.2)
    return None


def files_in(folder):
    return {os.path.relpath(os.path.join(d, n), folder) for d, _, names in os.walk(folder) for n in names}


class InstallerTest(unittest.TestCase):
    def test_install_run_uninstall(self):
        setup, zip_path, probe = ARGS
        shortcut = os.path.join(os.environ["WINEPREFIX"], "drive_c", "ProgramData", "Microsoft", "Windows",
                                "Start Menu", "Programs", "Veld.lnk")
        root = tempfile.mkdtemp(prefix="veld-setup-")
        self.addCleanup(shutil.rmtree, root, True)
        # A run that fails half-way leaves no entry behind for the next one.
        self.addCleanup(subprocess.run, ["wine", "reg", "delete", UNINSTALL_KEY, "/f"], capture_output=True)
        folder = os.path.join(root, "Veld")

        # /D= comes last and unquoted, as NSIS wants it.
        installed = subprocess.run(["wine", setup, "/S", "/D=" + windows_path(folder)],
                                   capture_output=True, timeout=120)
        self.assertEqual(installed.returncode, 0, installed.stderr)
        self.assertEqual(files_in(folder), INSTALLED)
        with zipfile.ZipFile(zip_path) as z:
            self.assertEqual(set(z.namelist()), INSTALLED - {"desinstalar.exe"})
            with open(os.path.join(folder, "LEIA-ME.txt"), "rb") as f:
                self.assertEqual(f.read(), z.read("LEIA-ME.txt"))
        self.assertTrue(os.path.isfile(shortcut), "no Start-menu shortcut")
        entry = uninstall_entry()
        self.assertIsNotNone(entry, "no entry in Apps & features")
        uninstaller = windows_path(os.path.join(folder, "desinstalar.exe"))
        self.assertEqual(entry.get("DisplayName"), "Veld")
        self.assertRegex(entry.get("DisplayVersion", ""), r"^\d+\.\d+\.\d+$")
        self.assertIn(entry["DisplayVersion"], os.path.basename(setup))
        self.assertEqual(entry.get("UninstallString"), f'"{uninstaller}"')

        with open(os.path.join(root, "veld.log"), "wb") as log:
            veld = subprocess.Popen(["wine", os.path.join(folder, "veld.exe")], stdin=subprocess.DEVNULL,
                                    stdout=log, stderr=log)
        try:
            window = find_window(probe, "Veld", 60)
            if not window:
                with open(os.path.join(root, "veld.log"), errors="replace") as f:
                    self.fail("the installed veld.exe opened no window titled 'Veld': " + f.read())
            subprocess.run([probe, "close", window], check=True)
            self.assertEqual(veld.wait(timeout=30), 0)
        finally:
            if veld.poll() is None:
                veld.kill()
                veld.wait()

        # The user's own player beside veld.exe is not the installer's to remove.
        os.makedirs(os.path.join(folder, "bin"))
        with open(os.path.join(folder, "bin", "mpv.exe"), "wb") as f:
            f.write(b"MZ")
        # The uninstaller copies itself away and runs from there, so the call
        # returns before the files go.
        subprocess.run(["wine", os.path.join(folder, "desinstalar.exe"), "/S"], capture_output=True, timeout=60)
        kept = {os.path.join("bin", "mpv.exe")}
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and (files_in(folder) != kept or os.path.exists(shortcut)
                                               or uninstall_entry() is not None):
            time.sleep(0.5)
        self.assertEqual(files_in(folder), kept)
        self.assertFalse(os.path.exists(shortcut), "the Start-menu shortcut stays")
        self.assertIsNone(uninstall_entry(), "the Apps & features entry stays")


if __name__ == "__main__":
    ARGS = [os.path.abspath(a) for a in sys.argv[1:4]]
    unittest.main(argv=[sys.argv[0], "-v"])
