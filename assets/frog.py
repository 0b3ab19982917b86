"""The dancing frog: four poses on a 256 x 256 sky, and its face for the icon.

The frog is built from a handful of bold parts so that it still reads when
the scene shrinks a pose to a 30-pixel cell.  Every part has a dark green
edge (not black: the scene puts the frogs on black) and the sky colour is
used for nothing but the background, so a flood fill from (1, 1) takes the
sky and stops at the frog's edge.

Design coordinates are pixels of the 256 x 256 picture.  The upper body
(head, trunk, arms) leans about the hips; the legs stay planted.
"""

import math

from raster import Clip, Ellipse, Place, Stroke, rect, turn_about

PALETTE = [
    ("sky", (186, 224, 250)),
    ("black", (0, 0, 0)),          # the scene fills the background with black
    ("edge", (20, 72, 32)),
    ("green", (86, 188, 66)),
    ("belly", (216, 240, 150)),
    ("white", (255, 255, 255)),
    ("pupil", (24, 34, 28)),
    ("mouth", (150, 30, 50)),
    ("tongue", (242, 118, 140)),
    ("cheek", (246, 150, 140)),
]

EDGE = 5          # outline width of the big parts
THIN = 3          # outline width of the details
HIPS = (128, 222)  # the upper body leans about this point

# Each pose: the lean of the upper body (degrees, negative leans to the
# picture's left) and its sideways shift; the arms as elbow and hand points
# in the upright body's frame; the feet as (ankle x, ankle y, knee raise);
# where the pupils look and how wide the mouth opens.
POSES = {
    # 1: standing, hands low at the sides.
    1: dict(lean=0, shift=0, lift=0,
            left_arm=[(58, 184), (44, 200)], right_arm=[(198, 184), (212, 200)],
            feet=[(70, 238, 0), (186, 238, 0)], look=(0, 2), mouth=26),
    # 2: sway left, left hand up beside the head.
    2: dict(lean=-4, shift=-5, lift=0,
            left_arm=[(44, 160), (30, 98)], right_arm=[(198, 188), (210, 208)],
            feet=[(68, 238, 0), (184, 230, 10)], look=(-4, 0), mouth=28),
    # 4: the jump, arms flung up and legs spread.
    4: dict(lean=0, shift=0, lift=-12,
            left_arm=[(42, 142), (30, 92)], right_arm=[(214, 142), (226, 92)],
            feet=[(50, 224, 14), (206, 224, 14)], look=(0, -4), mouth=34),
}


def _mirrored(pose):
    """The same pose seen in a mirror: lean, arms and feet swap sides."""
    flip = lambda pts: [(256 - x, y) for x, y in pts]
    return dict(lean=-pose["lean"], shift=-pose["shift"], lift=pose["lift"],
                left_arm=flip(pose["right_arm"]), right_arm=flip(pose["left_arm"]),
                feet=[(256 - x, y, k) for x, y, k in reversed(pose["feet"])],
                look=(-pose["look"][0], pose["look"][1]), mouth=pose["mouth"])


# 3: sway right, right hand up.
POSES[3] = _mirrored(POSES[2])

# The whole frog is drawn a little smaller than its design so that raised
# hands and spread feet keep clear of the picture's edge: the sky must go
# round the frog in one piece.
FIT = Place(scale=0.94, dx=128 * 0.06, dy=132 * 0.06)


def _hand(shoulder, elbow, hand):
    """An arm with three round fingertips fanned out past the hand."""
    dx, dy = hand[0] - elbow[0], hand[1] - elbow[1]
    n = math.hypot(dx, dy)
    ux, uy = dx / n, dy / n
    parts = []
    for turn in (-36, 0, 36):
        a = math.radians(turn)
        fx = ux * math.cos(a) - uy * math.sin(a)
        fy = ux * math.sin(a) + uy * math.cos(a)
        parts.append((Ellipse(hand[0] + fx * 13, hand[1] + fy * 13, 6.5), "green", "edge", THIN))
    parts.append((Stroke([shoulder, elbow, hand], 21), "green", "edge", EDGE))
    return parts


def _leg(side, ankle_x, ankle_y, raise_knee):
    """A bent frog leg: a fat thigh and a long flat foot with three toes."""
    sign = -1 if side == "left" else 1
    knee = (128 + sign * 58, 206 - raise_knee)
    parts = [(Ellipse(knee[0], knee[1], 30, 22, sign * 35), "green", "edge", EDGE)]
    toe_x = ankle_x + sign * 26
    for dx, dy in ((0, -7), (6, 1), (0, 9)):
        parts.append((Ellipse(toe_x + sign * dx, ankle_y + dy - 2, 6), "green", "edge", THIN))
    parts.append((Stroke([(knee[0] - sign * 4, knee[1] + 10), (ankle_x, ankle_y),
                          (toe_x, ankle_y - 1)], 15), "green", "edge", EDGE))
    return parts


def face(look=(0, 2), mouth=26):
    """Head, eyes, mouth and cheeks, in the upright body's frame."""
    lx, ly = look
    parts = []
    for ex in (86, 170):
        parts.append((Ellipse(ex, 66, 34), "green", "edge", EDGE))          # eye bumps
    parts.append((Ellipse(128, 112, 86, 52), "green", "edge", EDGE))        # head
    for ex in (86, 170):
        parts.append((Ellipse(ex, 62, 25), "white", "edge", THIN))          # eyeballs
        parts.append((Ellipse(ex + lx, 64 + ly, 12), "pupil", None, 0))
        parts.append((Ellipse(ex + lx - 5, 58 + ly, 4.5), "white", None, 0))
    # A wide open smile: the lower half of an ellipse, with a tongue.
    smile = Clip(Ellipse(128, 118, 50, mouth), rect(60, 118, 196, 190))
    parts.append((smile, "mouth", "edge", THIN))
    parts.append((Clip(Ellipse(128, 118 + mouth - 2, 24, 13), smile), "tongue", None, 0))
    for cx in (60, 196):
        parts.append((Ellipse(cx, 124, 13, 8), "cheek", None, 0))
    for nx in (116, 140):
        parts.append((Ellipse(nx, 98, 3.5, 2.5), "edge", None, 0))
    return parts


def pose_parts(number):
    p = POSES[number]
    lift = Place(dy=p["lift"])
    body = turn_about(HIPS, p["lean"], (p["shift"], p["lift"]))
    parts = []
    for side, (ax, ay, knee) in zip(("left", "right"), p["feet"]):
        parts += [(s.placed(lift), c, e, w) for s, c, e, w in _leg(side, ax, ay, knee)]
    upper = [(Ellipse(128, 180, 62, 50), "green", "edge", EDGE),
             (Ellipse(128, 188, 42, 36), "belly", None, 0)]
    upper += _hand((92, 170), *p["left_arm"])
    upper += _hand((164, 170), *p["right_arm"])
    upper += face(p["look"], p["mouth"])
    parts += [(s.placed(body), c, e, w) for s, c, e, w in upper]
    return [(s.placed(FIT), c, e, w) for s, c, e, w in parts]


def icon_parts():
    """The face alone, framed to a 256-unit square."""
    return [(s.placed(Place(dy=28)), c, e, w) for s, c, e, w in face()]
