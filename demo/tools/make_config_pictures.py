#!/usr/bin/env python3
"""Draws the demo's config screen and writes it as PNG files:

  demo/pictures/
    CFG_N      800 x 600  the screen as normal: eight option boxes in four rows, four
                          volume bars, four buttons
    CFG_H      800 x 600  the same layout highlighted (what an option in force and a
                          button under the pointer show)
    CFG_KNOB   32 x 24    the volume knob (left half) and its mask (right half)

The layout matches the CFG_ keys of demo/scripts/_config.txt (and the worked layout of
docs/settings.md). Each option carries a small sign instead of a caption: a framed and a
full window; one and three arrows; a line of dots and a full line; a stop bar and a
double arrow. Only the standard library is used; the files come out the same on every run.
Run from anywhere:  python3 demo/tools/make_config_pictures.py
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from make_pictures import write_png_rows as write_png, canvas  # noqa: E402
PICTURES = os.path.join(os.path.dirname(HERE), "pictures")

OPTIONS = [  # (x0, y0, x1, y1, sign)
    (200, 110, 330, 146, "window"), (350, 110, 480, 146, "full"),
    (200, 160, 330, 196, "one"), (350, 160, 480, 196, "three"),
    (200, 210, 330, 246, "dots"), (350, 210, 480, 246, "line"),
    (200, 260, 330, 296, "stop"), (350, 260, 480, 296, "skip"),
]
BARS = [(200, 330), (200, 370), (200, 410), (200, 450)]
BAR_W, BAR_H = 300, 24
BUTTONS = [(530, 366, 630, 398, "voice"), (530, 446, 630, 478, "reset"),
           (440, 520, 560, 560, "detail"), (580, 520, 700, 560, "close")]


def fill(rows, x0, y0, x1, y1, c):
    for y in range(max(y0, 0), min(y1, len(rows))):
        for x in range(max(x0, 0), min(x1, len(rows[0]) // 3)):
            rows[y][3 * x:3 * x + 3] = bytes(c)


def frame(rows, x0, y0, x1, y1, c):
    fill(rows, x0, y0, x1, y0 + 2, c)
    fill(rows, x0, y1 - 2, x1, y1, c)
    fill(rows, x0, y0, x0 + 2, y1, c)
    fill(rows, x1 - 2, y0, x1, y1, c)


def sign(rows, x0, y0, x1, y1, kind, c):
    cx, cy = (x0 + x1) // 2, (y0 + y1) // 2
    if kind == "window":
        frame(rows, cx - 16, cy - 10, cx + 16, cy + 10, c)
        fill(rows, cx - 16, cy - 10, cx + 16, cy - 6, c)
    elif kind == "full":
        fill(rows, cx - 24, cy - 12, cx + 24, cy + 12, c)
    elif kind in ("one", "three"):
        for i in range(1 if kind == "one" else 3):
            ax = cx - 20 + i * 14 if kind == "three" else cx - 6
            for k in range(10):
                fill(rows, ax + k, cy - 10 + k, ax + k + 2, cy + 10 - k, c)
    elif kind == "dots":
        for i in range(5):
            fill(rows, cx - 26 + i * 12, cy - 2, cx - 22 + i * 12, cy + 2, c)
    elif kind == "line":
        fill(rows, cx - 28, cy - 2, cx + 28, cy + 2, c)
    elif kind == "stop":
        fill(rows, cx - 4, cy - 12, cx + 4, cy + 12, c)
    elif kind == "skip":
        for ax in (cx - 14, cx):
            for k in range(10):
                fill(rows, ax + k, cy - 10 + k, ax + k + 2, cy + 10 - k, c)
    elif kind == "voice":
        fill(rows, cx - 12, cy - 5, cx - 4, cy + 5, c)
        for k in range(8):
            fill(rows, cx - 4 + k, cy - 5 - k, cx - 3 + k, cy + 5 + k, c)
    elif kind == "reset":
        frame(rows, cx - 10, cy - 10, cx + 10, cy + 10, c)
    elif kind == "detail":
        for i in range(3):
            fill(rows, cx - 16, cy - 9 + i * 8, cx + 16, cy - 6 + i * 8, c)
    elif kind == "close":
        for k in range(20):
            fill(rows, cx - 10 + k, cy - 10 + k, cx - 8 + k, cy - 8 + k, c)
            fill(rows, cx + 8 - k, cy - 10 + k, cx + 10 - k, cy - 8 + k, c)


def screen(lit):
    back, box, ink = (20, 28, 60), ((230, 200, 90) if lit else (60, 70, 110)), ((40, 30, 10) if lit else (200, 205, 225))
    rows = canvas(800, 600, back)
    fill(rows, 160, 80, 720, 500, (30, 40, 80))
    frame(rows, 160, 80, 720, 500, (120, 130, 170))
    for x0, y0, x1, y1, kind in OPTIONS + BUTTONS:
        fill(rows, x0, y0, x1, y1, box)
        frame(rows, x0, y0, x1, y1, (150, 160, 200))
        sign(rows, x0, y0, x1, y1, kind, ink)
    for i, (x, y) in enumerate(BARS):
        fill(rows, x, y + 9, x + BAR_W, y + 15, (90, 100, 140))
        # Wedges that grow to the right: quiet on the left, loud on the right.
        for k in range(0, BAR_W, 30):
            fill(rows, x + k, y + 20 - k * 6 // BAR_W, x + k + 2, y + 22, (140, 150, 190))
        fill(rows, 168, y + 4, 168 + 6 * (i + 1), y + 20, (200, 205, 225))  # 1-4 marks: which bar
    return rows


def knob():
    rows = canvas(32, 24, (0, 0, 0))
    fill(rows, 2, 0, 14, 24, (250, 250, 250))
    fill(rows, 4, 2, 12, 22, (230, 120, 60))
    fill(rows, 16 + 2, 0, 16 + 14, 24, (255, 255, 255))
    return rows


def main():
    write_png(os.path.join(PICTURES, "CFG_N.png"), 800, 600, screen(False))
    write_png(os.path.join(PICTURES, "CFG_H.png"), 800, 600, screen(True))
    write_png(os.path.join(PICTURES, "CFG_KNOB.png"), 32, 24, knob())


if __name__ == "__main__":
    main()
