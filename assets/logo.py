"""The logo mark: a minted medallion that turns once about its upright axis.

The mark belongs to no firm in particular: a bold ring with an arrow running
out of its lower right (a "Q" on the move) around a four-pointed star, the
same mark as the logo still of the preview.  It is struck on both faces of
a thick medallion, navy with an orange ring in front, orange with a navy
ring behind, so the turn shows which way the medallion faces.

The scene plays 19 steps, 110 ms apart: step t is frame t of "ROGO_1.png"
for t = 0..8 and frame t - 9 of "ROGO_2.png" for t = 9..18.  Step t shows the
medallion turned by t/19 of a whole turn, so the last step leads back into
the first without a jump.  The frames the scene never shows (1: 9 and 10,
2: 10) carry the steps that would follow, so each strip reads as one run.

The medallion is seen from far away (no perspective): a face turned by an
angle is the flat design squeezed sideways by the cosine, and the rim is
the band swept between the two faces.  The scene recolours the background
that touches (1, 1), so the background colour is used for nothing else, one
dark outline goes all round the medallion, and every frame keeps a wide
margin of background so the background stays one piece along the strip.
"""

import math

from raster import Canvas, Ellipse, Polygon

STRIP_WIDTH, STRIP_HEIGHT = 5404, 491
SIDE = 491
FRAMES = 11      # frames in a strip, shown or not
STEPS = 19       # steps of the turn the scene plays
STRIP_1_STEPS = 9

# A frame's top-left corner is (1 + SIDE k, 1); its last row would be row 491
# of the strip, which does not exist, so the scene shows only 490 rows of it.
# The medallion sits in the middle of those.
SHOWN_ROWS = SIDE - 1

RADIUS = 196      # of the faces
THICKNESS = 30    # between the faces
BEVEL = 16        # gold band round the edge of each face
OUTLINE = 4       # round the whole medallion
FACE_LINE = 3     # between the rim and a face
INNER_LINE = 2    # between the bevel and the field
MARK_LINE = 4     # white line round the mark

PAPER = ("paper", (200, 226, 214))
INK = ("ink", (18, 22, 44))

# Colours that fade a little as a face turns away from the light.
BASES = {
    "navy": (30, 48, 110),
    "orange": (248, 138, 28),
    "yellow": (255, 218, 64),
    "white": (255, 255, 255),
    "gold": (236, 186, 58),
    "rim": (196, 142, 36),
}
# Face, ring and star colours of the two faces; the bevel and lines are shared.
FRONT = dict(field="navy", ring="orange", star="yellow")
BACK = dict(field="orange", ring="navy", star="white")

# Light in 1/25 steps: a face seen square on is at full strength.
LEVELS = 25


def _level(light):
    return int(round(light * LEVELS))


def _shade(rgb, level):
    return tuple(int(round(c * level / LEVELS)) for c in rgb)


def face_level(step):
    return _level(0.72 + 0.28 * abs(math.cos(_angle(step))))


def rim_level(step):
    # The rim catches the light when it turns towards the viewer.
    return _level(0.8 + 0.2 * abs(math.sin(_angle(step))))


def _angle(step):
    return 2 * math.pi * step / STEPS


def palette():
    levels = sorted({face_level(t) for t in range(STEPS)} | {rim_level(t) for t in range(STEPS)})
    entries = [PAPER, INK]
    for name, rgb in BASES.items():
        for level in levels:
            entries.append(("%s.%d" % (name, level), _shade(rgb, level)))
    assert all(rgb != PAPER[1] for _, rgb in entries[1:]), "the background colour is taken"
    assert len(entries) <= 256
    return entries


class Swept:
    """The region an ellipse covers as it slides sideways to another place:
    row by row, from the leftmost to the rightmost of the two."""

    def __init__(self, a, b):
        self.a, self.b = a, b

    def bbox(self, grow):
        ta, ba = self.a.bbox(grow)
        tb, bb = self.b.bbox(grow)
        return min(ta, tb), max(ba, bb)

    def spans(self, y, grow):
        both = self.a.spans(y, grow) + self.b.spans(y, grow)
        if not both:
            return []
        return [(min(lo for lo, _ in both), max(hi for _, hi in both))]


def _star_points(r_out, r_in):
    pts = []
    for k in range(8):
        r = r_out if k % 2 == 0 else r_in
        a = math.radians(-90 + 45 * k)
        pts.append((r * math.cos(a), r * math.sin(a)))
    return pts


def _tail_points():
    """The arrow's shaft from inside the ring out to its head, lower right."""
    d = (math.sqrt(0.5), math.sqrt(0.5))
    n = (-d[1], d[0])
    half = 17
    shaft = [(80, half), (136, half), (136, -half), (80, -half)]
    head = [(128, 40), (168, 0), (128, -40)]
    place = lambda pts: [(a * d[0] + b * n[0], a * d[1] + b * n[1]) for a, b in pts]
    return place(shaft), place(head)


RING_OUT, RING_IN = 96, 62
STAR = _star_points(42, 14)
SHAFT, HEAD = _tail_points()


def draw_step(canvas, step, left, top):
    """Step `step` of the turn into the frame whose top-left corner is (left, top)."""
    theta = _angle(step)
    c, s = math.cos(theta), math.sin(theta)
    squeeze = abs(c)
    cx = left + SIDE / 2
    cy = top + SHOWN_ROWS / 2
    # The two faces, side by side as the turn has moved them.
    front_x = cx + THICKNESS / 2 * s
    back_x = cx - THICKNESS / 2 * s
    face_x, scheme = (front_x, FRONT) if c > 0 else (back_x, BACK)

    fl, rl = face_level(step), rim_level(step)
    col = lambda name, level=fl: "%s.%d" % (name, level)

    def disc(radius, u=0.0, v=0.0):
        return Ellipse(face_x + u * squeeze, cy + v, radius * squeeze, radius)

    def poly(points):
        return Polygon([(face_x + u * squeeze, cy + v) for u, v in points])

    body = Swept(Ellipse(front_x, cy, RADIUS * squeeze, RADIUS),
                 Ellipse(back_x, cy, RADIUS * squeeze, RADIUS))
    canvas.fill(body, INK[0], OUTLINE)
    canvas.fill(body, col("rim", rl))

    face = disc(RADIUS)
    canvas.fill(face, INK[0], FACE_LINE)
    canvas.fill(face, col("gold"))
    field = disc(RADIUS - BEVEL)
    canvas.fill(field, INK[0], INNER_LINE)
    canvas.fill(field, col(scheme["field"]))

    # The ring and its arrow are one shape with one white line round it.
    mark = [disc(RING_OUT), poly(SHAFT), poly(HEAD)]
    for shape in mark:
        canvas.fill(shape, col("white"), MARK_LINE)
    for shape in mark:
        canvas.fill(shape, col(scheme["ring"]))
    hole = disc(RING_IN)
    canvas.fill(hole, col("white"), MARK_LINE)
    canvas.fill(hole, col(scheme["field"]))
    canvas.fill(poly(STAR), col(scheme["star"]))


def strip_steps(strip):
    """The step of the turn in each frame of strip 1 or 2."""
    first = 0 if strip == 1 else STRIP_1_STEPS
    return [(first + k) % STEPS for k in range(FRAMES)]


def strip_canvas(strip):
    canvas = Canvas(STRIP_WIDTH, STRIP_HEIGHT, palette(), PAPER[0])
    for k, step in enumerate(strip_steps(strip)):
        draw_step(canvas, step, 1 + SIDE * k, 1)
    _check(canvas, strip)
    return canvas


def _check(canvas, strip):
    """The scene floods the background from (1, 1): it must be one piece
    and hold nothing of the medallion's."""
    paper = canvas.index[PAPER[0]]
    w = canvas.width
    pixels = bytes(canvas.pixels)
    assert pixels[w + 1] == paper, "ROGO_%d.png: (1, 1) is not background" % strip
    # Every row of the medallion is one unbroken run: no background is
    # closed in, and with full background rows above and below each frame
    # and columns between them, the background is connected.
    for k in range(FRAMES):
        x0 = 1 + SIDE * k
        assert set(pixels[w + x0:w + x0 + SIDE]) == {paper}, "frame %d touches row 1" % k
        for y in range(STRIP_HEIGHT):
            row = pixels[y * w + x0:y * w + min(w, x0 + SIDE)]
            if row[0] != paper or row[-1] != paper:
                raise SystemExit("ROGO_%d.png frame %d: row %d meets the frame's edge" % (strip, k, y))
            figure = row.strip(bytes([paper]))
            if bytes([paper]) in figure:
                raise SystemExit("ROGO_%d.png frame %d: background closed in on row %d" % (strip, k, y))
