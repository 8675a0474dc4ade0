#!/usr/bin/env python3
"""Draws the demo's flowchart pictures and writes them as PNG files into demo/pictures/:

  tree1a, tree1b  276 x 72  the first row of a column (title plate), normal and pointed at
  tree2a, tree2b  276 x 72  the other rows, normal and pointed at
  treelv0         200 x 80  the level picture shown at the top left (V022 = 0)

Each holds the picture in its upper half and its opacity mask in the lower half. Rows
are 41 pixels apart; the plates are 36 rows high, so a little of the scene shows between.
Only the standard library is used. Run from anywhere:  python3 demo/tools/make_flowchart_pictures.py
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from make_pictures import OUT, corner_distance, write_png  # noqa: E402


def plate(width, half, top, bottom, frame, radius):
    def pixel(x, y):
        inner_y = y if y < half else y - half
        d = corner_distance(x, inner_y, width, half - 2, radius)
        if d < 0 or inner_y >= half - 2:
            return (0, 0, 0)
        if y >= half:
            level = 255 if d >= 2 else 200
            return (level, level, level)
        if d < 2:
            return frame
        t = inner_y / (half - 1)
        return tuple(int(a + (b - a) * t) for a, b in zip(top, bottom))

    return pixel


def main():
    os.makedirs(OUT, exist_ok=True)
    looks = {
        "tree1a": ((70, 40, 20), (30, 15, 5), (230, 200, 140), 14),
        "tree1b": ((150, 90, 40), (90, 50, 20), (255, 235, 160), 14),
        "tree2a": ((20, 30, 70), (10, 15, 40), (170, 180, 210), 8),
        "tree2b": ((40, 90, 170), (90, 150, 230), (255, 230, 120), 8),
    }
    for name, (top, bottom, frame, radius) in looks.items():
        write_png(os.path.join(OUT, name + ".png"), 276, 72, plate(276, 36, top, bottom, frame, radius))
    write_png(os.path.join(OUT, "treelv0.png"), 200, 80, plate(200, 40, (30, 60, 30), (10, 30, 10), (200, 240, 200), 16))


if __name__ == "__main__":
    main()
