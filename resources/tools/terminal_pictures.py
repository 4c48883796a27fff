"""Draws the terminal's own pictures into resources/terminal/. Run it again
after changing a drawing; the PNGs are committed."""
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from pixelart import Canvas  # noqa: E402

OUT = os.path.join(os.path.dirname(__file__), "..", "terminal")
ORANGE = (255, 163, 19)
GREEN = (38, 194, 129)
RED = (232, 72, 85)
DARK = (26, 26, 26)


def app_icon(size):
    """The program's icon: three candles rising over a dark rounded tile."""
    c = Canvas(size, size)
    s = size / 32
    c.fill_rect(int(1 * s), int(1 * s), int(31 * s), int(31 * s), (47, 47, 47))
    c.frame_rect(int(1 * s), int(1 * s), int(31 * s), int(31 * s), ORANGE)
    candles = [(8, 14, 24, RED, 17, 22), (16, 9, 22, GREEN, 12, 19), (24, 5, 15, GREEN, 7, 13)]
    for x, top, bottom, col, body_top, body_bottom in candles:
        c.line(x * s, top * s, x * s, bottom * s, (217, 217, 217), max(1, int(s)))
        c.fill_rect(int((x - 2.5) * s), int(body_top * s), int((x + 2.5) * s) + 1, int(body_bottom * s), col)
    return c


if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    app_icon(32).save(os.path.join(OUT, "app.png"))
    app_icon(64).save(os.path.join(OUT, "app64.png"))
