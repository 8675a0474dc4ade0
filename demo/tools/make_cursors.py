#!/usr/bin/env python3
"""Writes the demo's twelve animated pointer shapes, icon/MSCUR01.ani ... MSCUR12.ani,
as RIFF ACON files with 32-bit cursor frames (colour with alpha, and the AND mask):

  python3 demo/tools/make_cursors.py OUT_FOLDER [SIZE]

Each cursor is a ring that pulses over six frames; cursor k has its own colour, and
the hot spot is the ring's centre. SIZE (default 32) is the side of a frame. The game
reads these files from its folder, not from an archive, so `make demo` runs this
after building the game. Only the standard library is used.
"""

import math
import os
import struct
import sys

FRAMES = 6
JIFFIES = 8  # sixtieths of a second a frame

COLOURS = [
    (255, 220, 80), (120, 220, 255), (255, 120, 160), (140, 255, 140),
    (255, 160, 60), (200, 150, 255), (255, 255, 255), (80, 200, 200),
    (255, 90, 90), (160, 200, 90), (240, 200, 160), (150, 170, 255),
]


def frame(size, colour, phase):
    """One cursor file (ICO header with type 2) holding a 32-bit bitmap."""
    cx = cy = (size - 1) / 2
    radius = size * (0.25 + 0.15 * math.sin(phase * 2 * math.pi / FRAMES))
    rows = []
    mask_rows = []
    for y in range(size - 1, -1, -1):  # bottom row first
        row = bytearray()
        bits = 0
        mask = bytearray()
        for x in range(size):
            d = math.hypot(x - cx, y - cy)
            a = max(0.0, 1.0 - abs(d - radius) / 2.0)
            if d < 2.0:
                a = 1.0
            alpha = int(a * 255)
            r, g, b = colour
            row += bytes((b, g, r, alpha))
            bits = (bits << 1) | (0 if alpha else 1)
            if x % 8 == 7:
                mask.append(bits)
                bits = 0
        while len(mask) % 4:
            mask.append(0)
        rows.append(bytes(row))
        mask_rows.append(bytes(mask))
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    dib = header + b"".join(rows) + b"".join(mask_rows)
    hot = size // 2
    entry = struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, hot, hot, len(dib), 6 + 16)
    return struct.pack("<HHH", 0, 2, 1) + entry + dib


def chunk(tag, body):
    pad = b"\0" if len(body) % 2 else b""
    return tag + struct.pack("<I", len(body)) + body + pad


def ani(size, colour):
    anih = struct.pack("<9I", 36, FRAMES, FRAMES, size, size, 32, 1, JIFFIES, 1)
    frames = b"fram" + b"".join(chunk(b"icon", frame(size, colour, i)) for i in range(FRAMES))
    body = b"ACON" + chunk(b"anih", anih) + chunk(b"LIST", frames)
    return b"RIFF" + struct.pack("<I", len(body)) + body


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    out = sys.argv[1]
    size = int(sys.argv[2]) if len(sys.argv) == 3 else 32
    if size < 8 or size > 64 or size % 8:
        print("make_cursors: SIZE must be 8 to 64, a multiple of 8", file=sys.stderr)
        return 2
    os.makedirs(out, exist_ok=True)
    for k, colour in enumerate(COLOURS, start=1):
        with open(os.path.join(out, "MSCUR%02d.ani" % k), "wb") as f:
            f.write(ani(size, colour))
    return 0


if __name__ == "__main__":
    sys.exit(main())
