#!/usr/bin/env python3
"""Draws the demo's recollection-screen pictures and writes them as PNG files into demo/pictures/:

  ss_kaiso    800 x 600  the screen: six category rows (x 20-197, y 20-200), the preview
                         frame (211, 21, 160 x 120), the scene list (25-522, 155-574), the
                         ten slot selectors (420, 20, 5 x 2 of 36 x 40), the slot name
                         (420, 100, 360 x 40), the slot panel (570, 160, 200 x 350) and the
                         exit, rename, clear and play buttons
  ss_kaiso2   800 x 600  the same screen lit: rows, selectors and buttons as they look
                         chosen or under the pointer
  ss_kaiso_p  40 x 184   the tab strip: four tabs of 46 rows, normal in columns 0-19,
                         chosen in columns 20-39

The category names are the demo's own rows (春・夏 and 秋); the pictures carry digits and
marks drawn from small bitmaps, so only the standard library is needed.
Run from anywhere:  python3 demo/tools/make_recollection_pictures.py
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from make_pictures import OUT, write_png  # noqa: E402

DIGITS = {
    "0": ["XXX", "X.X", "X.X", "X.X", "XXX"], "1": [".X.", "XX.", ".X.", ".X.", "XXX"],
    "2": ["XXX", "..X", "XXX", "X..", "XXX"], "3": ["XXX", "..X", "XXX", "..X", "XXX"],
    "4": ["X.X", "X.X", "XXX", "..X", "..X"], "5": ["XXX", "X..", "XXX", "..X", "XXX"],
    "6": ["XXX", "X..", "XXX", "X.X", "XXX"], "7": ["XXX", "..X", "..X", "..X", "..X"],
    "8": ["XXX", "X.X", "XXX", "X.X", "XXX"], "9": ["XXX", "X.X", "XXX", "..X", "XXX"],
}
MARKS = {
    "exit": ["X...X", ".X.X.", "..X..", ".X.X.", "X...X"],
    "play": ["X....", "XXX..", "XXXXX", "XXX..", "X...."],
    "clear": ["XXXXX", ".X.X.", ".X.X.", ".X.X.", ".XXX."],
    "rename": ["....X", "...X.", "..X..", ".X...", "X...."],
}
ROWS = [(20, 20 + 30 * r, 178, 30) for r in range(6)]
SELECTORS = [(420 + 36 * (s % 5), 20 + 40 * (s // 5), 36, 40) for s in range(10)]
BUTTONS = [((718, 0, 84, 32), "exit"), ((705, 517, 80, 80), "play"), ((558, 545, 128, 45), "clear"),
           ((609, 38, 125, 46), "rename")]
PANELS = [(211, 21, 160, 120), (20, 150, 506, 430), (420, 100, 360, 40), (570, 160, 200, 350)]
ROW_COUNT = 2  # the demo's categories; the places of the other four belong to the scene list


def inside(rect, x, y):
    rx, ry, rw, rh = rect
    return rx <= x < rx + rw and ry <= y < ry + rh


def border(rect, x, y):
    rx, ry, rw, rh = rect
    return inside(rect, x, y) and (x in (rx, rx + rw - 1) or y in (ry, ry + rh - 1))


def glyph_at(rows, left, top, scale, x, y):
    gx, gy = (x - left) // scale, (y - top) // scale
    if x < left or y < top or gy >= len(rows) or gx >= len(rows[0]):
        return False
    return rows[gy][gx] == "X"


def text_at(text, left, top, scale, x, y):
    for i, ch in enumerate(text):
        if glyph_at(DIGITS[ch], left + i * 4 * scale, top, scale, x, y):
            return True
    return False


def screen(lit):
    def pixel(x, y):
        # A night-blue ground with a faint vertical shade.
        r, g, b = 18, 24, 48 + y // 20
        for n, rect in enumerate(ROWS[:ROW_COUNT]):
            if inside(rect, x, y):
                if border(rect, x, y):
                    return (220, 200, 140) if lit else (110, 110, 150)
                if text_at(str(n + 1), rect[0] + 12, rect[1] + 8, 3, x, y):
                    return (255, 240, 200) if lit else (200, 200, 220)
                return (120, 90, 40) if lit else (40, 48, 90)
        for n, rect in enumerate(SELECTORS):
            if inside(rect, x, y):
                if border(rect, x, y):
                    return (120, 120, 170)
                label = str(n + 1)
                if text_at(label, rect[0] + 18 - 6 * len(label), rect[1] + 12, 3, x, y):
                    return (255, 255, 255)
                return (60, 140, 90) if lit else (36, 44, 80)
        for rect, mark in BUTTONS:
            if inside(rect, x, y):
                if border(rect, x, y):
                    return (200, 200, 230)
                size = min(rect[2], rect[3]) // 8
                left = rect[0] + rect[2] // 2 - 5 * size // 2
                top = rect[1] + rect[3] // 2 - 5 * size // 2
                if glyph_at(MARKS[mark], left, top, size, x, y):
                    return (255, 255, 255)
                return (150, 80, 60) if lit else (60, 50, 100)
        for rect in PANELS:
            if border(rect, x, y):
                return (90, 90, 130)
            if inside(rect, x, y):
                return (8, 10, 24)
        return (r, g, b)

    return pixel


def strip(x, y):
    chosen = x >= 20
    piece_y = y % 46
    if piece_y in (0, 45) or x % 20 in (0, 19):
        return (200, 200, 230)
    if text_at(str(y // 46 + 1), 4 + (20 if chosen else 0), 15, 3, x, piece_y):
        return (255, 255, 255)
    return (150, 80, 60) if chosen else (40, 48, 90)


def main():
    write_png(os.path.join(OUT, "ss_kaiso.png"), 800, 600, screen(False))
    write_png(os.path.join(OUT, "ss_kaiso2.png"), 800, 600, screen(True))
    write_png(os.path.join(OUT, "ss_kaiso_p.png"), 40, 184, strip)


if __name__ == "__main__":
    main()
