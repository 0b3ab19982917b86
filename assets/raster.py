"""A small hard-edged rasterizer and the PNG, BMP and WAV writers.

Every shape answers one question: which pixels of row y does it cover, as a
list of closed intervals of x.  A pixel belongs to a shape when its centre
lies inside, and nothing is blended, so every picture keeps exact palette
colours and the backgrounds stay one flat colour that a flood fill can find.

Shapes can be grown by a margin: a shape grown by its outline width and
painted in the outline colour, then painted again at its own size in its own
colour, gets a drawn edge of that width.
"""

import math
import struct
import zlib

# --------------------------------------------------------------------------
# Interval helpers (closed intervals of real x)


def _union(intervals):
    intervals = sorted(i for i in intervals if i[0] <= i[1])
    merged = []
    for lo, hi in intervals:
        if merged and lo <= merged[-1][1]:
            if hi > merged[-1][1]:
                merged[-1][1] = hi
        else:
            merged.append([lo, hi])
    return [tuple(i) for i in merged]


def _intersect(a, b):
    result = []
    for alo, ahi in a:
        for blo, bhi in b:
            lo, hi = max(alo, blo), min(ahi, bhi)
            if lo <= hi:
                result.append((lo, hi))
    return _union(result)


# --------------------------------------------------------------------------
# Placement: rotation about the origin, uniform scale, then translation.


class Place:
    def __init__(self, angle=0.0, scale=1.0, dx=0.0, dy=0.0):
        self.angle, self.scale, self.dx, self.dy = angle, scale, dx, dy
        rad = math.radians(angle)
        self._c, self._s = math.cos(rad) * scale, math.sin(rad) * scale

    def point(self, p):
        x, y = p
        return (x * self._c - y * self._s + self.dx, x * self._s + y * self._c + self.dy)


def turn_about(pivot, angle, shift=(0.0, 0.0)):
    """Rotate by angle degrees about pivot, then move by shift."""
    px, py = pivot
    rad = math.radians(angle)
    c, s = math.cos(rad), math.sin(rad)
    dx = px - (px * c - py * s) + shift[0]
    dy = py - (px * s + py * c) + shift[1]
    return Place(angle, 1.0, dx, dy)


# --------------------------------------------------------------------------
# Shapes


class Ellipse:
    def __init__(self, cx, cy, rx, ry=None, angle=0.0):
        self.cx, self.cy, self.rx = cx, cy, rx
        self.ry = rx if ry is None else ry
        self.angle = angle

    def placed(self, place):
        cx, cy = place.point((self.cx, self.cy))
        return Ellipse(cx, cy, self.rx * place.scale, self.ry * place.scale,
                       self.angle + place.angle)

    def bbox(self, grow):
        r = max(self.rx, self.ry) + grow
        return self.cy - r, self.cy + r

    def spans(self, y, grow):
        rx, ry = self.rx + grow, self.ry + grow
        if rx <= 0 or ry <= 0:
            return []
        rad = math.radians(self.angle)
        c, s = math.cos(rad), math.sin(rad)
        dy = y - self.cy
        # Points (cx + t, y) in the ellipse's own axes: u = t c + dy s, v = -t s + dy c.
        a = (c * c) / (rx * rx) + (s * s) / (ry * ry)
        b = 2 * dy * (c * s / (rx * rx) - c * s / (ry * ry))
        k = (dy * s) ** 2 / (rx * rx) + (dy * c) ** 2 / (ry * ry) - 1
        disc = b * b - 4 * a * k
        if disc < 0:
            return []
        root = math.sqrt(disc)
        return [(self.cx + (-b - root) / (2 * a), self.cx + (-b + root) / (2 * a))]


class Polygon:
    def __init__(self, points):
        self.points = [tuple(p) for p in points]

    def placed(self, place):
        return Polygon([place.point(p) for p in self.points])

    def bbox(self, grow):
        ys = [p[1] for p in self.points]
        return min(ys) - grow, max(ys) + grow

    def spans(self, y, grow):
        crossings = []
        pts = self.points
        for i in range(len(pts)):
            (x0, y0), (x1, y1) = pts[i], pts[(i + 1) % len(pts)]
            if (y0 <= y < y1) or (y1 <= y < y0):
                crossings.append(x0 + (y - y0) * (x1 - x0) / (y1 - y0))
        crossings.sort()
        inside = [(crossings[i], crossings[i + 1]) for i in range(0, len(crossings) - 1, 2)]
        if grow > 0:
            edge = Stroke(pts + [pts[0]], 2 * grow)
            inside = inside + edge.spans(y, 0)
        return _union(inside)


class Stroke:
    """A thick polyline with round caps and joins."""

    def __init__(self, points, width):
        self.points = [tuple(p) for p in points]
        self.width = width

    def placed(self, place):
        return Stroke([place.point(p) for p in self.points], self.width * place.scale)

    def bbox(self, grow):
        ys = [p[1] for p in self.points]
        r = self.width / 2 + grow
        return min(ys) - r, max(ys) + r

    def spans(self, y, grow):
        r = self.width / 2 + grow
        if r <= 0:
            return []
        parts = []
        pts = self.points
        for p in pts:
            parts += Ellipse(p[0], p[1], r).spans(y, 0)
        for (x0, y0), (x1, y1) in zip(pts, pts[1:]):
            length = math.hypot(x1 - x0, y1 - y0)
            if length == 0:
                continue
            nx, ny = -(y1 - y0) / length * r, (x1 - x0) / length * r
            band = Polygon([(x0 + nx, y0 + ny), (x1 + nx, y1 + ny),
                            (x1 - nx, y1 - ny), (x0 - nx, y0 - ny)])
            parts += band.spans(y, 0)
        return _union(parts)


class Clip:
    """The part of one shape that lies inside another."""

    def __init__(self, shape, window):
        self.shape, self.window = shape, window

    def placed(self, place):
        return Clip(self.shape.placed(place), self.window.placed(place))

    def bbox(self, grow):
        return self.shape.bbox(grow)

    def spans(self, y, grow):
        return _intersect(self.shape.spans(y, grow), self.window.spans(y, grow))


def rect(x0, y0, x1, y1):
    return Polygon([(x0, y0), (x1, y0), (x1, y1), (x0, y1)])


def rounded_rect(x0, y0, x1, y1, r, steps=6):
    pts = []
    corners = [(x1 - r, y0 + r, -90), (x1 - r, y1 - r, 0), (x0 + r, y1 - r, 90), (x0 + r, y0 + r, 180)]
    for cx, cy, start in corners:
        for k in range(steps + 1):
            a = math.radians(start + 90 * k / steps)
            pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return Polygon(pts)


def arc_points(cx, cy, rx, ry, start, end, steps=16):
    """Points along an elliptical arc, angles in degrees (0 = right, 90 = down)."""
    return [(cx + rx * math.cos(math.radians(start + (end - start) * k / steps)),
             cy + ry * math.sin(math.radians(start + (end - start) * k / steps)))
            for k in range(steps + 1)]


# --------------------------------------------------------------------------
# Canvas of palette indexes


class Canvas:
    def __init__(self, width, height, palette, background):
        """palette: list of (name, (r, g, b)); background: a palette name."""
        self.width, self.height = width, height
        self.names = [n for n, _ in palette]
        self.colours = [c for _, c in palette]
        self.index = {n: i for i, n in enumerate(self.names)}
        self.pixels = bytearray([self.index[background]]) * (width * height)

    def fill(self, shape, colour, grow=0.0):
        value = self.index[colour]
        top, bottom = shape.bbox(grow)
        y0 = max(0, math.floor(top))
        y1 = min(self.height - 1, math.ceil(bottom))
        w = self.width
        for y in range(y0, y1 + 1):
            row = y * w
            for lo, hi in shape.spans(y + 0.5, grow):
                x0 = max(0, math.ceil(lo - 0.5))
                x1 = min(w - 1, math.floor(hi - 0.5))
                if x0 <= x1:
                    self.pixels[row + x0:row + x1 + 1] = bytes([value]) * (x1 - x0 + 1)

    def draw(self, items, place=None, px_per_unit=1.0):
        """Paint a list of (shape, fill colour, outline colour or None, outline width).

        Outline widths are in design units; after scaling, an outline never
        shrinks below one pixel, so small renderings keep their edges.
        """
        for shape, colour, line, width in items:
            if place is not None:
                shape = shape.placed(place)
            if line is not None and width > 0:
                self.fill(shape, line, max(1.0, round(width * px_per_unit)))
            if colour is not None:
                self.fill(shape, colour)

    def enclosed(self, seed):
        """How many pixels of seed's colour the region around seed does not reach."""
        value = self.pixels[seed[1] * self.width + seed[0]]
        reached = self.region(seed)
        return sum(1 for i, v in enumerate(self.pixels) if v == value and not reached[i])

    def region(self, seed):
        """The 4-connected region of seed's colour, as a bytearray mask."""
        w, h = self.width, self.height
        start = seed[1] * w + seed[0]
        value = self.pixels[start]
        mask = bytearray(w * h)
        mask[start] = 1
        todo = [start]
        while todo:
            i = todo.pop()
            x = i % w
            for j, ok in ((i - 1, x > 0), (i + 1, x < w - 1), (i - w, i >= w), (i + w, i + w < w * h)):
                if ok and not mask[j] and self.pixels[j] == value:
                    mask[j] = 1
                    todo.append(j)
        return mask


# --------------------------------------------------------------------------
# File writers


def _chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def indexed_png(canvas, bit_depth=8):
    """An indexed-colour PNG (colour type 3) of the canvas, non-interlaced."""
    assert bit_depth in (4, 8)
    assert len(canvas.colours) <= (1 << bit_depth)
    w, h = canvas.width, canvas.height
    raw = bytearray()
    for y in range(h):
        row = canvas.pixels[y * w:(y + 1) * w]
        raw.append(0)
        if bit_depth == 8:
            raw += row
        else:
            padded = row + bytes(len(row) % 2)
            raw += bytes((padded[i] << 4) | padded[i + 1] for i in range(0, len(padded), 2))
    plte = b"".join(bytes(c) for c in canvas.colours)
    return (b"\x89PNG\r\n\x1a\n"
            + _chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, bit_depth, 3, 0, 0, 0))
            + _chunk(b"PLTE", plte)
            + _chunk(b"IDAT", zlib.compress(bytes(raw), 9))
            + _chunk(b"IEND", b""))


def bmp24(canvas):
    """An uncompressed, bottom-up 24-bit BMP of the canvas."""
    w, h = canvas.width, canvas.height
    stride = (w * 3 + 3) & ~3
    pixels = bytearray()
    for y in range(h - 1, -1, -1):
        row = bytearray()
        for v in canvas.pixels[y * w:(y + 1) * w]:
            r, g, b = canvas.colours[v]
            row += bytes((b, g, r))
        pixels += row + bytes(stride - len(row))
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    header = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(pixels), 0, 0, 14 + len(info))
    return header + info + bytes(pixels)


def pcm16(samples):
    """Clamp float samples in -1..1 to little-endian 16-bit PCM bytes."""
    out = bytearray()
    for s in samples:
        v = int(round(s * 32767))
        out += struct.pack("<h", max(-32768, min(32767, v)))
    return bytes(out)
