#!/usr/bin/env python3
"""Draws the demo's extras pages (the "view" definition in demo/scripts/view.txt) and
writes them as PNG files into demo/pictures/:

  X_PAGE_N / X_PAGE_H   800 x 600  the gallery page, normal and highlighted look
  X_SCENE_N / X_SCENE_H 800 x 600  the scene list
  X_MUSIC_N / X_MUSIC_H 800 x 600  the music room
  X_PLATE               320 x 120  the plate over a locked item: picture left, mask right
  X_DIGITS              32 x 240   the percentage digits 0-9 in rows, masks on the right

The rectangles here must match view.txt. Only the standard library is used.
Run from anywhere:  python3 demo/tools/make_extras_pictures.py
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_pictures import OUT, write_png  # noqa: E402

MENUS = [(20, 20, 180, 60), (200, 20, 360, 60), (380, 20, 540, 60)]
ITEMS = [(60, 120), (320, 120), (580, 120), (60, 300), (320, 300), (580, 300)]
THUMB = (160, 120)
EXIT, PREV, NEXT = (40, 520, 180, 570), (440, 520, 580, 570), (620, 520, 760, 570)
CAPTION = (160, 460, 640, 500)


def page(items, bright, hue, caption=False):
    rects = []  # (x0, y0, x1, y1, colour)
    for k, r in enumerate(MENUS):
        c = (90 + 40 * k, 120, 200 - 40 * k)
        rects.append((*r, tuple(min(255, v + 80) for v in c) if bright else c))
    for x, y in ITEMS[:items]:
        c = hue
        rects.append((x - 4, y - 4, x + THUMB[0] + 4, y + THUMB[1] + 4, (240, 230, 180) if bright else (70, 70, 90)))
        rects.append((x, y, x + THUMB[0], y + THUMB[1], tuple(min(255, v + 60) for v in c) if bright else c))
    for r, c in ((EXIT, (180, 60, 60)), (PREV, (60, 140, 90)), (NEXT, (60, 140, 90))):
        rects.append((*r, tuple(min(255, v + 70) for v in c) if bright else c))
    if caption:
        rects.append((*CAPTION, (30, 30, 50)))

    def pixel(x, y):
        for x0, y0, x1, y1, c in reversed(rects):
            if x0 <= x < x1 and y0 <= y < y1:
                return bytes(c)
        return bytes((20, 24 + y // 20, 48 + y // 12))

    return pixel


SEGMENTS = {  # seven segments a-g for each digit
    0: "abcdef", 1: "bc", 2: "abged", 3: "abgcd", 4: "fgbc",
    5: "afgcd", 6: "afgedc", 7: "abc", 8: "abcdefg", 9: "abcdfg",
}


def on_segment(d, x, y):
    """Whether (x, y) of a 16 x 24 cell lies on a lit segment of digit d."""
    s = SEGMENTS[d]
    h = (("a", 2), ("g", 11), ("d", 20))
    for name, top in h:
        if name in s and 3 <= x < 13 and top <= y < top + 2:
            return True
    v = (("f", 2, 2, 12), ("b", 12, 2, 12), ("e", 2, 11, 21), ("c", 12, 11, 21))
    for name, left, top, bottom in v:
        if name in s and left <= x < left + 2 and top <= y < bottom:
            return True
    return False


def digits(x, y):
    d, cy = y // 24, y % 24
    if x < 16:
        return bytes((255, 230, 120))
    return bytes((255, 255, 255)) if on_segment(d, x - 16, cy) else bytes((0, 0, 0))


def plate(x, y):
    if x < 160:
        lock = 60 <= x < 100 and 40 <= y < 80
        return bytes((200, 200, 210)) if lock else bytes((40, 40, 50))
    return bytes((230, 230, 230))


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, items, hue, cap in (("X_PAGE", 3, (60, 90, 150), False), ("X_SCENE", 3, (140, 80, 60), True),
                                  ("X_MUSIC", 2, (60, 130, 110), False)):
        write_png(os.path.join(OUT, name + "_N.png"), 800, 600, page(items, False, hue, cap))
        write_png(os.path.join(OUT, name + "_H.png"), 800, 600, page(items, True, hue, cap))
    write_png(os.path.join(OUT, "X_PLATE.png"), 320, 120, plate)
    write_png(os.path.join(OUT, "X_DIGITS.png"), 32, 240, digits)


if __name__ == "__main__":
    main()
