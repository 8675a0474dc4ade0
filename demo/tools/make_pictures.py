#!/usr/bin/env python3
"""Draws the demo's system pictures of the message window and writes them as PNG
files into demo/pictures/, where `vrltool build-game` packs them:

  sys_tw      800 x 456  the window: colour in the upper half, opacity mask below
  sys_tw1     800 x 228  where the player's window colour setting may recolour it
  sys_clickw  192 x 48   the click-wait mark: 8 frames of 24 x 24, colour over mask
  a_spring    800 x 600  a background for the story scene: evening sky, hills, petals

Only the standard library is used. Run from anywhere:  python3 demo/tools/make_pictures.py
The sizes must match TXW_SIZE_X/Y and CLICK_WAIT_SIZE_X/Y/PAT of demo/scripts/_config.txt.
"""

import os
import random
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(os.path.dirname(HERE), "pictures")

WIN_W, WIN_H = 800, 228
ICON, FRAMES = 24, 8


def write_png_rows(path, width, height, rows):
    """rows: `height` bytearrays of width * 3 RGB bytes; 8-bit RGB, no interlace."""
    raw = bytearray()
    for row in rows:
        raw.append(0)  # filter: none
        raw.extend(row)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def write_png(path, width, height, pixel):
    """pixel(x, y) -> (r, g, b)."""
    rows = []
    for y in range(height):
        row = bytearray()
        for x in range(width):
            row.extend(pixel(x, y))
        rows.append(row)
    write_png_rows(path, width, height, rows)


def canvas(width, height, colour=(0, 0, 0)):
    """Rows of one colour, for write_png_rows."""
    return [bytearray(bytes(colour) * width) for _ in range(height)]


def corner_distance(x, y, w, h, radius):
    """Distance inside a rounded rectangle's edge; negative outside its corners."""
    cx = min(max(x, radius), w - 1 - radius)
    cy = min(max(y, radius), h - 1 - radius)
    dx, dy = x - cx, y - cy
    inside_round = radius - (dx * dx + dy * dy) ** 0.5
    edge = min(x, y, w - 1 - x, h - 1 - y)
    return min(inside_round, edge) if (dx or dy) else edge


def window(x, y):
    if y < WIN_H:
        # Colour: deep blue, lighter towards the top, a pale frame line.
        d = corner_distance(x, y, WIN_W, WIN_H, 14)
        if 2 <= d < 4:
            return (200, 210, 255)
        shade = 40 + (WIN_H - y) * 30 // WIN_H
        return (shade // 3, shade // 2, shade + 40)
    d = corner_distance(x, y - WIN_H, WIN_W, WIN_H, 14)
    if d < 0:
        v = 0
    elif d < 2:
        v = 120
    elif d < 4:
        v = 230
    else:
        v = 160
    return (v, v, v)


def recolour(x, y):
    d = corner_distance(x, y, WIN_W, WIN_H, 14)
    v = 255 if d >= 4 else 0
    return (v, v, v)


def click_mark(x, y):
    frame, fx = divmod(x, ICON)
    fy = y % ICON
    # A small triangle pointing down that bobs by up to three pixels.
    bob = (0, 1, 2, 3, 3, 2, 1, 0)[frame]
    ty = fy - 6 - bob
    inside = 0 <= ty < 10 and abs(fx - 11.5) <= (10 - ty) * 0.8
    if y < ICON:
        return (255, 190, 220) if inside else (0, 0, 0)
    v = 255 if inside else 0
    return (v, v, v)


def petal_pixels():
    """A fixed scatter of small tilted petals (the same every run)."""
    rng = random.Random(7)
    pixels = set()
    for _ in range(140):
        cx, cy = rng.randrange(800), rng.randrange(410)
        for dy in range(-2, 3):
            for dx in range(-3, 4):
                u, v = dx + dy * 0.5, dy - dx * 0.3
                if u * u / 9.0 + v * v / 3.0 <= 1.0:
                    pixels.add((cx + dx, cy + dy))
    return pixels


PETALS = petal_pixels()


def spring(x, y):
    # Evening sky fading from blue to peach, two hills, and a scatter of petals.
    t = y / 600.0
    sky = (int(90 + 150 * t), int(120 + 70 * t), int(190 - 40 * t))
    hill1 = 430 + int(40 * ((x - 250) / 400.0) ** 2 * 3) if 0 <= x < 800 else 600
    hill2 = 470 + int(25 * ((x - 620) / 300.0) ** 2 * 3)
    if y > min(hill1, 600):
        sky = (70, 110 + (y - hill1) // 6, 80)
    if y > min(hill2, 600):
        sky = (55, 95 + (y - hill2) // 8, 70)
    if (x, y) in PETALS:
        return (255, 205, 225)
    return sky


def main():
    os.makedirs(OUT, exist_ok=True)
    write_png(os.path.join(OUT, "sys_tw.png"), WIN_W, 2 * WIN_H, window)
    write_png(os.path.join(OUT, "sys_tw1.png"), WIN_W, WIN_H, recolour)
    write_png(os.path.join(OUT, "sys_clickw.png"), ICON * FRAMES, 2 * ICON, click_mark)
    write_png(os.path.join(OUT, "a_spring.png"), 800, 600, spring)


if __name__ == "__main__":
    main()
