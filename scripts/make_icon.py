#!/usr/bin/env python3
"""Draws the engine's icon, a night scene behind a message window, as PNG files.

Usage: scripts/make_icon.py [--demo] OUT_DIR SIZE...
Writes OUT_DIR/SIZExSIZE.png for each size. With --demo it draws the demo game's icon
instead: the same scene at sunset, so the game's menu entry differs from the engine's. Plain Python (zlib), so the build needs
no imaging library; the picture is computed per pixel, with 4 x 4 supersampling for
smooth edges, and is the same on every machine.
"""

import os
import struct
import sys
import zlib

# The demo game's icon: a sunset sky and a setting sun instead of the night and moon.
DEMO = False


def rounded_box(x, y, x0, y0, x1, y1, r):
    """Whether (x, y) lies inside the box with corners rounded by r."""
    if x < x0 or x > x1 or y < y0 or y > y1:
        return False
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def colour_at(u, v):
    """RGBA (0..1 floats) of the icon at (u, v) in the unit square."""
    if not rounded_box(u, v, 0.04, 0.04, 0.96, 0.96, 0.18):
        return (0.0, 0.0, 0.0, 0.0)
    # Night sky: deep indigo at the top to violet at the bottom.
    t = (v - 0.04) / 0.92
    if DEMO:
        sky = (0.95 - 0.05 * t, 0.45 + 0.15 * t, 0.30 + 0.05 * t)
        # The setting sun, behind the window's top edge.
        behind = rounded_box(u, v, 0.12, 0.56, 0.88, 0.88, 0.06)
        if (u - 0.32) ** 2 + (v - 0.46) ** 2 <= 0.20 ** 2 and not behind:
            return (1.0, 0.85, 0.35, 1.0)
    else:
        sky = (0.10 + 0.30 * t, 0.10 + 0.08 * t, 0.35 + 0.25 * t)
        # A full moon.
        if (u - 0.68) ** 2 + (v - 0.30) ** 2 <= 0.14 ** 2:
            return (1.0, 0.93, 0.70, 1.0)
    # The message window, white and slightly translucent, with a dark frame.
    if rounded_box(u, v, 0.12, 0.56, 0.88, 0.88, 0.06):
        if not rounded_box(u, v, 0.145, 0.585, 0.855, 0.855, 0.045):
            return (0.16, 0.12, 0.32, 1.0)
        # Three lines of "text".
        for row, length in ((0.65, 0.62), (0.72, 0.50), (0.79, 0.34)):
            if abs(v - row) < 0.018 and 0.20 <= u <= 0.20 + length:
                return (0.30, 0.25, 0.50, 1.0)
        # The click-wait mark: a small triangle at the end of the last line.
        if 0.76 <= u <= 0.82 and 0.77 <= v and v - 0.77 <= (0.82 - u) * 0.7:
            return (0.85, 0.35, 0.50, 1.0)
        a = 0.92
        return tuple(a * 1.0 + (1 - a) * c for c in sky) + (1.0,)
    return sky + (1.0,)


def render(size):
    rows = []
    samples = 4
    for y in range(size):
        row = bytearray([0])  # filter type 0
        for x in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(samples):
                for sx in range(samples):
                    u = (x + (sx + 0.5) / samples) / size
                    v = (y + (sy + 0.5) / samples) / size
                    r, g, b, a = colour_at(u, v)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            n = samples * samples
            alpha = acc[3] / n
            if alpha > 0:
                pixel = [acc[i] / acc[3] for i in range(3)] + [alpha]
            else:
                pixel = [0, 0, 0, 0]
            row.extend(max(0, min(255, round(c * 255))) for c in pixel)
        rows.append(bytes(row))
    return b"".join(rows)


def png(size, data):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(data, 9)) + chunk(b"IEND", b"")


def main():
    global DEMO
    args = sys.argv[1:]
    if args and args[0] == "--demo":
        DEMO = True
        args = args[1:]
    if len(args) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    out = args[0]
    os.makedirs(out, exist_ok=True)
    for size in map(int, args[1:]):
        with open(os.path.join(out, f"{size}x{size}.png"), "wb") as f:
            f.write(png(size, render(size)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
