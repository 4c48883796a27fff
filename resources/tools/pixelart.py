"""Small raster canvas for drawing our own icons and pictures, written as PNG
with nothing but the standard library. Each picture script imports it:

    from pixelart import Canvas
    c = Canvas(16, 16)
    c.fill_rect(2, 2, 14, 14, (255, 163, 19))
    c.save("out.png")

Colours are (r, g, b) or (r, g, b, a); coordinates are pixels, rectangles
exclude their right and bottom edge."""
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
            r, g, b, a = self._rgba(c)
            if a == 255:
                self.px[y][x] = (r, g, b, 255)
            elif a > 0:
                br, bg, bb, ba = self.px[y][x]
                oa = a + ba * (255 - a) // 255
                mix = lambda s, d: (s * a + d * ba * (255 - a) // 255) // max(oa, 1)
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

    def save(self, path):
        raw = b"".join(b"\x00" + bytes(v for p in row for v in p) for row in self.px)
        chunk = lambda t, d: struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xFFFFFFFF)
        png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0))
        png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
        with open(path, "wb") as f:
            f.write(png)
