#!/usr/bin/env python3
"""The resources compiled into veld.exe: one icon group of seven images (16 to
256 pixels, the 256 one being resources/icon.png itself), the version strings
and the manifest. Reads the executable's resource tree directly.

    python3 tests/windows/resources_test.py build/win64/src/veld.exe
"""
import os
import struct
import sys
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24


def resources(image):
    """{type: {name: bytes}} of a PE32+ file's resource section (first language of each)."""
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    if image[pe:pe + 4] != b"PE\0\0":
        raise ValueError("not a PE file")
    sections = struct.unpack_from("<H", image, pe + 6)[0]
    optional_size = struct.unpack_from("<H", image, pe + 20)[0]
    optional = pe + 24
    if struct.unpack_from("<H", image, optional)[0] != 0x20B:
        raise ValueError("not a 64-bit image")
    rsrc_rva = struct.unpack_from("<I", image, optional + 112 + 2 * 8)[0]  # data directory 2
    table = optional + optional_size
    rsrc_raw = None
    for i in range(sections):
        _, vsize, va, rawsize, raw = struct.unpack_from("<8sIIII", image, table + 40 * i)
        if va <= rsrc_rva < va + max(vsize, rawsize):
            rsrc_raw, rsrc_va = raw + (rsrc_rva - va), va
            section_raw = raw
    if rsrc_raw is None:
        return {}

    def entries(offset):
        named, ids = struct.unpack_from("<HH", image, rsrc_raw + offset + 12)
        for k in range(named + ids):
            name, target = struct.unpack_from("<II", image, rsrc_raw + offset + 16 + 8 * k)
            yield name, target

    tree = {}
    for kind, type_dir in entries(0):
        for name, name_dir in entries(type_dir & 0x7FFFFFFF):
            _, leaf = next(entries(name_dir & 0x7FFFFFFF))
            rva, size = struct.unpack_from("<II", image, rsrc_raw + leaf)
            start = section_raw + (rva - rsrc_va)
            tree.setdefault(kind, {})[name] = image[start:start + size]
    return tree


def version_strings(blob):
    """The StringFileInfo values of a VS_VERSIONINFO block."""
    text = blob.decode("utf-16-le", errors="replace")
    values = {}
    for key in ("FileDescription", "ProductName", "FileVersion", "ProductVersion"):
        at = text.find(key + "\0")
        if at < 0:
            continue
        rest = text[at + len(key) + 1:].lstrip("\0")
        values[key] = rest.split("\0", 1)[0]
    return values


class Resources(unittest.TestCase):
    exe = None

    @classmethod
    def setUpClass(cls):
        with open(cls.exe, "rb") as f:
            cls.tree = resources(f.read())

    def test_icon_group_of_seven_sizes(self):
        self.assertEqual(len(self.tree.get(RT_GROUP_ICON, {})), 1)
        group = next(iter(self.tree[RT_GROUP_ICON].values()))
        _, kind, count = struct.unpack_from("<HHH", group, 0)
        self.assertEqual((kind, count), (1, 7))
        sizes = {}
        for k in range(count):
            width, height, _, _, _, bits, size, icon_id = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * k)
            sizes[width or 256] = icon_id
            self.assertEqual(width, height)
            self.assertEqual(bits, 32)
            self.assertEqual(len(self.tree[RT_ICON][icon_id]), size)
        self.assertEqual(sorted(sizes), [16, 24, 32, 48, 64, 128, 256])
        with open(os.path.join(ROOT, "resources", "icon.png"), "rb") as f:
            self.assertEqual(self.tree[RT_ICON][sizes[256]], f.read(), "the 256 image is the window icon's PNG")
        for size, icon_id in sizes.items():
            image = self.tree[RT_ICON][icon_id]
            self.assertEqual(image[:8], b"\x89PNG\r\n\x1a\n")
            self.assertEqual(struct.unpack_from(">II", image, 16), (size, size))

    def test_version_strings(self):
        self.assertEqual(len(self.tree.get(RT_VERSION, {})), 1)
        values = version_strings(next(iter(self.tree[RT_VERSION].values())))
        self.assertEqual(values, {"FileDescription": "Veld - Player IPTV Nativo", "ProductName": "Veld",
                                  "FileVersion": "0.1.0", "ProductVersion": "0.1.0"})
        fixed = next(iter(self.tree[RT_VERSION].values()))
        at = fixed.find(struct.pack("<I", 0xFEEF04BD))
        self.assertGreater(at, 0)
        file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<IIII", fixed, at + 8)
        self.assertEqual((file_ms, file_ls, product_ms, product_ls), (0x00000001, 0, 0x00000001, 0))

    def test_manifest(self):
        manifest = next(iter(self.tree.get(RT_MANIFEST, {}).values()), b"")
        self.assertIn(b"PerMonitorV2", manifest)
        self.assertIn(b'level="asInvoker"', manifest)


if __name__ == "__main__":
    Resources.exe = sys.argv[1]
    unittest.main(argv=[sys.argv[0], "-v"])
