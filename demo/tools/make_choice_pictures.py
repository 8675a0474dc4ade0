#!/usr/bin/env python3
"""Draws the demo's choice buttons and writes them as PNG files into demo/pictures/:

  sys_sw       410 x 100  choice button of the window layout: picture above, mask below
  sys_sw2      410 x 100  the same button lit (under the pointer)
  sys_sw_m1    600 x 60   choice button of the full-screen text layout, picture above, mask below
  sys_sw_m1om  600 x 60   the same button lit

The rows of a choice list are 50 pixels apart, so the window-layout button's picture
is 50 rows high; the full-screen button spans one text row (TX2_PITCH_Y = 30).
Only the standard library is used. Run from anywhere:  python3 demo/tools/make_choice_pictures.py
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from make_pictures import OUT, corner_distance, write_png  # noqa: E402


def button(width, half, lit):
    """A rounded plate in the upper half, its opacity mask in the lower half."""
    top = (40, 90, 170) if lit else (20, 30, 70)
    bottom = (90, 150, 230) if lit else (10, 15, 40)
    frame = (255, 230, 120) if lit else (170, 180, 210)

    def pixel(x, y):
        if y < half:
            d = corner_distance(x, y, width, half - 2, 12)
            if d < 0 or y >= half - 2:
                return (0, 0, 0)
            if d < 2:
                return frame
            t = y / (half - 1)
            return tuple(int(a + (b - a) * t) for a, b in zip(top, bottom))
        d = corner_distance(x, y - half, width, half - 2, 12)
        if d < 0 or y - half >= half - 2:
            return (0, 0, 0)
        level = 255 if d >= 2 else 200
        if not lit and d >= 2:
            level = 210  # the plain button lets a little of the scene through
        return (level, level, level)

    return pixel


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, width, half, lit in (("sys_sw", 410, 50, False), ("sys_sw2", 410, 50, True),
                                   ("sys_sw_m1", 600, 30, False), ("sys_sw_m1om", 600, 30, True)):
        write_png(os.path.join(OUT, name + ".png"), width, 2 * half, button(width, half, lit))


if __name__ == "__main__":
    main()
