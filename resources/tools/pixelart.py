"""Small raster canvas for drawing our own icons and pictures, written as PNG
with nothing but the standard library. Each picture script imports it:

    from pixelart import Canvas
    c = Canvas(16, 16)
    c.fill_rect(2, 2, 14, 14, (255, 163, 19))
    c.save("out.png")

Colours are (r, g, b) or (r, g, b, a), or None to erase to transparent;
coordinates are pixels, rectangles exclude their right and bottom edge.

SmoothCanvas draws the same shapes, plus strokes and arcs of any width, on a
canvas several times larger and filters it down when finished: the edges come
out anti-aliased."""
import math
import struct
import zlib


class Canvas:
    def __init__(self, w, h, background=(0, 0, 0, 0)):
        self.w, self.h = w, h
        bg = self._rgba(background)
        self.px = [[bg for _ in range(w)] for _ in range(h)]

    @staticmethod
    def _rgba(c):
        return tuple(c) if len(c) == 4 else (c[0], c[1], c[2], 255)

    def set(self, x, y, c):
        x, y = int(x), int(y)
        if 0 <= x < self.w and 0 <= y < self.h:
            if c is None:
                self.px[y][x] = (0, 0, 0, 0)
                return
            r, g, b, a = self._rgba(c)
            if a == 255:
                self.px[y][x] = (r, g, b, 255)
            elif a > 0:
                br, bg, bb, ba = self.px[y][x]
                oa = a + ba * (255 - a) // 255
                mix = lambda s, d: min(255, (s * a + d * ba * (255 - a) // 255) // max(oa, 1))
                self.px[y][x] = (mix(r, br), mix(g, bg), mix(b, bb), oa)

    def fill_rect(self, l, t, r, b, c):
        for y in range(t, b):
            for x in range(l, r):
                self.set(x, y, c)

    def frame_rect(self, l, t, r, b, c):
        for x in range(l, r):
            self.set(x, t, c)
            self.set(x, b - 1, c)
        for y in range(t, b):
            self.set(l, y, c)
            self.set(r - 1, y, c)

    def line(self, x0, y0, x1, y1, c, width=1):
        n = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(int(n * 2) + 1):
            t = i / (n * 2)
            x, y = x0 + (x1 - x0) * t, y0 + (y1 - y0) * t
            for dx in range(width):
                for dy in range(width):
                    self.set(round(x) + dx - width // 2, round(y) + dy - width // 2, c)

    def polygon(self, pts, c):
        """Fills a polygon (even-odd rule, pixel centres)."""
        ys = [p[1] for p in pts]
        for y in range(max(0, int(min(ys))), min(self.h, int(math.ceil(max(ys))) + 1)):
            cy = y + 0.5
            xs = []
            for i in range(len(pts)):
                (ax, ay), (bx, by) = pts[i], pts[(i + 1) % len(pts)]
                if (ay <= cy < by) or (by <= cy < ay):
                    xs.append(ax + (cy - ay) * (bx - ax) / (by - ay))
            xs.sort()
            for i in range(0, len(xs) - 1, 2):
                for x in range(int(math.ceil(xs[i] - 0.5)), int(math.ceil(xs[i + 1] - 0.5))):
                    self.set(x, y, c)

    def disc(self, cx, cy, r, c):
        for y in range(int(cy - r - 1), int(cy + r + 2)):
            for x in range(int(cx - r - 1), int(cx + r + 2)):
                if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= r * r:
                    self.set(x, y, c)

    def rounded_rect(self, l, t, r, b, radius, c):
        """Fills a rectangle whose corners are rounded with the given radius."""
        for y in range(max(0, int(t)), min(self.h, int(math.ceil(b)))):
            for x in range(max(0, int(l)), min(self.w, int(math.ceil(r)))):
                px, py = x + 0.5, y + 0.5
                dx = max(l + radius - px, px - (r - radius), 0)
                dy = max(t + radius - py, py - (b - radius), 0)
                if l <= px <= r and t <= py <= b and dx * dx + dy * dy <= radius * radius:
                    self.set(x, y, c)

    def ring(self, cx, cy, r, width, c):
        for y in range(int(cy - r - 1), int(cy + r + 2)):
            for x in range(int(cx - r - 1), int(cx + r + 2)):
                d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
                if r - width <= d <= r:
                    self.set(x, y, c)

    def vgradient(self, l, t, r, b, top, bottom):
        for y in range(t, b):
            k = (y - t) / max(b - t - 1, 1)
            c = tuple(int(top[i] + (bottom[i] - top[i]) * k) for i in range(3))
            for x in range(l, r):
                self.set(x, y, c)

    def polyline(self, pts, width, c, closed=False):
        """Strokes the path through pts with round joins and caps: every pixel
        whose centre lies within width / 2 of the path, each painted once."""
        segs = list(zip(pts, pts[1:] + pts[:1] if closed else pts[1:])) or [(pts[0], pts[0])]
        r = width / 2
        xs, ys = [p[0] for p in pts], [p[1] for p in pts]
        for y in range(max(0, int(min(ys) - r - 1)), min(self.h, int(max(ys) + r + 2))):
            for x in range(max(0, int(min(xs) - r - 1)), min(self.w, int(max(xs) + r + 2))):
                if any(_distance_to_segment(x + 0.5, y + 0.5, a, b) <= r for a, b in segs):
                    self.set(x, y, c)

    def arc(self, cx, cy, r, width, start, sweep, c):
        """A band of the given width centred on the circle of radius r, from
        angle start through sweep degrees; angles run clockwise from three
        o'clock (y grows downwards). The ends are cut square to the circle."""
        for y in range(max(0, int(cy - r - width)), min(self.h, int(cy + r + width + 2))):
            for x in range(max(0, int(cx - r - width)), min(self.w, int(cx + r + width + 2))):
                dx, dy = x + 0.5 - cx, y + 0.5 - cy
                if abs(math.hypot(dx, dy) - r) <= width / 2:
                    if (math.degrees(math.atan2(dy, dx)) - start) % 360 <= sweep:
                        self.set(x, y, c)

    def blit(self, other, left, top):
        """Paints another canvas over this one, its top left corner at (left, top)."""
        for y in range(other.h):
            for x in range(other.w):
                self.set(left + x, top + y, other.px[y][x])

    def downsampled(self, k):
        """A canvas k times smaller; each pixel is the average of a k x k block
        (weighted by alpha, so transparent pixels add no colour)."""
        out = Canvas(self.w // k, self.h // k)
        n = k * k
        for oy in range(out.h):
            for ox in range(out.w):
                sr = sg = sb = sa = 0
                for y in range(oy * k, oy * k + k):
                    for r, g, b, a in self.px[y][ox * k: ox * k + k]:
                        sr += r * a
                        sg += g * a
                        sb += b * a
                        sa += a
                if sa:
                    out.px[oy][ox] = (round(sr / sa), round(sg / sa), round(sb / sa), round(sa / n))
        return out

    def scaled(self, k):
        """A canvas k times larger, each pixel a k x k block (for previews)."""
        out = Canvas(self.w * k, self.h * k)
        out.px = [[p for p in row for _ in range(k)] for row in self.px for _ in range(k)]
        return out

    def save(self, path):
        raw = b"".join(b"\x00" + bytes(v for p in row for v in p) for row in self.px)
        chunk = lambda t, d: struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xFFFFFFFF)
        png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0))
        png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
        with open(path, "wb") as f:
            f.write(png)


def _distance_to_segment(px, py, a, b):
    (ax, ay), (bx, by) = a, b
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy
    t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / length2))
    return math.hypot(px - ax - t * dx, py - ay - t * dy)


class SmoothCanvas:
    """Takes the coordinates of a w x h picture (fractions allowed) and draws
    on a canvas `scale` times larger; finish() filters it down to w x h with
    anti-aliased edges. Shapes on whole-pixel edges stay sharp."""

    def __init__(self, w, h, scale=4):
        self.w, self.h, self.k = w, h, scale
        self.big = Canvas(w * scale, h * scale)

    def _p(self, pts):
        return [(x * self.k, y * self.k) for x, y in pts]

    def fill_rect(self, l, t, r, b, c):
        k = self.k
        self.big.fill_rect(round(l * k), round(t * k), round(r * k), round(b * k), c)

    def polygon(self, pts, c):
        self.big.polygon(self._p(pts), c)

    def disc(self, cx, cy, r, c):
        self.big.disc(cx * self.k, cy * self.k, r * self.k, c)

    def polyline(self, pts, width, c, closed=False):
        self.big.polyline(self._p(pts), width * self.k, c, closed)

    def line(self, x0, y0, x1, y1, width, c):
        self.polyline([(x0, y0), (x1, y1)], width, c)

    def arc(self, cx, cy, r, width, start, sweep, c):
        self.big.arc(cx * self.k, cy * self.k, r * self.k, width * self.k, start, sweep, c)

    def circle(self, cx, cy, r, width, c):
        """A ring of the given width centred on the circle of radius r."""
        self.arc(cx, cy, r, width, 0, 360, c)

    def rounded_rect(self, l, t, r, b, radius, c):
        """Fills a rectangle with rounded corners."""
        k = self.k
        self.big.rounded_rect(l * k, t * k, r * k, b * k, radius * k, c)

    def finish(self):
        return self.big.downsampled(self.k)
