#!/usr/bin/env python3
"""Draws the demo's scene pictures and writes them as PNG files into demo/pictures/,
where `vrltool build-game` packs them into "vn_gra.vrl":

  ATITLE    800 x 600  the title picture
  A_PARK    800 x 600  background: a spring sky over a meadow, petals in the air
  A_NIGHT   800 x 600  background: a night sky with a moon and stars
  BAOI      200 x 600  sprite (Aoi), drawn through its grey mask MAOI
  BREN      200 x 600  sprite (Ren), drawn through its grey mask MREN
  WIPE1     800 x 600  grey wipe mask for the mask-wipe transition (bright parts turn first)

A sprite's mask has the sprite's name with "M" in place of its first letter.
Everything is computed from fixed numbers, so the files come out the same on every run.
Only the standard library is used. Run from anywhere:  python3 demo/tools/make_scene_pictures.py
"""

import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from make_pictures import write_png_rows as write_png  # noqa: E402
OUT = os.path.join(os.path.dirname(HERE), "pictures")

W, H = 800, 600
SW, SH = 200, 600


class Canvas:
    def __init__(self, width, height, colour=(0, 0, 0)):
        self.w, self.h = width, height
        self.rows = [bytearray(colour * width) for _ in range(height)]

    def put(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.rows[y][3 * x:3 * x + 3] = bytes(c)

    def get(self, x, y):
        r = self.rows[y]
        return tuple(r[3 * x:3 * x + 3])

    def blend(self, x, y, c, a):
        """a: 0-256 weight of c."""
        if 0 <= x < self.w and 0 <= y < self.h:
            old = self.get(x, y)
            self.put(x, y, tuple((c[i] * a + old[i] * (256 - a)) >> 8 for i in range(3)))

    def disc(self, cx, cy, radius, colour, soft=1.5):
        for y in range(int(cy - radius - 2), int(cy + radius + 3)):
            for x in range(int(cx - radius - 2), int(cx + radius + 3)):
                d = math.hypot(x - cx, y - cy)
                if d <= radius - soft:
                    self.put(x, y, colour)
                elif d < radius:
                    self.blend(x, y, colour, int(256 * (radius - d) / soft))

    def save(self, name):
        write_png(os.path.join(OUT, name + ".png"), self.w, self.h, self.rows)


def lcg(seed):
    state = seed
    while True:
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        yield state >> 8


def mix(a, b, t):
    return tuple(int(a[i] + (b[i] - a[i]) * t) for i in range(3))


def vertical_gradient(canvas, stops):
    """stops: list of (y fraction, colour)."""
    for y in range(canvas.h):
        f = y / (canvas.h - 1)
        for (f0, c0), (f1, c1) in zip(stops, stops[1:]):
            if f0 <= f <= f1:
                colour = mix(c0, c1, (f - f0) / (f1 - f0) if f1 > f0 else 0)
                break
        canvas.rows[y] = bytearray(bytes(colour) * canvas.w)


def title():
    c = Canvas(W, H)
    vertical_gradient(c, [(0, (12, 16, 48)), (0.6, (60, 40, 110)), (1, (210, 120, 150))])
    # Rings behind where the title would stand, and a band of light across.
    for ring, colour in ((230, (90, 70, 150)), (180, (130, 90, 170)), (130, (200, 150, 200))):
        for a in range(0, 3600):
            t = a * math.pi / 1800
            for d in range(3):
                c.blend(int(400 + (ring + d) * math.cos(t)), int(260 + (ring + d) * math.sin(t)), colour, 160)
    for y in range(380, 420):
        for x in range(W):
            c.blend(x, y, (255, 240, 220), 60 - abs(y - 400) * 3)
    # A large "V" of two slanted bars.
    for y in range(170, 360):
        half = (y - 170) * 0.42
        for x in range(int(400 - 110 + half), int(400 - 70 + half)):
            c.put(x, y, (250, 235, 250))
        for x in range(int(400 + 70 - half), int(400 + 110 - half)):
            c.put(x, y, (250, 235, 250))
    r = lcg(7)
    for _ in range(120):
        c.disc(next(r) % W, next(r) % 360, 1 + next(r) % 2, (255, 255, 230), 1.0)
    c.save("ATITLE")


def spring():
    c = Canvas(W, H)
    vertical_gradient(c, [(0, (120, 180, 240)), (0.62, (225, 240, 250)), (0.63, (120, 190, 90)), (1, (60, 130, 50))])
    c.disc(660, 110, 50, (255, 250, 220), 3)
    # A cherry tree: trunk and a crown of pink discs.
    for y in range(250, 420):
        for x in range(150, 180):
            c.put(x, y, (110, 70, 50))
    r = lcg(11)
    for _ in range(60):
        c.disc(90 + next(r) % 160, 150 + next(r) % 140, 22 + next(r) % 18,
               (250, 190 + next(r) % 30, 210 + next(r) % 30), 2)
    for _ in range(90):
        c.disc(next(r) % W, next(r) % H, 3 + next(r) % 3, (255, 200, 220), 1.2)
    c.save("A_PARK")


def night():
    c = Canvas(W, H)
    vertical_gradient(c, [(0, (4, 6, 24)), (0.7, (20, 30, 80)), (0.71, (30, 30, 40)), (1, (12, 12, 18))])
    r = lcg(23)
    for _ in range(220):
        x, y, b = next(r) % W, next(r) % 400, 150 + next(r) % 106
        c.put(x, y, (b, b, min(255, b + 20)))
    c.disc(180, 120, 46, (250, 245, 210), 2)
    c.disc(200, 108, 40, (20, 26, 70), 2)  # the dark part of a crescent
    # Lit windows of houses along the horizon.
    for k in range(9):
        x0 = 40 + k * 85
        top = 360 + (next(r) % 50)
        for y in range(top, 426):
            for x in range(x0, x0 + 70):
                c.put(x, y, (26, 24, 34))
        for wy in range(top + 10, 420, 22):
            for wx in range(x0 + 10, x0 + 60, 20):
                if next(r) % 3:
                    for y in range(wy, wy + 10):
                        for x in range(wx, wx + 10):
                            c.put(x, y, (250, 210, 120))
    c.save("A_NIGHT")


def figure(name, body, hair, skin, top, shoulders):
    """A standing figure: head, hair, body. Writes the picture and its grey mask."""
    pic = Canvas(SW, SH, (0, 0, 0))
    mask = Canvas(SW, SH, (0, 0, 0))
    cx = SW // 2

    def shape(x, y):
        """Returns (colour, coverage 0-1) of the figure at (x, y)."""
        head_y = top + 60
        d = math.hypot(x - cx, (y - head_y) * 0.9)
        if d < 48:
            cov = min(1.0, 48 - d)
            face = math.hypot(x - cx, y - (head_y + 10)) < 36 and y > head_y - 14
            colour = skin if face else hair
            return colour, cov
        if head_y + 40 <= y < head_y + 60 and abs(x - cx) < 14:
            return skin, 1.0
        if y >= head_y + 60:
            t = (y - head_y - 60) / (SH - head_y - 60)
            half = shoulders * 0.5 + t * 18
            edge = half - abs(x - cx)
            if edge > 0:
                return body, min(1.0, edge)
        return None, 0.0

    for y in range(SH):
        for x in range(SW):
            colour, cov = shape(x, y)
            if colour:
                pic.put(x, y, colour)
                m = int(255 * cov)
                mask.put(x, y, (m, m, m))
    pic.save("B" + name)
    mask.save("M" + name)


def wipe_mask():
    c = Canvas(W, H)
    # Bright in the middle, dark at the corners, with a spiral ripple: the new frame
    # opens from the centre outwards.
    for y in range(H):
        row = c.rows[y]
        for x in range(W):
            dx, dy = x - W / 2, y - H / 2
            d = math.hypot(dx, dy) / 500
            ripple = 0.06 * math.sin(math.atan2(dy, dx) * 5 + d * 12)
            v = max(0, min(255, int(255 * (1 - d + ripple))))
            row[3 * x:3 * x + 3] = bytes((v, v, v))
    c.save("WIPE1")


def main():
    os.makedirs(OUT, exist_ok=True)
    title()
    spring()
    night()
    figure("AOI", body=(230, 120, 140), hair=(60, 40, 40), skin=(250, 220, 200), top=150, shoulders=120)
    figure("REN", body=(60, 90, 160), hair=(30, 30, 40), skin=(240, 210, 190), top=110, shoulders=140)
    wipe_mask()


if __name__ == "__main__":
    main()
