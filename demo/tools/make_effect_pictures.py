#!/usr/bin/env python3
"""Draws the pictures of the demo's effects scene and writes them as PNG files:

  demo/pictures/
    A_TOWER     800 x 1200  a tall picture the "scroll " command travels over
    A_SEA0..2   800 x 600   three frames of a sea whose waves roll ("bg_anim")
    MANPU1      96 x 48     an emotion mark: a red "!" (left half) and its grey mask (right half)
    OSTAR       32 x 64     an object: a yellow star over its mask (top half, bottom half)
    SPARK_000..003  1600 x 600  overlay frames ("efxanim "): sparkles left, their mask right
  demo/animations/SPIN/
    f000..f011  200 x 150   frames of a short animation ("anim"); `vrltool build-game`
                            codes them as JPEG into "vn_anim.vrl". Its sound track
                            (sound.wav) is made by make_sounds.sh; "interval" holds 80 ms.

Everything is computed from fixed numbers, so the files come out the same on every run.
Only the standard library is used. Run from anywhere:  python3 demo/tools/make_effect_pictures.py
"""

import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from make_pictures import write_png_rows as write_png, canvas  # noqa: E402
DEMO = os.path.dirname(HERE)
PICTURES = os.path.join(DEMO, "pictures")
SPIN = os.path.join(DEMO, "animations", "SPIN")


def put(rows, x, y, c):
    if 0 <= y < len(rows) and 0 <= x < len(rows[0]) // 3:
        rows[y][3 * x:3 * x + 3] = bytes(c)


def disc(rows, cx, cy, r, c):
    for y in range(int(cy - r), int(cy + r) + 1):
        for x in range(int(cx - r), int(cx + r) + 1):
            if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                put(rows, x, y, c)


def tower():
    """Sky at the top, a tall stone tower with windows, grass at the foot."""
    w, h = 800, 1200
    rows = []
    for y in range(h):
        t = y / h
        sky = (int(90 + 100 * t), int(140 + 80 * t), int(230 - 40 * t))
        row = bytearray(bytes(sky) * w)
        if y > 1100:
            row = bytearray(bytes((60, 150 - (y - 1100) // 4, 60)) * w)
        rows.append(row)
    for y in range(150, 1110):
        for x in range(300, 500):
            shade = 150 + ((x // 40 + y // 20) % 2) * 20 - (x - 300) // 8
            put(rows, x, y, (shade, shade - 10, shade - 25))
    for k in range(9):
        y0 = 220 + k * 100
        for y in range(y0, y0 + 50):
            for x in range(380, 420):
                put(rows, x, y, (250, 220, 120) if k % 3 else (40, 40, 70))
    for y in range(60, 150):
        half = (y - 60) * 120 // 90
        for x in range(400 - half, 400 + half):
            put(rows, x, y, (170, 60, 50))
    write_png(os.path.join(PICTURES, "A_TOWER.png"), w, h, rows)


def sea(frame):
    w, h = 800, 600
    rows = []
    for y in range(h):
        if y < 300:
            rows.append(bytearray(bytes((250 - y // 4, 170 + y // 5, 120 + y // 3)) * w))
        else:
            rows.append(bytearray(bytes((20, 80 + (y - 300) // 6, 140 + (y - 300) // 5)) * w))
    disc(rows, 560, 250, 60, (255, 210, 120))
    phase = frame * 2 * math.pi / 3
    for band in range(8):
        base = 320 + band * 35
        for x in range(w):
            y = int(base + 6 * math.sin(x / 40 + phase + band))
            for dy in range(3):
                put(rows, x, y + dy, (200, 230, 250))
    write_png(os.path.join(PICTURES, "A_SEA%d.png" % frame), w, h, rows)


def manpu():
    w, h = 48, 48
    rows = canvas(2 * w, h)
    for y in range(h):
        for x in range(w):
            inside = (18 <= x < 30 and 4 <= y < 32) or ((x - 24) ** 2 + (y - 40) ** 2 <= 25)
            if inside:
                put(rows, x, y, (230, 30, 40))
                put(rows, w + x, y, (255, 255, 255))
            elif (x - 24) ** 2 // 4 + (y - 24) ** 2 // 9 < 120 and (18 <= x < 30 or y >= 34):
                put(rows, w + x, y, (0, 0, 0))
    write_png(os.path.join(PICTURES, "MANPU1.png"), 2 * w, h, rows)


def star_points(cx, cy, r_out, r_in):
    pts = []
    for k in range(10):
        r = r_out if k % 2 == 0 else r_in
        a = -math.pi / 2 + k * math.pi / 5
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return pts


def inside_polygon(x, y, pts):
    inside = False
    j = len(pts) - 1
    for i in range(len(pts)):
        xi, yi = pts[i]
        xj, yj = pts[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            inside = not inside
        j = i
    return inside


def star_object():
    w, h = 32, 32
    rows = canvas(w, 2 * h)
    pts = star_points(16, 17, 15, 6)
    for y in range(h):
        for x in range(w):
            if inside_polygon(x + 0.5, y + 0.5, pts):
                put(rows, x, y, (255, 220, 40))
                put(rows, x, h + y, (255, 255, 255))
    write_png(os.path.join(PICTURES, "OSTAR.png"), w, 2 * h, rows)


def sparks(frame):
    w, h = 800, 600
    rows = canvas(2 * w, h)
    for k in range(14):
        cx = (97 * k + 53 * frame) % 760 + 20
        cy = (151 * k + 89 * frame) % 560 + 20
        r = 6 + (k + frame) % 4 * 3
        for y in range(cy - r, cy + r + 1):
            for x in range(cx - r, cx + r + 1):
                d = abs(x - cx) + abs(y - cy)
                if d <= r:
                    v = 255 - d * 200 // max(r, 1)
                    put(rows, x, y, (255, 255, 200))
                    put(rows, w + x, y, (v, v, v))
    write_png(os.path.join(PICTURES, "SPARK_%03d.png" % frame), 2 * w, h, rows)


def spin(frame):
    """A pinwheel turning a twelfth of a turn per frame."""
    w, h = 200, 150
    rows = canvas(w, h, (30, 30, 60))
    a0 = frame * 2 * math.pi / 12
    colours = [(240, 80, 80), (80, 200, 90), (80, 120, 240), (240, 210, 60)]
    for y in range(h):
        for x in range(w):
            dx, dy = x - 100, y - 75
            r = math.hypot(dx, dy)
            if r < 60:
                a = (math.atan2(dy, dx) - a0) % (2 * math.pi)
                blade = int(a / (math.pi / 2))
                if (a % (math.pi / 2)) < (math.pi / 2) * (1 - r / 80):
                    put(rows, x, y, colours[blade % 4])
    disc(rows, 100, 75, 5, (250, 250, 250))
    write_png(os.path.join(SPIN, "f%03d.png" % frame), w, h, rows)


def main():
    os.makedirs(PICTURES, exist_ok=True)
    os.makedirs(SPIN, exist_ok=True)
    tower()
    for f in range(3):
        sea(f)
    manpu()
    star_object()
    for f in range(4):
        sparks(f)
    for f in range(12):
        spin(f)
    with open(os.path.join(SPIN, "interval"), "w") as f:
        f.write("80\n")


if __name__ == "__main__":
    main()
