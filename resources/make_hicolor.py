#!/usr/bin/env python3
"""Writes the icons installed into the hicolor theme: resources/hicolor/N.png
for N = 16, 24, 32, 48, 64, 128 and 512 pixels square. Each is drawn afresh
from the same shapes at its own size (as veld.ico's images are), so small
ones stay sharp; the 256 one installed is resources/icon.png itself. Standard
library only.

    python3 resources/make_hicolor.py [output folder]
"""

import sys
from pathlib import Path

import make_ico

SIZES = (16, 24, 32, 48, 64, 128, 512)


def main():
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).with_name("hicolor")
    out.mkdir(exist_ok=True)
    for size in SIZES:
        (out / f"{size}.png").write_bytes(make_ico.png_of(size))


if __name__ == "__main__":
    main()
