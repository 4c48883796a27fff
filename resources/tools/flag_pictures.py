"""Draws the data module's small pictures into resources/terminal/: the eight
currency flags (28 x 15, simplified drawings of our own) and the pair of
up and down arrows. Run it again after changing a drawing; the PNGs are
committed."""
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from pixelart import Canvas  # noqa: E402

OUT = os.path.join(os.path.dirname(__file__), "..", "terminal")
W, H = 28, 15
WHITE = (245, 245, 245)
RED = (206, 32, 41)
BLUE = (0, 40, 104)
NAVY = (1, 33, 105)
YELLOW = (255, 206, 0)
EDGE = (90, 90, 90)


def star(c, cx, cy, r, col):
    """A five-pointed star of outer radius r."""
    import math
    pts = []
    for i in range(10):
        rad = r if i % 2 == 0 else r * 0.42
        a = -math.pi / 2 + i * math.pi / 5
        pts.append((cx + rad * math.cos(a), cy + rad * math.sin(a)))
    c.polygon(pts, col)


def framed(c):
    c.frame_rect(0, 0, W, H, EDGE)
    return c


def union_corner(c, w, h):
    """A small blue canton with a white and red cross and diagonals."""
    c.fill_rect(0, 0, w, h, NAVY)
    c.line(0, 0, w - 1, h - 1, WHITE, 2)
    c.line(0, h - 1, w - 1, 0, WHITE, 2)
    c.line(0, 0, w - 1, h - 1, RED)
    c.line(0, h - 1, w - 1, 0, RED)
    c.fill_rect(w // 2 - 2, 0, w // 2 + 2, h, WHITE)
    c.fill_rect(0, h // 2 - 2, w, h // 2 + 2, WHITE)
    c.fill_rect(w // 2 - 1, 0, w // 2 + 1, h, RED)
    c.fill_rect(0, h // 2 - 1, w, h // 2 + 1, RED)


def aud():
    c = Canvas(W, H, NAVY)
    union_corner(c, 14, 8)
    star(c, 7, 11.5, 2.2, WHITE)
    for x, y in ((21, 3.5), (24.5, 7), (21, 12), (18, 7.5)):
        star(c, x, y, 1.6, WHITE)
    return framed(c)


def cad():
    c = Canvas(W, H, WHITE)
    c.fill_rect(0, 0, 7, H, RED)
    c.fill_rect(21, 0, W, H, RED)
    # a stylised maple leaf: a pointed crown over a short stem
    c.polygon([(14, 2), (15.5, 5), (18.5, 4), (17.5, 8), (19.5, 8.5), (15, 11.5), (13, 11.5),
               (8.5, 8.5), (10.5, 8), (9.5, 4), (12.5, 5)], RED)
    c.fill_rect(13, 11, 15, 14, RED)
    return framed(c)


def chf():
    c = Canvas(W, H, RED)
    c.fill_rect(12, 3, 16, 12, WHITE)
    c.fill_rect(9, 6, 19, 9, WHITE)
    return framed(c)


def cny():
    c = Canvas(W, H, (222, 41, 16))
    star(c, 5, 5, 3.2, YELLOW)
    for x, y in ((10, 2), (12, 4), (12, 7), (10, 9)):
        star(c, x, y, 1.1, YELLOW)
    return framed(c)


def eur():
    import math
    c = Canvas(W, H, (0, 51, 153))
    for i in range(12):
        a = i * math.pi / 6
        c.disc(14 + 5 * math.cos(a), 7.5 + 5 * math.sin(a), 0.9, YELLOW)
    return framed(c)


def gbp():
    c = Canvas(W, H, NAVY)
    c.line(0, 0, W - 1, H - 1, WHITE, 3)
    c.line(0, H - 1, W - 1, 0, WHITE, 3)
    c.line(0, 0, W - 1, H - 1, RED)
    c.line(0, H - 1, W - 1, 0, RED)
    c.fill_rect(11, 0, 17, H, WHITE)
    c.fill_rect(0, 5, W, 10, WHITE)
    c.fill_rect(12, 0, 16, H, RED)
    c.fill_rect(0, 6, W, 9, RED)
    return framed(c)


def usd():
    c = Canvas(W, H, WHITE)
    for i in range(0, H, 2):
        c.fill_rect(0, i, W, i + 1, (178, 34, 52))
    c.fill_rect(0, 0, 12, 8, (60, 59, 110))
    for y in (1.5, 4, 6.5):
        for x in (2, 5, 8, 10.5):
            c.set(x, y, WHITE)
    return framed(c)


def jpy():
    c = Canvas(W, H, WHITE)
    c.disc(14, 7.5, 4.5, (188, 0, 45))
    return framed(c)


def updown(up):
    """The grids' 9 x 9 direction arrows: a red wedge up, a green wedge down."""
    c = Canvas(9, 9)
    if up:
        c.polygon([(4.5, 0.5), (8.5, 7.5), (0.5, 7.5)], (232, 72, 85))
    else:
        c.polygon([(0.5, 1.5), (8.5, 1.5), (4.5, 8.5)], (38, 194, 129))
    return c


if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    for name, draw in (("AUD", aud), ("CAD", cad), ("CHF", chf), ("CNY", cny), ("EUR", eur), ("GBP", gbp),
                       ("USD", usd), ("JPY", jpy)):
        draw().save(os.path.join(OUT, "flag_%s.png" % name))
    updown(True).save(os.path.join(OUT, "updown_up.png"))
    updown(False).save(os.path.join(OUT, "updown_down.png"))
