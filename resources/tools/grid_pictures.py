"""Draws the data grids' pictures into resources/terminal/: the quote board's
chart button and the history grid's rising and falling arrows. Run it again
after changing a drawing; the PNGs are committed."""
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from pixelart import Canvas  # noqa: E402

OUT = os.path.join(os.path.dirname(__file__), "..", "terminal")
RISING = (255, 80, 80)
FALLING = (0, 220, 220)
ORANGE = (255, 163, 19)
WICK = (200, 200, 200)


def chart_button():
    """A small framed tile with two candles and a rising line: opens a chart."""
    c = Canvas(18, 18)
    c.vgradient(1, 1, 17, 17, (70, 70, 70), (24, 24, 24))
    c.frame_rect(0, 0, 18, 18, (110, 110, 110))
    # candles: wick, then body
    for x, top, bottom, body_top, body_bottom, col in ((5, 6, 15, 8, 13, FALLING), (11, 4, 13, 6, 11, RISING)):
        c.line(x, top, x, bottom - 1, WICK)
        c.fill_rect(x - 1, body_top, x + 2, body_bottom, col)
    c.line(2, 13, 7, 9, ORANGE)
    c.line(7, 9, 11, 11, ORANGE)
    c.line(11, 11, 15, 4, ORANGE)
    return c


def arrow(up):
    """A 12 x 12 triangle: rising (up, light red) or falling (down, aqua)."""
    c = Canvas(12, 12)
    col = RISING if up else FALLING
    shade = tuple(int(v * 0.55) for v in col)
    if up:
        c.polygon([(6, 1), (11.5, 10.5), (0.5, 10.5)], shade)
        c.polygon([(6, 2.5), (10, 9.5), (2, 9.5)], col)
    else:
        c.polygon([(0.5, 1.5), (11.5, 1.5), (6, 11)], shade)
        c.polygon([(2, 2.5), (10, 2.5), (6, 9.5)], col)
    return c


def news():
    """A folded newspaper: a light page with a headline bar and text lines."""
    c = Canvas(14, 14)
    c.fill_rect(1, 2, 13, 13, (225, 225, 225))
    c.frame_rect(1, 2, 13, 13, (150, 150, 150))
    c.fill_rect(3, 4, 11, 6, ORANGE)
    for y in (7, 9, 11):
        c.line(3, y, 6, y, (110, 110, 110))
        c.line(8, y, 10, y, (110, 110, 110))
    c.fill_rect(12, 3, 14, 13, (180, 180, 180))
    return c


if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    chart_button().save(os.path.join(OUT, "chart.png"))
    arrow(True).save(os.path.join(OUT, "ARROW_UP3.png"))
    arrow(False).save(os.path.join(OUT, "ARROW_DOWN3.png"))
    news().save(os.path.join(OUT, "NEWS.png"))
