"""The face of "FACE.bmp": a calm, friendly face that looks straight at you.

It is meant to keep someone company alone at night, and to be a little odd
about it: the eyes are a touch too big, too round and too far apart, the
gaze never moves, and the smile is a shade wider than a smile should be.

The scene turns the white around the face black by a flood fill from the
top-left pixel and fades the face in and out through dither masks, so:
the white goes all round the face in one piece, everything that touches it
is one dark outline colour with no blended fringe, and pure white appears
nowhere else (the whites of the eyes are a warm off-white).

Design coordinates are pixels of the 300 x 400 picture.
"""

from raster import Canvas, Clip, Ellipse, Polygon, Stroke, arc_points, bmp24

WIDTH, HEIGHT = 300, 400

PALETTE = [
    ("white", (255, 255, 255)),    # the background the scene floods black
    ("edge", (58, 36, 50)),        # the one colour that touches the background
    ("skin", (250, 224, 200)),
    ("shade", (232, 192, 170)),
    ("cheek", (244, 168, 160)),
    ("hair", (74, 52, 66)),
    ("sheen", (112, 84, 104)),
    ("eye", (246, 242, 232)),      # never pure white: that is the background's
    ("iris", (64, 112, 118)),
    ("pupil", (22, 20, 30)),
    ("glint", (252, 250, 240)),
    ("lips", (170, 70, 88)),
]

EDGE = 5   # outline of the head, ears and hair
THIN = 3   # outline of the eyes

HEAD = (150, 214, 110, 152)   # centre x, centre y, half width, half height
EYES = (100, 200)             # eye centres, x; a little too far apart
EYE_Y = 214


def _hair():
    """A neat bowl cut: a cap over the crown, a fringe that hangs lowest in
    the middle, and two narrow locks in front of the ears."""
    cx, cy, rx, ry = HEAD
    crown = Ellipse(cx, cy - 12, rx + 10, ry + 4)
    lock = rx - 18   # inner edge of each lock, from the middle
    outline = [(cx - rx - 20, cy + 36), (cx - lock, cy + 36)]
    outline += arc_points(cx, cy - 150, lock, 96, 160, 20, 20)
    outline += [(cx + lock, cy + 36), (cx + rx + 20, cy + 36),
                (cx + rx + 20, 0), (cx - rx - 20, 0)]
    return [(Clip(crown, Polygon(outline)), "hair", "edge", EDGE)]


def _ears():
    cx, cy, rx, _ = HEAD
    parts = []
    for side in (-1, 1):
        ex = cx + side * (rx - 4)
        parts.append((Ellipse(ex, cy + 18, 20, 30, side * 10), "skin", "edge", EDGE))
        parts.append((Ellipse(ex + side * 3, cy + 20, 9, 16, side * 10), "shade", None, 0))
    return parts


def _eye(x):
    """A big round eye that looks straight out, with a lid line above it."""
    y = EYE_Y
    return [
        (Ellipse(x, y + 24, 26, 8), "shade", None, 0),               # tired shadow below
        (Ellipse(x, y, 31, 33), "eye", "edge", THIN),
        (Ellipse(x, y + 2, 20), "iris", None, 0),
        (Ellipse(x, y + 2, 10), "pupil", None, 0),
        (Ellipse(x - 8, y - 7, 5), "glint", None, 0),
        (Ellipse(x + 7, y + 10, 2.5), "glint", None, 0),
        (Stroke(arc_points(x, y + 2, 36, 40, 200, 340, 14), 4), "edge", None, 0),
    ]


def _brows():
    # Thin, high and level: a face that is interested in you, and calm.
    return [(Stroke(arc_points(x, EYE_Y - 30, 24, 10, 205, 335, 10), 6), "hair", None, 0)
            for x in EYES]


def _nose_and_mouth():
    cx = HEAD[0]
    return [
        (Stroke(arc_points(cx, 268, 10, 7, 25, 155, 8), 4), "shade", None, 0),
        (Ellipse(cx - 6, 272, 2.4), "edge", None, 0),
        (Ellipse(cx + 6, 272, 2.4), "edge", None, 0),
        # A closed smile, a little too wide, its corners tucked up.
        (Stroke(arc_points(cx, 284, 58, 30, 18, 162, 24), 5), "lips", None, 0),
        (Stroke([(cx - 58, 290), (cx - 62, 284)], 4), "lips", None, 0),
        (Stroke([(cx + 58, 290), (cx + 62, 284)], 4), "lips", None, 0),
    ]


def face_parts():
    cx, cy, rx, ry = HEAD
    parts = _ears()
    parts.append((Ellipse(cx, cy, rx, ry), "skin", "edge", EDGE))
    # A crescent of shadow along the chin, thinning out towards the ears.
    parts.append((Ellipse(cx, cy + 14, rx - 16, ry - 14), "shade", None, 0))
    parts.append((Ellipse(cx, cy - 2, rx - 12, ry - 24), "skin", None, 0))
    for x in EYES:
        parts.append((Ellipse(x - 14 if x < cx else x + 14, 276, 19, 12), "cheek", None, 0))
    parts += _hair()
    parts.append((Clip(Ellipse(cx - 50, cy - 118, 40, 12, -18), Ellipse(cx, cy - 14, rx + 4, ry)),
                  "sheen", None, 0))
    for x in EYES:
        parts += _eye(x)
    parts += _brows()
    parts += _nose_and_mouth()
    return parts


def face_canvas():
    canvas = Canvas(WIDTH, HEIGHT, PALETTE, "white")
    canvas.draw(face_parts())
    return canvas


def face_bmp():
    """The picture as the scene reads it: a 24-bit BMP."""
    canvas = face_canvas()
    # White cut off from the corner would stay white on the black screen,
    # and a face that reaches the edge would split the background.
    pocket = canvas.enclosed((0, 0))
    if pocket:
        raise SystemExit("FACE.bmp: %d white pixels cut off from the background" % pocket)
    return bmp24(canvas)
