#!/usr/bin/env python3
"""veld-tool.exe under wine prints exactly what the Linux veld-tool prints.

Each case runs both programs with the same arguments from the repository's
root and compares standard output byte for byte, and the exit codes. The
cases cover the project's own fixtures and real playlists and guides with
non-ASCII names, in their file names too (which reach the Windows program as
UTF-16), and a missing file.

    python3 tests/windows/tool_output_test.py LINUX_TOOL WINDOWS_TOOL
(run inside tests/windows/wine_session.py, which sets up wine)
"""
import os
import re
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
# Real-world playlists and guides, relative to ROOT.
REAL = os.path.join("tests", "fixtures", "real")


class ToolOutput(unittest.TestCase):
    linux_tool = None
    windows_tool = None

    @staticmethod
    def execute(command):
        # Output goes to files, not pipes: wine's own background processes
        # inherit the streams and would hold a pipe open long after the
        # program ended.
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            code = subprocess.run(command, cwd=ROOT, stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                  timeout=120).returncode
            out.seek(0)
            err.seek(0)
            return subprocess.CompletedProcess(command, code, out.read(), err.read())

    def run_both(self, *args):
        return self.execute([self.linux_tool, *args]), self.execute(["wine", self.windows_tool, *args])

    def check_same(self, *args):
        linux, windows = self.run_both(*args)
        self.assertEqual(linux.returncode, windows.returncode, args)
        # The time a parse took is the one figure that may differ.
        timing = re.compile(rb'_ms":\d+')
        self.assertEqual(timing.sub(b'_ms":0', linux.stdout), timing.sub(b'_ms":0', windows.stdout), args)
        return linux

    def test_playlists(self):
        cases = [os.path.join("tests", "fixtures", "catalog", name) for name in ("mixed.m3u", "latin1.m3u")]
        cases += [os.path.join(REAL, "m3u", name) for name in (
            "veld_韩国频道.m3u", "iptvorg_cn.m3u", "iptvorg-d5fa338_pt.m3u", "bjpm3u_wiki_mixed_empty_lines.m3u")]
        cases += [os.path.join(REAL, "hls", name) for name in sorted(os.listdir(os.path.join(ROOT, REAL, "hls")))[:3]]
        for path in cases:
            with self.subTest(path=path):
                result = self.check_same("playlist", path)
                self.assertEqual(result.returncode, 0, path)
                self.assertTrue(result.stdout, path)

    def test_guide(self):
        for path in (os.path.join("tests", "fixtures", "guide", "small.xml"), os.path.join(REAL, "xmltv", "veld_latin1.xml")):
            with self.subTest(path=path):
                result = self.check_same("guide", path)
                self.assertEqual(result.returncode, 0, path)

    def test_words_outside_files(self):
        # Arguments that are text, not paths: lower-casing, keys, hashes.
        self.check_same("key", "Canal Ação HD", "ΣΟΦΊΑ FHD", "İstanbul ➕ 4K")
        self.check_same("classify", "Filmes | Ação", "SÉRIES: Drama", "Notícias")
        self.check_same("hash", "abc", "ção")

    def test_missing_file(self):
        linux, windows = self.run_both("playlist", "nao-existe.m3u")
        self.assertNotEqual(windows.returncode, 0)
        self.assertEqual(linux.returncode, windows.returncode)
        self.assertEqual(windows.stdout, b"")
        # A missing file is told the same way on both systems.
        self.assertIn("arquivo ou pasta não encontrado".encode(), windows.stderr)
        self.assertEqual(linux.stderr, windows.stderr)


if __name__ == "__main__":
    ToolOutput.linux_tool = os.path.abspath(sys.argv[1])
    ToolOutput.windows_tool = os.path.abspath(sys.argv[2])
    unittest.main(argv=[sys.argv[0], "-v"])
