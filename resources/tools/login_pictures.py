"""Draws the login window's pictures into resources/terminal/: the 516 x 324
background (a dark band of candles over a faint price grid, by which the
window is dragged, above a plain dark form area) and the 17 x 17 close
picture. Run it again after changing a drawing; the PNGs are committed."""
import math
import os
import random
import sys

sys.path.insert(0, os.path.dirname(__file__))
from pixelart import Canvas  # noqa: E402

OUT = os.path.join(os.path.dirname(__file__), "..", "terminal")
W, H = 516, 324
BAND = 120
ORANGE = (255, 163, 19)
RISING = (38, 194, 129)
FALLING = (232, 72, 85)


def background():
    c = Canvas(W, H)
    # The band: deep slate, lighter towards its lower edge.
    c.vgradient(0, 0, W, BAND, (16, 22, 32), (30, 38, 50))
    # The form area: the terminal's window grey, a little darker at the bottom.
    c.vgradient(0, BAND, W, H, (44, 44, 46), (34, 34, 36))
    # A faint price grid in the band.
    for x in range(12, W, 24):
        for y in range(0, BAND):
            c.set(x, y, (255, 255, 255, 10))
    for y in range(12, BAND, 24):
        for x in range(0, W):
            c.set(x, y, (255, 255, 255, 10))
    # A calm rising market: candles on the right two thirds of the band, a
    # moving average through them and a soft glow under the closes.
    rnd = random.Random(11)
    price = 96.0
    candles = []
    for i in range(42):
        o = price
        trend = 100 - i * 1.55 + 9 * math.sin(i / 4.0)
        price += rnd.uniform(-6.5, 6.5) - (price - trend) * 0.35
        cl = price
        hi = min(o, cl) - rnd.uniform(1, 6)
        lo = max(o, cl) + rnd.uniform(1, 6)
        candles.append((o, cl, hi, lo))
    x0, step = 184, 8
    closes = []
    for i, (o, cl, hi, lo) in enumerate(candles):
        x = x0 + i * step
        closes.append((x + 2, cl))
        fade = min(1.0, (i + 1) / 10.0)
        col = RISING if cl <= o else FALLING
        dim = tuple(int(v * 0.75) for v in col)
        c.line(x + 2, hi, x + 2, lo, dim + (int(170 * fade),))
        top, bottom = int(min(o, cl)), int(max(o, cl)) + 1
        c.fill_rect(x, top, x + 5, max(bottom, top + 1), col + (int(210 * fade),))
    # Glow under the closes, fading downwards.
    for (xa, ya), (xb, yb) in zip(closes, closes[1:]):
        for x in range(int(xa), int(xb)):
            y = ya + (yb - ya) * (x - xa) / (xb - xa)
            for yy in range(int(y) + 1, BAND):
                a = int(34 * min(1.0, (x - x0) / 80.0) * (1 - (yy - y) / (BAND - y + 1)))
                if a > 0:
                    c.set(x, yy, RISING + (a,))
    # Moving average of the closes.
    avg = []
    for i in range(len(closes)):
        window = closes[max(0, i - 4): i + 1]
        avg.append((closes[i][0], sum(p[1] for p in window) / len(window)))
    # Left of the chart the band stays quiet for the title.
    for (xa, ya), (xb, yb) in zip(avg, avg[1:]):
        c.line(xa, ya, xb, yb, ORANGE + (int(230 * min(1.0, (xa - x0) / 80.0)),))
    # The edge between band and form: an orange accent fading at both ends.
    for x in range(W):
        k = math.sin(math.pi * x / (W - 1))
        c.set(x, BAND, ORANGE + (int(60 + 180 * k),))
        c.set(x, BAND + 1, (0, 0, 0, 90))
    # A one-pixel frame, as the window has no frame of its own.
    c.frame_rect(0, 0, W, H, (78, 78, 82))
    return c


def close_button():
    """A dark rounded tile with a light cross."""
    c = Canvas(17, 17)
    c.fill_rect(1, 0, 16, 17, (0, 0, 0, 110))
    c.fill_rect(0, 1, 17, 16, (0, 0, 0, 110))
    c.frame_rect(1, 1, 16, 16, (255, 255, 255, 60))
    for d in range(0, 7):
        for w in (0, 1):
            c.set(5 + d + w, 5 + d, (235, 235, 235))
            c.set(11 - d + w, 5 + d, (235, 235, 235))
    return c


if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    background().save(os.path.join(OUT, "login_background.png"))
    close_button().save(os.path.join(OUT, "login_close.png"))
