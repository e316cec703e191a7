#!/usr/bin/env python3
"""Draws the application icon, resources/icon.png: a 256 x 256 RGBA tile.

A dark rounded square with a blue glow, a bright play triangle and two signal
arcs. Shapes are described by signed distances and every pixel averages a 4 x 4
grid of samples, so edges come out smooth. Standard library only; the PNG is
written with zlib and struct, and the output is the same on every run.

    python3 resources/make_icon.py [output.png]
"""

import math
import struct
import sys
import zlib
from pathlib import Path

SIZE = 256
SAMPLES = 4  # per axis, per pixel


def clamp(x, lo=0.0, hi=1.0):
    return lo if x < lo else hi if x > hi else x


def mix(a, b, t):
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def hex_rgb(text):
    return tuple(int(text[i:i + 2], 16) / 255.0 for i in (1, 3, 5))


# --- signed distances (negative inside) -------------------------------------

def rounded_box(px, py, cx, cy, half, radius):
    qx = abs(px - cx) - half + radius
    qy = abs(py - cy) - half + radius
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - radius


def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy))
    return math.hypot(px - ax - t * dx, py - ay - t * dy)


def polygon(px, py, points):
    distance = min(segment_distance(px, py, *points[i], *points[(i + 1) % len(points)])
                   for i in range(len(points)))
    inside = False
    j = len(points) - 1
    for i, (xi, yi) in enumerate(points):
        xj, yj = points[j]
        if (yi > py) != (yj > py) and px < (xj - xi) * (py - yi) / (yj - yi) + xi:
            inside = not inside
        j = i
    return -distance if inside else distance


def arc(px, py, cx, cy, radius, half_angle, width):
    """A stroke of the circle around (cx, cy), opening to the right, round caps."""
    dx, dy = px - cx, py - cy
    angle = math.atan2(dy, dx)
    if abs(angle) <= half_angle:
        return abs(math.hypot(dx, dy) - radius) - width / 2
    ex = cx + radius * math.cos(half_angle)
    ey = cy + radius * math.sin(half_angle) * (1 if dy > 0 else -1)
    return math.hypot(px - ex, py - ey) - width / 2


# --- the picture ---------------------------------------------------------------

TILE_HALF = 116.0
TILE_RADIUS = 54.0
TILE_TOP = hex_rgb("#1f2b46")
TILE_BOTTOM = hex_rgb("#090c14")
GLOW = hex_rgb("#2f6fe0")
PLAY_TOP = hex_rgb("#8fd3ff")
PLAY_BOTTOM = hex_rgb("#3b7cf6")
WAVE = hex_rgb("#5aa9fa")

# The play triangle, inset by its corner radius so that rounding keeps its size.
PLAY_RADIUS = 11.0
PLAY = [(60.0, 80.0), (60.0, 176.0), (140.0, 128.0)]
WAVE_CENTRE = (112.0, 128.0)
WAVES = [(60.0, 0.85), (84.0, 0.55)]  # radius, opacity
WAVE_HALF_ANGLE = math.radians(40)
WAVE_WIDTH = 11.0


def inset(points, amount):
    """The triangle moved inwards by `amount` on every side (scaled about its incentre)."""
    a, b, c = points
    la = math.dist(b, c)
    lb = math.dist(a, c)
    lc = math.dist(a, b)
    perimeter = la + lb + lc
    ix = (la * a[0] + lb * b[0] + lc * c[0]) / perimeter
    iy = (la * a[1] + lb * b[1] + lc * c[1]) / perimeter
    area = abs((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])) / 2
    inradius = 2 * area / perimeter
    k = (inradius - amount) / inradius
    return [(ix + (x - ix) * k, iy + (y - iy) * k) for x, y in points]


PLAY_CORE = inset(PLAY, PLAY_RADIUS)


def over(base, colour, alpha):
    return mix(base, colour, clamp(alpha))


def shade(x, y):
    """Colour and tile coverage of one sample point."""
    tile = rounded_box(x, y, 128.0, 128.0, TILE_HALF, TILE_RADIUS)
    if tile > 1.0:
        return (0.0, 0.0, 0.0), 0.0

    # Background: light from the top left, fading to near black.
    t = clamp(((x - 12) * 0.35 + (y - 12)) / (232 * 1.35))
    colour = mix(TILE_TOP, TILE_BOTTOM, t)
    glow = math.hypot(x - 112.0, y - 130.0)
    colour = over(colour, GLOW, 0.42 * math.exp(-(glow / 78.0) ** 2))

    # A thin lighter rim along the top edge of the tile.
    rim = clamp(1.0 - abs(tile + 1.5) / 1.5) * clamp((140.0 - y) / 120.0)
    colour = over(colour, (1.0, 1.0, 1.0), 0.10 * rim)

    # Signal arcs.
    for radius, opacity in WAVES:
        d = arc(x, y, *WAVE_CENTRE, radius, WAVE_HALF_ANGLE, WAVE_WIDTH)
        if d < 0:
            colour = over(colour, WAVE, opacity)

    # Soft shadow, then the triangle with a vertical gradient.
    play = polygon(x, y, PLAY_CORE) - PLAY_RADIUS
    shadow = polygon(x, y - 5.0, PLAY_CORE) - PLAY_RADIUS
    colour = over(colour, (0.0, 0.0, 0.02), 0.45 * clamp(1.0 - shadow / 9.0) * (shadow > -40))
    if play < 0:
        g = clamp((y - 80.0) / 96.0)
        fill = mix(PLAY_TOP, PLAY_BOTTOM, g)
        # Brighter towards the top left edge, like light on a glossy button.
        fill = over(fill, (1.0, 1.0, 1.0), 0.18 * clamp(1.0 + play / 6.0) * (1.0 - g))
        colour = fill
    return colour, 1.0 if tile <= 0 else 0.0


def render(size=SIZE, samples=SAMPLES):
    """Rows of RGBA pixels of the picture drawn at `size` pixels square."""
    rows = []
    step = 1.0 / samples
    scale = SIZE / size
    for py in range(size):
        row = bytearray()
        for px in range(size):
            r = g = b = a = 0.0
            for sy in range(samples):
                for sx in range(samples):
                    (cr, cg, cb), ca = shade((px + (sx + 0.5) * step) * scale, (py + (sy + 0.5) * step) * scale)
                    r += cr * ca
                    g += cg * ca
                    b += cb * ca
                    a += ca
            n = samples * samples
            if a > 0:
                r, g, b = r / a, g / a, b / a  # straight alpha
            row += bytes((round(clamp(r) * 255), round(clamp(g) * 255), round(clamp(b) * 255),
                          round(a / n * 255)))
        rows.append(bytes(row))
    return rows


def png(rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", len(rows), len(rows), 8, 6, 0, 0, 0)  # 8-bit RGBA, square
    raw = b"".join(b"\x00" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) +
            chunk(b"IEND", b""))


def main():
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).with_name("icon.png")
    out.write_bytes(png(render()))


if __name__ == "__main__":
    main()
