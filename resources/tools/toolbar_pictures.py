"""Draws the main window's tool-bar pictures into resources/terminal/ as
tb_<action>.png: 32 x 32, transparent, made to be read on the dark window
(light grey strokes, one amber accent, green and red for rising and falling
bars). Run it again after changing a drawing; the PNGs are committed.

Every picture is drawn in 32 x 32 coordinates on a SmoothCanvas, so slanted
and round edges come out anti-aliased; whole-pixel edges stay sharp."""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from pixelart import SmoothCanvas  # noqa: E402

OUT = os.path.join(os.path.dirname(__file__), "..", "terminal")
SIZE = 32
INK = (224, 224, 224)          # main strokes
DIM = (150, 150, 150)          # secondary strokes: text lines, guides
PAPER = (255, 255, 255, 34)    # the faint fill of sheets and cards
ACCENT = (255, 163, 19)        # the terminal's amber
RISING = (38, 194, 129)
FALLING = (232, 72, 85)
DARK = (30, 30, 30)            # marks drawn on an accent fill
STROKE = 2                     # width of the main strokes


def canvas():
    return SmoothCanvas(SIZE, SIZE)


def box(c, l, t, r, b, radius=2.0, width=STROKE, edge=INK, fill=PAPER):
    """A rounded frame whose outer edge is the rectangle, filled inside."""
    c.rounded_rect(l, t, r, b, radius, edge)
    inner = max(radius - width, 0.01)
    c.rounded_rect(l + width, t + width, r - width, b - width, inner, None)
    if fill:
        c.rounded_rect(l + width, t + width, r - width, b - width, inner, fill)


def badge(c, cx, cy, r, sign):
    """An amber disc with a dark plus or minus, set apart from what lies
    under it by a transparent gap."""
    c.disc(cx, cy, r + 1.5, None)
    c.disc(cx, cy, r, ACCENT)
    c.fill_rect(cx - r + 2.5, cy - 1, cx + r - 2.5, cy + 1, DARK)
    if sign == "+":
        c.fill_rect(cx - 1, cy - r + 2.5, cx + 1, cy + r - 2.5, DARK)


def arrow_head(c, x, y, angle, size, col):
    """A filled triangle pointing along angle (degrees, clockwise from three
    o'clock) with its tip at (x, y)."""
    a = math.radians(angle)
    ux, uy = math.cos(a), math.sin(a)
    bx, by = x - ux * size, y - uy * size
    half = size * 0.7
    c.polygon([(x, y), (bx - uy * half, by + ux * half), (bx + uy * half, by - ux * half)], col)


def candle(c, x, top, body_top, body_bottom, bottom, col, half=2.5):
    """A candle: a one-pixel wick and a body of width 2 * half around x."""
    c.fill_rect(x - 0.5, top, x + 0.5, bottom, INK)
    c.fill_rect(x - half, body_top, x + half, body_bottom, col)


# --- the pictures ---------------------------------------------------------

def account_refresh():
    c = canvas()
    cx, cy, r = 16, 16, 10
    # two arcs chasing each other clockwise, each ending in a head that
    # carries the arc on along its tangent
    for start, col in ((200, INK), (20, ACCENT)):
        sweep = 115
        c.arc(cx, cy, r, 2.6, start, sweep, col)
        end = math.radians(start + sweep)
        x, y = cx + r * math.cos(end), cy + r * math.sin(end)
        tangent = start + sweep + 90
        tx = x + 6 * math.cos(math.radians(tangent))
        ty = y + 6 * math.sin(math.radians(tangent))
        arrow_head(c, tx, ty, tangent, 6.5, col)
    return c


def account_info():
    c = canvas()
    box(c, 2, 6, 30, 26, radius=3)
    # the person
    c.disc(10, 13, 3.2, ACCENT)
    c.polygon([(4.5, 22.5), (5.5, 19), (8, 17.6), (12, 17.6), (14.5, 19), (15.5, 22.5)], ACCENT)
    # the details
    c.fill_rect(18, 11, 26, 13, INK)
    c.fill_rect(18, 15, 26, 17, DIM)
    c.fill_rect(18, 19, 23, 21, DIM)
    return c


def trade_new():
    c = canvas()
    # a ticket: straight top, zigzag tear at the bottom
    l, t, r, b = 5, 3, 25, 27
    pts = [(l, t), (r, t), (r, b)]
    n = 5
    for i in range(1, n * 2):
        x = r - (r - l) * i / (n * 2)
        pts.append((x, b - 2.5 if i % 2 else b))
    pts.append((l, b))
    c.polygon(pts, PAPER)
    c.polyline(pts, STROKE, INK, closed=True)
    c.fill_rect(9, 8, 21, 10, ACCENT)
    c.fill_rect(9, 13, 21, 15, DIM)
    c.fill_rect(9, 18, 16, 20, DIM)
    badge(c, 24, 23, 6.5, "+")
    return c


def account_report():
    c = canvas()
    # a sheet with a folded corner
    l, t, r, b, fold = 6, 2, 26, 30, 6
    outline = [(l, t), (r - fold, t), (r, t + fold), (r, b), (l, b)]
    c.polygon(outline, PAPER)
    c.polyline(outline, STROKE, INK, closed=True)
    c.polyline([(r - fold, t), (r - fold, t + fold), (r, t + fold)], STROKE, INK)
    c.fill_rect(10, 8, 17, 10, ACCENT)
    for y in (13, 17, 21):
        c.fill_rect(10, y, 22, y + 1.5, DIM)
    c.fill_rect(10, 25, 18, 26.5, DIM)
    return c


def chart_full_window():
    c = canvas()
    box(c, 2, 4, 30, 28, radius=2)
    c.fill_rect(4, 6, 28, 9, ACCENT)
    candle(c, 10, 12, 15, 22, 25, FALLING)
    candle(c, 16, 11, 13, 19, 22, RISING)
    candle(c, 22, 10, 11.5, 16, 19, RISING)
    return c


def crosshairs():
    c = canvas()
    for a, b in ((2, 11), (21, 30)):
        c.fill_rect(15, a, 17, b, INK)
        c.fill_rect(a, 15, b, 17, INK)
    c.circle(16, 16, 6.5, 2, ACCENT)
    c.fill_rect(15, 15, 17, 17, ACCENT)
    return c


def chart_remove():
    c = canvas()
    c.polyline([(3, 21), (9, 13), (14, 17), (21, 7), (28, 10)], 2.2, INK)
    # a red cross over a transparent gap
    c.disc(22, 23, 8, None)
    c.line(18, 19, 26, 27, 3, FALLING)
    c.line(26, 19, 18, 27, 3, FALLING)
    return c


def magnifier(sign):
    c = canvas()
    cx, cy, r = 13, 13, 8.5
    c.disc(cx, cy, r, PAPER)
    c.circle(cx, cy, r, 2.6, INK)
    c.line(19.6, 19.6, 27.5, 27.5, 4.2, INK)
    c.fill_rect(cx - 4.5, cy - 1, cx + 4.5, cy + 1, ACCENT)
    if sign == "+":
        c.fill_rect(cx - 1, cy - 4.5, cx + 1, cy + 4.5, ACCENT)
    return c


def handle(c, x, y):
    """The square grip of a drawn object's point."""
    c.fill_rect(x - 3, y - 3, x + 3, y + 3, None)
    c.fill_rect(x - 2, y - 2, x + 2, y + 2, ACCENT)


def line_trend():
    c = canvas()
    c.line(3, 27, 29, 5, 2.2, INK)
    handle(c, 8, 23)
    handle(c, 23, 10)
    return c


def gann_fan():
    c = canvas()
    ox, oy = 4, 28
    ends = [(11, 3), (18, 3), (29, 11), (29, 19)]
    for x, y in ends:
        c.line(ox, oy, x, y, 1.5, DIM)
    c.line(ox, oy, 28, 4, 2.2, ACCENT)
    handle(c, ox, oy)
    return c


def fibonacci_arcs():
    c = canvas()
    cx, cy = 16, 26
    for r, col in ((6, INK), (11, ACCENT), (15, INK)):
        c.arc(cx, cy, r, 2, 180, 180, col)
    c.fill_rect(1, 27, 31, 28.5, DIM)
    handle(c, cx, cy)
    return c


def fibonacci_retracements():
    c = canvas()
    for y, col in ((5, DIM), (11, DIM), (16, ACCENT), (21, DIM), (27, DIM)):
        c.fill_rect(2, y, 30, y + 1.5, col)
    c.line(6, 26.5, 26, 5.5, 2.2, INK)
    handle(c, 6, 27)
    handle(c, 26, 5)
    return c


def add_text():
    c = canvas()
    # the letter A
    c.polyline([(3.5, 27), (12, 5), (20.5, 27)], 3.4, INK)
    c.fill_rect(7, 18.5, 17, 21, INK)
    # a text cursor
    c.fill_rect(25, 7, 27, 27, ACCENT)
    c.fill_rect(22.5, 5, 29.5, 7, ACCENT)
    c.fill_rect(22.5, 27, 29.5, 29, ACCENT)
    return c


def stock_bar():
    c = canvas()
    candle(c, 7, 7, 11, 22, 27, FALLING, 3)
    candle(c, 16, 11, 14, 24, 29, RISING, 3)
    candle(c, 25, 3, 6, 16, 21, RISING, 3)
    return c


def ohlc_bar(c, x, high, open_, close, low):
    col = RISING if close < open_ else FALLING
    c.fill_rect(x - 1, high, x + 1, low, col)
    c.fill_rect(x - 4, open_ - 1, x, open_ + 1, col)
    c.fill_rect(x, close - 1, x + 4, close + 1, col)


def stock_bar2():
    c = canvas()
    ohlc_bar(c, 6, 6, 11, 21, 26)
    ohlc_bar(c, 16, 10, 24, 14, 29)
    ohlc_bar(c, 26, 3, 17, 7, 21)
    return c


def gear():
    c = canvas()
    cx, cy = 16, 16
    teeth = 8
    for i in range(teeth):
        a = 2 * math.pi * i / teeth
        ux, uy = math.cos(a), math.sin(a)
        px, py = -uy, ux
        r0, r1, w0, w1 = 8, 14, 3.2, 2.4
        c.polygon([(cx + ux * r0 + px * w0, cy + uy * r0 + py * w0),
                   (cx + ux * r1 + px * w1, cy + uy * r1 + py * w1),
                   (cx + ux * r1 - px * w1, cy + uy * r1 - py * w1),
                   (cx + ux * r0 - px * w0, cy + uy * r0 - py * w0)], INK)
    c.disc(cx, cy, 10.5, INK)
    c.disc(cx, cy, 4.5, None)
    c.circle(cx, cy, 2.2, 1.6, ACCENT)
    return c


# A five-row-by-seven pixel font for the period labels, drawn by us.
GLYPHS = {
    "M": ["X...X", "XX.XX", "X.X.X", "X.X.X", "X...X", "X...X", "X...X"],
    "H": ["X...X", "X...X", "X...X", "XXXXX", "X...X", "X...X", "X...X"],
    "D": ["XXXX.", "X...X", "X...X", "X...X", "X...X", "X...X", "XXXX."],
    "W": ["X...X", "X...X", "X...X", "X.X.X", "X.X.X", "XX.XX", "X...X"],
    "N": ["X...X", "XX..X", "XX..X", "X.X.X", "X..XX", "X..XX", "X...X"],
    "0": [".XXX.", "X...X", "X...X", "X...X", "X...X", "X...X", ".XXX."],
    "1": [".X.", "XX.", ".X.", ".X.", ".X.", ".X.", "XXX"],
    "3": ["XXXXX", "...X.", "..X..", "...X.", "....X", "X...X", ".XXX."],
    "5": ["XXXXX", "X....", "XXXX.", "....X", "....X", "X...X", ".XXX."],
}


def text(c, s, cx, top, col):
    """Writes s in the pixel font, centred on cx, on whole pixels."""
    width = sum(len(GLYPHS[ch][0]) for ch in s) + len(s) - 1
    x = cx - width // 2
    for ch in s:
        rows = GLYPHS[ch]
        for dy, row in enumerate(rows):
            for dx, bit in enumerate(row):
                if bit == "X":
                    c.fill_rect(x + dx, top + dy, x + dx + 1, top + dy + 1, col)
        x += len(rows[0]) + 1


def period(label):
    """A calendar leaf with the period's short name on it."""
    c = canvas()
    box(c, 3, 5, 29, 29, radius=2.5)
    c.rounded_rect(3, 5, 29, 12, 2.5, ACCENT)
    c.fill_rect(5, 10, 27, 12, ACCENT)
    for x in (10, 22):
        c.fill_rect(x - 2, 2, x + 2, 8, None)
        c.rounded_rect(x - 1, 2, x + 1, 8, 0.9, INK)
    text(c, label, 16, 16, (250, 250, 250))
    return c


def about():
    c = canvas()
    c.disc(16, 16, 13, PAPER)
    c.circle(16, 16, 12.5, 2.2, INK)
    c.disc(16, 9.5, 2, ACCENT)
    c.fill_rect(14.5, 13, 17.5, 24, ACCENT)
    c.fill_rect(12.5, 13, 17.5, 15, ACCENT)
    c.fill_rect(12.5, 22, 19.5, 24, ACCENT)
    return c


def exit_():
    c = canvas()
    c.arc(16, 17, 10.5, 3, 300, 300, INK)
    c.line(16, 3.5, 16, 16, 3, FALLING)
    return c


PICTURES = {
    "actAccountRefresh": account_refresh,
    "actAccountInfo": account_info,
    "actTrade_New": trade_new,
    "actAccountRpt1": account_report,
    "actChart_Qihuan": chart_full_window,
    "actChart_CrossHairs": crosshairs,
    "actChart_Remove": chart_remove,
    "actChart_Zoomin": lambda: magnifier("+"),
    "actChart_Zoomout": lambda: magnifier("-"),
    "actChart_LineTrend": line_trend,
    "actChart_GannFan": gann_fan,
    "actChart_FibonacciArcs": fibonacci_arcs,
    "actChart_FibonacciRetracements": fibonacci_retracements,
    "actChart_AddText": add_text,
    "actChart_StockBar": stock_bar,
    "actChart_StockBar2": stock_bar2,
    "actChart_Option": gear,
    "actChart_period_M1": lambda: period("M1"),
    "actChart_period_M5": lambda: period("M5"),
    "actChart_period_M15": lambda: period("M15"),
    "actChart_period_M30": lambda: period("M30"),
    "actChart_period_H1": lambda: period("H1"),
    "actChart_period_D1": lambda: period("D1"),
    "actChart_period_W1": lambda: period("W1"),
    "actChart_period_MN": lambda: period("MN"),
    "actSysAbout": about,
    "actSysExit": exit_,
}


if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    for name, draw in PICTURES.items():
        draw().finish().save(os.path.join(OUT, "tb_%s.png" % name))
