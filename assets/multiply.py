"""The multiply scene's pictures: a sitting cat ("NEKO_W.png") and a cheerful
cartoon poop ("UNKO.png").

Each file holds its figure twice, one half above the other: on top the mask,
black where the figure is and white around it; below, the figure itself on
black. The scene cuts the figure out with the mask half and adds the figure
half into the hole, scaling both halves onto one place of FIGURE_W x
FIGURE_H pixels (the size of the saver window's Image2):

- the place is PictureRight = width - 1 columns wide and SplitRow rows high;
- both halves leave out column 0 and the last column, so their columns are
  one fewer than the place's;
- the mask half is rows 1 .. SplitRow - 1, a row fewer than the place;
- the figure half is rows SplitRow + 1 .. height - 1: as many rows as the
  place for the cat (odd height, SplitRow = height / 2), and three more for
  the poop (SplitRow = height / 2 - 2).

So the figures are drawn at the size of the place, and the halves are made
from the drawing by the scene's own nearest-pixel rule (place pixel d takes
source pixel s0 + d * sn / dn). The generator then replays the scene's two
copies and asserts that the hole and the figure match pixel for pixel.

Design coordinates are pixels of the place. Nothing is drawn into its first
two rows or columns: the stretched mask shows its first row and column
twice, so the place's row 0 must look like its row 1, and column 0 like
column 1. No figure pixel is pure black, so the figure is exactly the pixels
that are not black.
"""

from raster import Canvas, Clip, Ellipse, Polygon, Stroke, indexed_png, rect

FIGURE_W, FIGURE_H = 97, 105
FILE_W = FIGURE_W + 1
EDGE = 2   # outline width of the big parts
THIN = 1   # outline width of the details

BLACK = (0, 0, 0)
WHITE = (255, 255, 255)

CAT_PALETTE = [
    ("back", BLACK),
    ("edge", (52, 44, 56)),
    ("fur", (250, 248, 242)),
    ("shade", (222, 216, 210)),
    ("ginger", (238, 150, 62)),
    ("pink", (246, 160, 170)),
    ("eye", (44, 40, 58)),
    ("glint", (255, 255, 255)),
    ("cheek", (250, 190, 190)),
]

POOP_PALETTE = [
    ("back", BLACK),
    ("edge", (74, 42, 20)),
    ("brown", (152, 94, 44)),
    ("light", (198, 138, 78)),
    ("white", (255, 255, 255)),
    ("pupil", (36, 24, 22)),
    ("mouth", (120, 32, 40)),
    ("tongue", (240, 120, 140)),
    ("cheek", (236, 138, 116)),
]


# --------------------------------------------------------------------------
# The figures


def cat_parts():
    """A white cat with ginger patches, sitting and facing us, its tail
    curled round to the right."""
    parts = []
    # The tail sweeps out behind the body and curls up at the right.
    tail = [(62, 94), (75, 96), (84, 90), (87, 80), (84, 70)]
    parts.append((Stroke(tail, 8), "fur", "edge", EDGE))
    parts.append((Clip(Stroke(tail, 8), Ellipse(85, 71, 8, 10)), "ginger", None, 0))
    # Body and chest.
    body = Ellipse(48, 75, 26, 23)
    parts.append((body, "fur", "edge", EDGE))
    parts.append((Clip(Ellipse(30, 70, 14, 20), body), "shade", None, 0))
    parts.append((Ellipse(48, 82, 13, 14), "shade", None, 0))
    parts.append((Ellipse(48, 80, 12, 13), "fur", None, 0))
    # Front paws side by side, toes marked.
    for cx in (39, 57):
        parts.append((Ellipse(cx, 94, 8, 5), "fur", "edge", EDGE))
        for dx in (-2.5, 2.5):
            parts.append((Stroke([(cx + dx, 92), (cx + dx, 95)], 1), "shade", None, 0))
    # Ears behind the head, pink inside; the left one ginger.
    for sign, colour in ((-1, "ginger"), (1, "fur")):
        outer = Polygon([(48 + sign * 30, 33), (48 + sign * 27, 5), (48 + sign * 6, 17)])
        inner = Polygon([(48 + sign * 26, 27), (48 + sign * 25, 11), (48 + sign * 12, 19)])
        parts.append((outer, colour, "edge", EDGE))
        parts.append((inner, "pink", None, 0))
    head = Ellipse(48, 39, 32, 25)
    parts.append((head, "fur", "edge", EDGE))
    # A ginger patch over the left eye and ear.
    parts.append((Clip(Ellipse(26, 24, 20, 16), head), "ginger", None, 0))
    # Big round eyes with a glint each.
    for ex in (35, 61):
        parts.append((Ellipse(ex, 39, 5.5, 7), "eye", None, 0))
        parts.append((Ellipse(ex - 1.8, 36, 2.2), "glint", None, 0))
        parts.append((Ellipse(ex + 1.8, 42.5, 1.1), "glint", None, 0))
    # Pink cheeks.
    for cx in (26, 70):
        parts.append((Ellipse(cx, 48, 5, 3), "cheek", None, 0))
    # Nose, and the little w-shaped mouth under it.
    parts.append((Polygon([(44.5, 45.5), (51.5, 45.5), (48, 49.5)]), "pink", None, 0))
    mouth = [(42.5, 50), (44, 51.5), (46, 52), (48, 50.5), (50, 52), (52, 51.5), (53.5, 50)]
    parts.append((Stroke(mouth, 1.2), "edge", None, 0))
    # Whiskers reach out past the face.
    for sign in (-1, 1):
        for y0, y1 in ((46, 43), (50, 51)):
            parts.append((Stroke([(48 + sign * 20, y0), (48 + sign * 42, y1)], 1.2),
                          "edge", None, 0))
    return parts


def poop_parts():
    """Three soft-serve tiers with a curled tip, big eyes and a wide smile."""
    parts = []
    tiers = [Ellipse(48, 86, 43, 15), Ellipse(48, 65, 33, 13), Ellipse(48, 46, 23, 11)]
    # The curled tip rises out of the top tier and bends over to the right.
    tip = Polygon([(37, 44), (39, 34), (44, 27), (50, 22), (55, 17), (58, 11), (63, 9),
                   (64, 15), (62, 23), (59, 31), (59, 44)])
    for shape in [tiers[0], tiers[1], tip, tiers[2]]:
        parts.append((shape, "brown", "edge", EDGE))
        # A soft highlight on the upper left of each tier.
        if isinstance(shape, Ellipse):
            glow = Ellipse(shape.cx - shape.rx * 0.45, shape.cy - shape.ry * 0.45,
                           shape.rx * 0.35, shape.ry * 0.28)
            parts.append((glow, "light", None, 0))
    parts.append((Clip(Ellipse(55, 22, 2.5, 6, 35), tip), "light", None, 0))
    # Eyes on the middle tier.
    for ex in (36, 60):
        parts.append((Ellipse(ex, 64, 8, 9), "white", "edge", THIN))
        parts.append((Ellipse(ex + 1, 66, 4.5, 5.5), "pupil", None, 0))
        parts.append((Ellipse(ex - 0.5, 63.5, 1.8), "white", None, 0))
    # A wide open smile with a tongue on the bottom tier.
    smile = Clip(Ellipse(48, 79, 16, 12), rect(28, 79, 68, 96))
    parts.append((smile, "mouth", "edge", THIN))
    parts.append((Clip(Ellipse(48, 89, 9, 5), smile), "tongue", None, 0))
    for cx in (22, 74):
        parts.append((Ellipse(cx, 80, 6, 3.5), "cheek", None, 0))
    return parts


# --------------------------------------------------------------------------
# The two-half file


def source_of(d, dn, s0, sn):
    """The source pixel that the scene's stretched copy takes for place pixel d."""
    return s0 + d * sn // dn


def halves(figure, height, split):
    """The file of width FILE_W and the given height whose mask half (rows
    1 .. split - 1) and figure half (rows split + 1 .. height - 1) scale onto
    the figure's place."""
    assert (figure.width, figure.height) == (FIGURE_W, FIGURE_H) == (FILE_W - 1, split)
    back = figure.index["back"]
    palette = list(zip(figure.names, figure.colours)) + [("mask", WHITE)]
    out = Canvas(FILE_W, height, palette, "back")
    white = out.index["mask"]

    def figure_row(y):
        return figure.pixels[y * FIGURE_W:(y + 1) * FIGURE_W]

    def file_row(rows_from, rows_to, fill):
        """Each file row of the span takes the place row that samples it; a
        row that no place row samples repeats the one above it."""
        sampled = {}
        for d in range(FIGURE_H):
            s = source_of(d, FIGURE_H, rows_from, rows_to - rows_from)
            row = bytes(figure_row(d))
            if s in sampled:
                # Two place rows from one file row: the drawing must agree.
                assert sampled[s] == row, "place rows %d and one before differ" % d
            sampled[s] = row
        last = sampled[rows_from]
        for r in range(rows_from, rows_to):
            last = sampled.get(r, last)
            fill(r, last)

    def put(r, row, mask):
        # Place column d takes file column 1 + d * (FIGURE_W - 1) // FIGURE_W:
        # columns 0 and 1 of the place both come from file column 1, and
        # every other place column d from file column d.
        assert row[0] == row[1], "the place's first two columns differ"
        for c in range(1, FILE_W - 1):
            v = row[c]
            if mask:
                v = white if v == back else back
            out.pixels[r * FILE_W + c] = v

    for r in range(0, split + 1):
        for c in range(FILE_W):
            out.pixels[r * FILE_W + c] = white
    file_row(1, split, lambda r, row: put(r, row, True))
    file_row(split + 1, height, lambda r, row: put(r, row, False))
    return out


def replay(picture, split):
    """What the scene's two stretched copies make of the file on the place:
    the hole (set of pixels the mask turns black) and the figure's colours."""
    w, h = picture.width, picture.height
    right = w - 1
    hole, colours = set(), {}
    for y in range(split):
        my = source_of(y, split, 1, split - 1)
        fy = source_of(y, split, split + 1, h - split - 1)
        for x in range(right):
            sx = source_of(x, right, 1, right - 1)
            if picture.colours[picture.pixels[my * w + sx]] == BLACK:
                hole.add((x, y))
            colour = picture.colours[picture.pixels[fy * w + sx]]
            if colour != BLACK:
                colours[(x, y)] = colour
    return hole, colours


def two_half_picture(name, parts, palette, height, split):
    figure = Canvas(FIGURE_W, FIGURE_H, palette, "back")
    figure.draw(parts)
    drawn = {(x, y) for y in range(FIGURE_H) for x in range(FIGURE_W)
             if figure.names[figure.pixels[y * FIGURE_W + x]] != "back"}
    assert BLACK not in [c for n, c in zip(figure.names, figure.colours) if n != "back"]
    # A margin all round: nothing in the first two rows and columns, and
    # room at the far edges too.
    assert all(2 <= x < FIGURE_W - 2 and 2 <= y < FIGURE_H - 2 for x, y in drawn), name
    picture = halves(figure, height, split)
    hole, colours = replay(picture, split)
    if hole != set(colours) or hole != drawn:
        raise SystemExit("%s: the mask does not match the figure (%d pixels apart)"
                         % (name, len(hole ^ set(colours)) + len(hole ^ drawn)))
    for (x, y), colour in colours.items():
        assert colour == figure.colours[figure.pixels[y * FIGURE_W + x]], (name, x, y)
    return picture


# The cat: an odd height, so the figure half is as tall as the place.
CAT_HEIGHT, CAT_SPLIT = 2 * FIGURE_H + 1, FIGURE_H
# The poop: its split lies two rows above the middle.
POOP_HEIGHT = 2 * (FIGURE_H + 2)
POOP_SPLIT = POOP_HEIGHT // 2 - 2


def cat_picture():
    return two_half_picture("NEKO_W.png", cat_parts(), CAT_PALETTE, CAT_HEIGHT, CAT_SPLIT)


def poop_picture():
    return two_half_picture("UNKO.png", poop_parts(), POOP_PALETTE, POOP_HEIGHT, POOP_SPLIT)


def cat_png():
    return indexed_png(cat_picture())


def poop_png():
    return indexed_png(poop_picture())
