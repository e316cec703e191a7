#!/usr/bin/env python3
"""Writes resources/veld.ico, the Windows icon: one icon group of seven images,
16, 24, 32, 48, 64, 128 and 256 pixels square, each stored as PNG. The 256
one is resources/icon.png byte for byte; the smaller ones are drawn afresh from
the same shapes at their own size (make_icon.py), so they stay sharp instead of
being shrunk from the large picture. Standard library only.

    python3 resources/make_ico.py [output.ico]
"""

import struct
import sys
from pathlib import Path

import make_icon

SIZES = (16, 24, 32, 48, 64, 128)


def png_of(size):
    # Small images get more samples per pixel: each covers more of the drawing.
    samples = max(make_icon.SAMPLES, round(64 / size) * 2)
    return make_icon.png(make_icon.render(size, samples))


def ico(images):
    """An ICO file of (size, PNG bytes) pairs, in the order given."""
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    entries = b""
    data = b""
    for size, payload in images:
        dimension = 0 if size >= 256 else size  # 0 stands for 256
        entries += struct.pack("<BBBBHHII", dimension, dimension, 0, 0, 1, 32, len(payload), offset + len(data))
        data += payload
    return header + entries + data


def main():
    here = Path(__file__).parent
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else here / "veld.ico"
    images = [(size, png_of(size)) for size in SIZES]
    images.append((256, (here / "icon.png").read_bytes()))
    out.write_bytes(ico(images))


if __name__ == "__main__":
    main()
