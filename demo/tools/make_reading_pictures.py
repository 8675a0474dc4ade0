#!/usr/bin/env python3
"""Draws the demo's reading-aid pictures and writes them as PNG files into demo/pictures/:

  sys_qbtn     272 x 96   the quick-button strip: for a button of height h, rows 0..h-1
                          normal, h..2h-1 under the pointer, 2h..3h-1 pressed, 3h..4h-1 mask
  sys_autobar  200 x 20   the automatic-advance speed bar: colour above, mask below
  sys_bl_bar   128 x 574  the log window's scroll bar: colour (columns 0-31), lit and
                          pressed arrows (32-63, 64-95), mask (96-127)
  sys_bl_cur   16 x 40    the scroll knob: picture above, mask below
  sys_blVR     24 x 36    the voice mark icon: picture above, mask below
  sys_blVR2    24 x 36    the same icon under the pointer
  sys_meter    240 x 1045 the status meter's eleven levels, 95 rows each:
                          picture in the left 120 columns, mask in the right 120
  A_CURSORS    800 x 600  the pointer scene: three pure-colour discs on dusk; shown as
                          the background and loaded as the click map's parts sheet,
                          whose colour-keyed areas switch to the animated pointers

Only the standard library is used. Run from anywhere:  python3 demo/tools/make_reading_pictures.py
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from make_pictures import OUT, corner_distance, write_png  # noqa: E402

# Buttons with a place: (strip column, width, height, glyph).
BUTTONS = [
    (120, 40, 16, "skip"), (72, 24, 24, "auto"), (0, 24, 24, "hide"), (160, 56, 16, "qsave"),
    (216, 56, 16, "qload"), (48, 24, 24, "log"), (96, 24, 24, "voice"), (24, 24, 24, "view"),
]
BANDS = [((30, 40, 90), (170, 180, 210)), ((60, 100, 190), (255, 230, 120)), ((150, 110, 40), (255, 255, 255))]

# 5 x 5 pictograms, one row a string.
MARKS = {
    "skip": ["X.X..", ".X.X.", "..X.X", ".X.X.", "X.X.."],
    "auto": ["X....", "XX...", "XXX..", "XX...", "X...."],
    "hide": ["XXXXX", "X...X", "X...X", "X...X", "XXXXX"],
    "qsave": ["..X..", "..X..", "X.X.X", ".XXX.", "..X.."],
    "qload": ["..X..", ".XXX.", "X.X.X", "..X..", "..X.."],
    "log": ["XXXXX", ".....", "XXXXX", ".....", "XXXXX"],
    "voice": ["..X..", ".XX..", "XXX..", ".XX..", "..X.."],
    "view": ["XXXXX", "X.X.X", "XXXXX", "X.X.X", "XXXXX"],
}


def strip_pixel(x, y):
    for column, w, h, mark in BUTTONS:
        if column <= x < column + w and y < 4 * h:
            band, row = divmod(y, h)
            lx = x - column
            d = corner_distance(lx, row, w, h, 5)
            if band == 3:
                return (255, 255, 255) if d >= 0 else (0, 0, 0)
            fill, ink = BANDS[band]
            if d < 1.5:
                return ink
            # The pictogram, scaled to the button's height, centred.
            cell = max(1, (h - 6) // 5)
            ox = (w - 5 * cell) // 2
            oy = (h - 5 * cell) // 2
            mx, my = (lx - ox) // cell, (row - oy) // cell
            if 0 <= mx < 5 and 0 <= my < 5 and lx >= ox and row >= oy and MARKS[mark][my][mx] == "X":
                return ink
            return fill
    return (0, 0, 0)


def autobar_pixel(x, y):
    if y < 10:
        t = x / 199
        return (int(60 + 180 * t), int(200 - 80 * t), 90)
    return (200, 200, 200) if 2 <= y - 10 <= 7 else (0, 0, 0)


def bar_pixel(x, y):
    part, lx = divmod(x, 32)
    in_up = y < 18
    in_down = y >= 554
    arrow = in_up or in_down
    if part == 3:  # mask
        return (220, 220, 220) if 4 <= lx <= 27 else (0, 0, 0)
    if part == 0:
        if arrow:
            return (90, 100, 140)
        return (50, 55, 80) if 12 <= lx <= 19 else (30, 32, 48)
    # Arrow states: only the arrow rows are used.
    if not arrow:
        return (0, 0, 0)
    base = (150, 170, 230) if part == 1 else (240, 220, 120)
    row = y if in_up else 573 - y
    tip = abs(lx - 16) <= row // 2
    return base if tip else (70, 80, 120)


def knob_pixel(x, y):
    if y < 20:
        return (200, 210, 240) if 1 <= y <= 18 else (120, 130, 170)
    return (255, 255, 255)


def voice_pixel(lit):
    def pixel(x, y):
        if y >= 18:
            d = ((x - 11.5) ** 2 + (y - 18 - 8.5) ** 2) ** 0.5
            return (255, 255, 255) if d <= 9 else (0, 0, 0)
        d = ((x - 11.5) ** 2 + (y - 8.5) ** 2) ** 0.5
        if d > 9:
            return (0, 0, 0)
        speaker = 7 <= x <= 12 and 5 <= y <= 12 and abs(y - 8.5) <= (x - 5) * 0.8
        if speaker or (x in (15, 16) and 5 <= y <= 12):
            return (40, 30, 20)
        return (255, 220, 90) if lit else (200, 200, 220)
    return pixel


def meter_pixel(x, y):
    level, row = divmod(y, 95)
    mask = x >= 120
    lx = x - 120 if mask else x
    d = corner_distance(lx, row, 120, 95, 10)
    if mask:
        return (200, 200, 200) if d >= 0 else (0, 0, 0)
    if d < 2:
        return (230, 230, 250)
    # Ten cells, `level` of them lit.
    cell = (lx - 10) // 10
    if 10 <= lx < 110 and 50 <= row < 80 and (lx - 10) % 10 < 8:
        return (255, 120, 140) if cell < level else (70, 50, 70)
    if 15 <= row < 40:
        return (40, 30, 60)
    return (20, 15, 35)


DISCS = [((200, 250), (255, 0, 0)), ((400, 220), (0, 255, 0)), ((600, 250), (0, 0, 255))]


def cursors_pixel(x, y):
    for (cx, cy), colour in DISCS:
        if (x - cx) ** 2 + (y - cy) ** 2 <= 70 ** 2:
            return colour
    t = y / 599
    return (int(40 + 60 * t), int(30 + 20 * t), int(80 - 30 * t))


def main():
    write_png(os.path.join(OUT, "sys_qbtn.png"), 272, 96, strip_pixel)
    write_png(os.path.join(OUT, "sys_autobar.png"), 200, 20, autobar_pixel)
    write_png(os.path.join(OUT, "sys_bl_bar.png"), 128, 574, bar_pixel)
    write_png(os.path.join(OUT, "sys_bl_cur.png"), 16, 40, knob_pixel)
    write_png(os.path.join(OUT, "sys_blVR.png"), 24, 36, voice_pixel(False))
    write_png(os.path.join(OUT, "sys_blVR2.png"), 24, 36, voice_pixel(True))
    write_png(os.path.join(OUT, "sys_meter.png"), 240, 1045, meter_pixel)
    write_png(os.path.join(OUT, "A_CURSORS.png"), 800, 600, cursors_pixel)


if __name__ == "__main__":
    main()
