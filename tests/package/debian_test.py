"""The Debian package (dist/veld_<version>_amd64.deb).

Contents: unpacked into a temporary root with dpkg-deb -x, it holds exactly
the files a desktop installation needs; its control fields name the programs
and fonts Veld uses; the installed veld-tool runs and reports the version; the
desktop entry and the AppStream metainfo validate, the metainfo's screenshots
are pictures the README has, the manual page of veld-tool lists every command
the tool knows, and lintian finds no error.

Install: installed for real with apt-get (as root only: CI runs on a
throwaway machine), the installed veld opens its window under Xvfb on an empty
profile and closes with status 0, and removing the package takes its files
away again.

    python3 tests/package/debian_test.py --deb DEB --version V --probe X11_PROBE contents|install
"""
import argparse
import contextlib
import gzip
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from xvfb_session import XvfbSession  # noqa: E402

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
ICON_SIZES = (16, 24, 32, 48, 64, 128, 256, 512)
SKIP = 77  # ctest's SKIP_RETURN_CODE for these tests
ARGS = None


def expected_files():
    """Every file of the package (directories aside), metainfo excepted: its
    name carries the component id, which follows the configured home page."""
    files = {
        "usr/bin/veld", "usr/bin/veld-tool",
        "usr/share/applications/veld.desktop",
        "usr/share/man/man1/veld.1.gz", "usr/share/man/man1/veld-tool.1.gz",
        "usr/share/doc/veld/copyright", "usr/share/doc/veld/changelog.gz",
    }
    files |= {f"usr/share/icons/hicolor/{n}x{n}/apps/veld.png" for n in ICON_SIZES}
    return files


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n", f"{path} is not a PNG"
    return struct.unpack(">II", head[16:24])


def tool_commands(veld_tool):
    """The command names veld-tool --help lists ("  playlist ARQUIVO" and so on)."""
    shown = subprocess.run([veld_tool, "--help"], capture_output=True, text=True, check=True).stdout
    return {line.split()[0] for line in shown.splitlines() if line.startswith("  ")}


class ContentsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="veld-deb-")
        subprocess.run(["dpkg-deb", "-x", ARGS.deb, cls.root], check=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def path(self, relative):
        return os.path.join(self.root, relative)

    def metainfo(self):
        found = os.listdir(self.path("usr/share/metainfo"))
        self.assertEqual(len(found), 1, found)
        return "usr/share/metainfo/" + found[0]

    def test_file_list_and_modes(self):
        files = set()
        for folder, _, names in os.walk(self.root):
            for name in names:
                files.add(os.path.relpath(os.path.join(folder, name), self.root))
        metainfo = self.metainfo()
        self.assertRegex(metainfo, r"^usr/share/metainfo/[a-z0-9.]+\.Veld\.metainfo\.xml$")
        self.assertEqual(files - {metainfo}, expected_files())
        for program in ("usr/bin/veld", "usr/bin/veld-tool"):
            self.assertEqual(os.stat(self.path(program)).st_mode & 0o777, 0o755, program)
        for n in ICON_SIZES:
            self.assertEqual(png_size(self.path(f"usr/share/icons/hicolor/{n}x{n}/apps/veld.png")), (n, n))

    def test_control_fields(self):
        fields = subprocess.run(["dpkg-deb", "-f", ARGS.deb, "Package", "Version", "Architecture", "Depends"],
                                capture_output=True, text=True, check=True).stdout
        control = dict(line.split(": ", 1) for line in fields.splitlines())
        self.assertEqual(os.path.basename(ARGS.deb), f"veld_{ARGS.version}_amd64.deb")
        self.assertEqual((control["Package"], control["Version"], control["Architecture"]),
                         ("veld", ARGS.version, "amd64"))
        depends = {re.sub(r"\s*\(.*\)", "", d).strip() for d in control["Depends"].split(",")}
        for needed in ("mpv", "curl", "zenity", "fonts-noto-core", "fonts-noto-cjk", "fonts-noto-color-emoji",
                       "fonts-symbola", "fonts-dejavu-core", "libglfw3", "libfreetype6", "libc6"):
            self.assertIn(needed, depends)

    def test_installed_veld_tool_reports_the_version(self):
        shown = subprocess.run([self.path("usr/bin/veld-tool"), "--version"], capture_output=True, text=True)
        self.assertEqual((shown.returncode, shown.stdout), (0, f"veld-tool {ARGS.version}\n"))

    def test_desktop_entry_and_metainfo_validate(self):
        desktop = subprocess.run(["desktop-file-validate", self.path("usr/share/applications/veld.desktop")],
                                 capture_output=True, text=True)
        self.assertEqual(desktop.returncode, 0, desktop.stdout + desktop.stderr)
        # The tree check also ties the metainfo to the desktop entry and the icons.
        for command in (["validate", "--no-net", self.path(self.metainfo())], ["validate-tree", "--no-net", self.root]):
            checked = subprocess.run(["appstreamcli"] + command, capture_output=True, text=True)
            self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)

    def test_metainfo_names_the_readme_screenshots_and_this_version(self):
        component = ElementTree.parse(self.path(self.metainfo())).getroot()
        self.assertEqual(component.find("launchable").text, "veld.desktop")
        self.assertEqual(component.find("releases/release").get("version"), ARGS.version)
        lang = "{http://www.w3.org/XML/1998/namespace}lang"
        for tag in ("name", "summary", "description/p"):
            self.assertEqual({e.get(lang) for e in component.findall(tag)}, {None, "pt_BR"}, tag)
        with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as f:
            pictures = set(re.findall(r"!\[[^\]]*\]\(([^)]+)\)", f.read()))
        images = [e.text for e in component.findall("screenshots/screenshot/image")]
        self.assertTrue(images)
        for image in images:
            self.assertRegex(image, r"^https://.+/docs/")
            self.assertIn("docs/" + image.rsplit("/docs/", 1)[1], pictures)

    def test_manual_page_lists_every_command(self):
        with gzip.open(self.path("usr/share/man/man1/veld-tool.1.gz"), "rt", encoding="ascii") as f:
            page = f.read().splitlines()
        tags = {page[i + 1] for i, line in enumerate(page) if line == ".TP"}
        listed = {tag.replace("\\fR", " ").replace("\\-", "-").split()[1] for tag in tags}
        self.assertEqual(listed, tool_commands(self.path("usr/bin/veld-tool")))
        for page_name in ("veld.1.gz", "veld-tool.1.gz"):
            with gzip.open(self.path("usr/share/man/man1/" + page_name), "rt", encoding="ascii") as f:
                self.assertTrue(f.readline().startswith(".TH VELD"), page_name)

    def test_lintian_finds_no_error(self):
        found = subprocess.run(["lintian", "--allow-root", "--no-cfg", ARGS.deb], capture_output=True, text=True)
        errors = [line for line in found.stdout.splitlines() if line.startswith("E:")]
        self.assertEqual(errors, [], found.stdout)
        self.assertIn(found.returncode, (0, 1), found.stderr)


def apt_get(*args):
    return subprocess.run(["apt-get", "-y", "-q", "-o", "DPkg::Lock::Timeout=120", *args],
                          env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"), capture_output=True, text=True)


def installed_version():
    shown = subprocess.run(["dpkg-query", "-W", "-f=${Status} ${Version}", "veld"], capture_output=True, text=True)
    return shown.stdout.split()[-1] if shown.stdout.startswith("install ok installed") else None


class InstallTest(unittest.TestCase):
    def test_install_start_close_remove(self):
        deb = os.path.abspath(ARGS.deb)
        # The dependencies are on the machine already (scripts/setup.sh puts
        # them there), so installing fetches nothing: only veld is unpacked.
        planned = apt_get("install", "--no-install-recommends", "--simulate", deb)
        self.assertEqual(re.findall(r"^Inst (\S+)", planned.stdout, re.M), ["veld"], planned.stdout + planned.stderr)
        installed = apt_get("install", "--no-install-recommends", deb)
        self.addCleanup(apt_get, "purge", "veld")
        self.assertEqual(installed.returncode, 0, installed.stdout + installed.stderr)
        self.assertEqual(installed_version(), ARGS.version)
        self.assertTrue(os.access("/usr/bin/veld", os.X_OK))

        with XvfbSession() as x:
            env = x.env()
            veld = subprocess.Popen(["veld"], env=dict(env, PATH="/usr/bin:/bin"))
            try:
                found = subprocess.run([ARGS.probe, "find", "Veld", "20000"], env=env,
                                       capture_output=True, text=True)
                self.assertEqual(found.returncode, 0, "no window titled 'Veld' appeared")
                subprocess.run([ARGS.probe, "close", found.stdout.strip()], env=env, check=True)
                self.assertEqual(veld.wait(timeout=15), 0)
            finally:
                if veld.poll() is None:
                    veld.kill()
                    veld.wait()
            # Start-up made the data folder in the empty profile.
            self.assertTrue(os.path.isdir(os.path.join(env["XDG_DATA_HOME"], "veldhome")))

        removed = apt_get("purge", "veld")
        self.assertEqual(removed.returncode, 0, removed.stdout + removed.stderr)
        self.assertIsNone(installed_version())
        for path in expected_files():
            self.assertFalse(os.path.exists("/" + path), path)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--deb", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("suite", choices=("contents", "install"))
    ARGS, rest = parser.parse_known_args()
    if not os.path.exists(ARGS.deb):
        sys.exit(f"{ARGS.deb} is missing: scripts/package_debian.sh makes it")
    if ARGS.suite == "install":
        if os.geteuid() != 0:
            print("skipped: installing the package needs root")
            sys.exit(SKIP)
        if installed_version() is not None:
            print("skipped: a veld package is installed on this machine already; it is left alone")
            sys.exit(SKIP)
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(ContentsTest if ARGS.suite == "contents" else InstallTest)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
