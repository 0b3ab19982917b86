"""The rabbit with the mop: four sprite sheets of 250 x 250 frames on pure yellow.

One rabbit is drawn from posable parts: where its hips are and how far the
body leans, the turn of the head and of the face, the ears, the eyes and
mouth, the feet on the ground or dangling, and the mop, given by where its
head is and the angle of its handle.  The hands hold the handle wherever the
mop goes; the arms and legs bend to reach them.  Each frame is one set of
those numbers, so every frame shows the same rabbit.

The scene replaces exactly the yellow of the sheets by its background colour
and never erases: each frame it draws must cover what the one before left,
3 pixels lower while it comes down and 9 pixels further left while it
wipes.  So nothing of the rabbit comes near the top or the right of its cell,
no colour of the rabbit is near yellow, and every edge is hard.

Design coordinates are the pixels of one cell, y growing downwards; the
ground is the line y = GROUND.
"""

import math

from raster import Canvas, Clip, Ellipse, Place, Polygon, Stroke, rect

SIDE = 250
GROUND = 232

# Rows at the top and columns at the right that stay yellow in every frame.
# Coming down moves the frame 3 pixels; wiping moves it 9, and a rabbit that
# leaves on the left is last drawn up to 17 columns short of its cell's
# right edge before it re-enters on the other side.
TOP_MARGIN = 6
RIGHT_MARGIN = 20
# The other two sides only keep the figure inside its own cell.
MARGIN = 3

# The rabbit is designed a little larger than it is drawn; the ground stays
# where it is.
SCALE = 0.84
FIT = Place(scale=SCALE, dx=125 * (1 - SCALE) + 8, dy=GROUND * (1 - SCALE))

PALETTE = [
    ("key", (255, 255, 0)),
    ("ink", (52, 44, 64)),
    ("fur", (240, 238, 244)),
    ("shade", (206, 202, 216)),
    ("pink", (244, 150, 172)),
    ("cheek", (250, 178, 190)),
    ("white", (255, 255, 255)),
    ("apron", (64, 124, 214)),
    ("pocket", (44, 96, 178)),
    ("scarf", (216, 52, 64)),
    ("dot", (255, 236, 240)),
    ("wood", (150, 96, 48)),
    ("metal", (150, 152, 170)),
    ("mop", (196, 200, 214)),
    ("water", (120, 190, 240)),
    ("dust", (214, 206, 196)),
]

EDGE = 4     # outline of the big parts
THIN = 3     # outline of the small ones

HANDLE = 150     # the mop's handle, from its head to its end
UPPER_ARM = 22
FOREARM = 22
THIGH = 20
SHIN = 20


# --------------------------------------------------------------------------
# Small geometry


def rot(p, angle, about=(0.0, 0.0)):
    a = math.radians(angle)
    c, s = math.cos(a), math.sin(a)
    x, y = p[0] - about[0], p[1] - about[1]
    return (about[0] + x * c - y * s, about[1] + x * s + y * c)


def add(p, q):
    return (p[0] + q[0], p[1] + q[1])


def along(p, angle, length):
    a = math.radians(angle)
    return (p[0] + math.cos(a) * length, p[1] + math.sin(a) * length)


def limb(root, target, a, b, bend):
    """Two bones from root towards target; the joint bulges to the side of
    bend (+1 clockwise, -1 anticlockwise). Bones stretch a little rather than
    let a hand miss the handle."""
    dx, dy = target[0] - root[0], target[1] - root[1]
    d = max(1e-6, math.hypot(dx, dy))
    if d > (a + b) * 0.98:
        a = b = d / 2 / 0.98
    cos_a = max(-1.0, min(1.0, (a * a + d * d - b * b) / (2 * a * d)))
    base = math.atan2(dy, dx)
    angle = base + bend * math.acos(cos_a)
    return (root[0] + a * math.cos(angle), root[1] + a * math.sin(angle))


# --------------------------------------------------------------------------
# The posable rabbit


class Pose:
    """Every number a frame sets. Angles are degrees, clockwise on screen."""

    def __init__(self, **kw):
        self.hips = (128, 192)       # middle of the hips
        self.lean = 0                # the body about the hips
        self.tilt = 0                # the head on the body
        self.face = 0.0              # -1 turned to the left .. 1 to the right
        self.ears = (-12, 12)        # each ear's angle from straight up
        self.ear_bend = (0, 0)       # how far each ear's tip flops over
        self.eyes = "open"           # open, happy, closed, wide, half, wink
        self.mouth = "smile"         # smile, open, o, yawn, flat
        self.feet = ((108, GROUND), (148, GROUND))  # ankle points
        self.foot_turn = (0, 0)      # foot angles (toes down when positive)
        self.mop = None              # (head point, handle angle) or None
        self.grips = (0.55, 0.85)    # where the hands hold, along the handle
        self.hold = "both"           # which hands hold the mop: both, left, right
        self.hands = None            # (left, right) hands not on the mop
        self.layer = "auto"          # behind: mop and arms behind the head
        self.strings = None          # (angle, spread, bend) of the mop strings
        self.extras = []             # motion lines, dust, sparkles, Z's ...
        self.tail = False
        self.__dict__.update(kw)


def _ear(base, angle, bend, head_angle):
    """A long ear from its base, bending at mid-length."""
    a = angle + head_angle - 90
    mid = along(base, a, 30)
    tip = along(mid, a + bend, 30)
    outer = Stroke([base, mid, tip], 22)
    inner = Stroke([along(base, a, 8), mid, along(mid, a + bend, 22)], 9)
    return [(outer, "fur", "ink", EDGE), (inner, "pink", None, 0)]


def _eye(centre, kind, face):
    x, y = centre
    if kind == "open":
        return [(Ellipse(x, y, 6, 9), "ink", None, 0),
                (Ellipse(x - 2 + face, y - 4, 2.4), "white", None, 0)]
    if kind == "wide":
        # Startled: round eyes with big highlights.
        return [(Ellipse(x, y - 1, 8, 11.5), "ink", None, 0),
                (Ellipse(x - 2.5, y - 5, 3.6), "white", None, 0),
                (Ellipse(x + 3, y + 4, 1.8), "white", None, 0)]
    if kind == "half":
        return [(Clip(Ellipse(x, y, 6.5, 9), rect(x - 8, y, x + 8, y + 10)), "ink", None, 0),
                (Stroke([(x - 8, y), (x + 8, y)], 3), "ink", None, 0)]
    if kind == "happy":
        return [(Stroke([(x - 7, y + 3), (x, y - 4), (x + 7, y + 3)], 3.5), "ink", None, 0)]
    if kind == "closed":
        return [(Stroke([(x - 7, y + 1), (x - 3, y + 4), (x + 3, y + 4), (x + 7, y + 1)], 3),
                 "ink", None, 0)]
    if kind == "squeeze":
        return [(Stroke([(x - 7, y - 4), (x + 5, y), (x - 7, y + 4)], 3), "ink", None, 0)]
    raise ValueError(kind)


def _mouth(centre, kind):
    x, y = centre
    if kind == "smile":
        return [(Stroke([(x - 7, y), (x - 3.5, y + 3.5), (x, y), (x + 3.5, y + 3.5), (x + 7, y)],
                        2.5), "ink", None, 0)]
    if kind == "flat":
        return [(Stroke([(x - 5, y + 2), (x + 5, y + 2)], 2.5), "ink", None, 0)]
    if kind == "open":
        return [(Clip(Ellipse(x, y, 8, 9), rect(x - 9, y, x + 9, y + 10)), "pink", "ink", 2)]
    if kind == "o":
        return [(Ellipse(x, y + 4, 4, 5), "pink", "ink", 2)]
    if kind == "yawn":
        return [(Ellipse(x, y + 6, 7, 9), "pink", "ink", 2)]
    raise ValueError(kind)


def _head(p, neck, angle):
    """Ears, head, face and scarf, the head turned by angle about the neck."""
    centre = rot(add(neck, (0, -30)), angle, neck)
    parts = []
    for side, ear_angle, bend in zip((-1, 1), p.ears, p.ear_bend):
        base = rot(add(neck, (side * 15 + 4 * p.face, -52)), angle, neck)
        parts += _ear(base, ear_angle, bend, angle)
    parts.append((Ellipse(centre[0], centre[1], 42, 35, angle), "fur", "ink", EDGE))
    # The kerchief tied over the crown, its knot on the far side.
    cap = Clip(Ellipse(centre[0], centre[1], 42, 35, angle),
               Polygon([rot(add(neck, q), angle, neck) for q in ((-60, -100), (60, -100),
                                                                  (60, -50), (-60, -44))]))
    parts.append((cap, "scarf", None, 0))
    for dx, dy in ((-22, -56), (-2, -60), (18, -57)):
        d = rot(add(neck, (dx + 6 * p.face, dy)), angle, neck)
        parts.append((Ellipse(d[0], d[1], 3.2), "dot", None, 0))
    parts.append((Stroke([rot(add(neck, q), angle, neck) for q in ((-40, -46), (0, -48), (40, -50))],
                         THIN), "ink", None, 0))
    knot_side = 1 if p.face <= 0 else -1
    knot = rot(add(neck, (knot_side * 40, -48)), angle, neck)
    for turn in (-35, 35):
        tip = along(knot, angle + (0 if knot_side > 0 else 180) + turn, 13)
        parts.append((Stroke([knot, tip], 8), "scarf", "ink", THIN))
    parts.append((Ellipse(knot[0], knot[1], 5), "scarf", "ink", THIN))

    # The face stays on the head however far it turns.
    skull = Ellipse(centre[0], centre[1], 42, 35, angle)
    face = []
    f = p.face * 12
    for side in (-1, 1):
        spot = rot(add(neck, (side * 16 + f, -28)), angle, neck)
        kind = p.eyes
        if kind == "wink":
            kind = "happy" if side < 0 else "open"
        face += _eye(spot, kind, p.face)
        cheek = rot(add(neck, (side * 27 + f, -14)), angle, neck)
        face.append((Ellipse(cheek[0], cheek[1], 7, 4.5, angle), "cheek", None, 0))
    nose = rot(add(neck, (f, -18)), angle, neck)
    face.append((Ellipse(nose[0], nose[1], 4.5, 3.2, angle), "pink", "ink", 2))
    face += _mouth(rot(add(neck, (f, -14)), angle, neck), p.mouth)
    return parts + [(Clip(s, skull), c, e, w) for s, c, e, w in face]


def _mop(p):
    """Strings, then the clamp and the handle. Returns (parts, handle points)."""
    head, angle = p.mop
    end = along(head, angle, HANDLE)
    strings = []
    count = 7
    if p.strings and p.strings[0] == "floor":
        # Splayed on the floor, dragged by drag to one side.
        _, span, drag = p.strings
        for k in range(count):
            t = k / (count - 1) - 0.5
            root = along(head, angle + 90, t * 16)
            tip = (head[0] + t * span + drag, GROUND - 4)
            mid = ((root[0] + tip[0]) / 2 + drag * 0.3, (root[1] + tip[1]) / 2 + 2)
            strings.append(Stroke([root, mid, tip], 10))
    else:
        s_angle, spread, bend = p.strings if p.strings else (angle + 180, 50, 0)
        for k in range(count):
            t = k / (count - 1) - 0.5
            a = s_angle + t * spread
            root = along(head, angle + 90, t * 18)
            mid = along(root, a, 22)
            tip = along(mid, a + bend * (0.6 + abs(t)), 24)
            strings.append(Stroke([root, mid, tip], 10))
    parts = [(s, "mop", "ink", THIN) for s in strings]
    # Redraw the strings without outline so they read as one bundle.
    parts += [(s, "mop", None, 0) for s in strings[1:-1]]
    clamp = Polygon([along(along(head, angle + 90, 14), angle, -2),
                     along(along(head, angle - 90, 14), angle, -2),
                     along(along(head, angle - 90, 9), angle, 12),
                     along(along(head, angle + 90, 9), angle, 12)])
    handle = Stroke([along(head, angle, 10), end], 8)
    return parts + [(handle, "wood", "ink", THIN), (clamp, "metal", "ink", THIN)], \
        (head, angle)


def rabbit_parts(p):
    hips = p.hips
    lean = p.lean
    torso_c = rot(add(hips, (0, -26)), lean, hips)
    neck = rot(add(hips, (0, -58)), lean, hips)
    head_angle = lean + p.tilt
    parts = []

    # Legs behind the body: thigh and shin as one bent stroke, a long foot.
    for side, ankle, turn in zip((-1, 1), p.feet, p.foot_turn):
        hip = rot(add(hips, (side * 15, -4)), lean, hips)
        knee = limb(hip, ankle, THIGH, SHIN, 1 if p.face <= 0 else -1)
        if p.face == 0:
            # Seen from the front: round soles beside the ankles.
            foot = rot(add(ankle, (side * 4, 1)), side * turn, ankle)
            parts.append((Stroke([hip, knee, ankle], 20), "fur", "ink", EDGE))
            parts.append((Ellipse(foot[0], foot[1], 11, 8, side * turn), "fur", "ink", EDGE))
            continue
        toe_dir = 180 if p.face < 0 else 0
        toe_dir += turn if toe_dir > 90 else -turn
        foot = along(ankle, toe_dir, 9)
        parts.append((Stroke([hip, knee, ankle], 20), "fur", "ink", EDGE))
        parts.append((Ellipse(foot[0], foot[1], 17, 8, toe_dir), "fur", "ink", EDGE))

    if p.tail:
        t = rot(add(hips, (-34 * (1 if p.face > 0 else -1), -4)), lean, hips)
        parts.append((Ellipse(t[0], t[1], 13), "fur", "ink", EDGE))

    # The body and its apron.
    body = Ellipse(torso_c[0], torso_c[1], 31, 37, lean)
    parts.append((body, "fur", "ink", EDGE))
    apron = Clip(Ellipse(torso_c[0], torso_c[1], 31, 37, lean),
                 Polygon([rot(add(hips, q), lean, hips)
                          for q in ((-22, -40), (22, -40), (40, 30), (-40, 30))]))
    parts.append((apron, "apron", None, 0))
    parts.append((Stroke([rot(add(hips, (-22, -40)), lean, hips),
                          rot(add(hips, (22, -40)), lean, hips)], 2.5), "ink", None, 0))
    pocket = Polygon([rot(add(hips, q), lean, hips)
                      for q in ((-12 + 8 * p.face, -22), (12 + 8 * p.face, -22),
                                (10 + 8 * p.face, -8), (-10 + 8 * p.face, -8))])
    parts.append((pocket, "pocket", None, 0))

    mop_parts = []
    handle = None
    if p.mop is not None:
        mop_parts, handle = _mop(p)

    head_parts = _head(p, neck, head_angle)

    # Hands: on the handle, or where the pose puts them.
    shoulders = [rot(add(hips, (side * 24, -46)), lean, hips) for side in (-1, 1)]
    targets = list(p.hands) if p.hands else [None, None]
    if handle is not None and p.hold:
        head, angle = handle
        grips = [along(head, angle, HANDLE * g) for g in p.grips]
        if p.hold == "both":
            # The hand nearer each shoulder takes that side.
            if math.dist(grips[0], shoulders[0]) + math.dist(grips[1], shoulders[1]) > \
                    math.dist(grips[1], shoulders[0]) + math.dist(grips[0], shoulders[1]):
                grips.reverse()
            targets = grips
        else:
            targets[0 if p.hold == "left" else 1] = grips[0]
    arms = {}
    for side, shoulder, hand in zip((-1, 1), shoulders, targets):
        elbow = limb(shoulder, hand, UPPER_ARM, FOREARM, -side if hand[1] > shoulder[1] else side)
        arms[side] = [(Stroke([shoulder, elbow, hand], 15), "fur", "ink", EDGE),
                      (Ellipse(hand[0], hand[1], 9.5), "fur", "ink", EDGE)]
    # Turned to one side, the far arm passes behind the chin.
    far = 1 if p.face < 0 else (-1 if p.face > 0 else 0)
    far_arm = arms[far] if far else []
    near_arms = arms[-1] + arms[1] if not far else arms[-far]

    # A mop held high goes behind the head, and so do arms raised to it;
    # one held low goes in front of the body.
    if p.layer == "behind" or (
            p.layer == "auto" and p.mop is not None and p.mop[0][1] < neck[1] - 20 and
            along(p.mop[0], p.mop[1], HANDLE)[1] < neck[1] - 20):
        parts += mop_parts + far_arm + near_arms + head_parts
    elif p.layer == "front":
        parts += head_parts + mop_parts + far_arm + near_arms
    else:
        # The handle's top end disappears behind the head.
        parts += mop_parts + far_arm + head_parts + near_arms
    return parts


# --------------------------------------------------------------------------
# What goes round the rabbit


def motion_lines(xs, top, length):
    return [(Stroke([(x, top), (x, top + length)], 3), "ink", None, 0) for x in xs]


def dust(points):
    return [(Ellipse(x, y, r), "dust", "ink", THIN) for x, y, r in points]


def sparkle(x, y, r):
    pts = []
    for k in range(8):
        d = r if k % 2 == 0 else r * 0.32
        pts.append(along((x, y), -90 + 45 * k, d))
    return [(Polygon(pts), "white", "ink", 2)]


def letter_z(x, y, size):
    s = size
    return [(Stroke([(x, y), (x + s, y), (x, y + s), (x + s, y + s)], max(2.5, s / 4)),
             "ink", None, 0)]


def bubble(x, y, r):
    return [(Ellipse(x, y, r), "water", "ink", THIN),
            (Ellipse(x - r * 0.35, y - r * 0.35, max(1.5, r * 0.22)), "white", None, 0)]


def impact(x, y):
    """Short strokes fanning out from where the mop hits the ground."""
    out = []
    for a in (-150, -120, -60, -30):
        p0 = along((x, y), a, 22)
        p1 = along((x, y), a, 34)
        out.append((Stroke([p0, p1], 3.5), "ink", None, 0))
    return out


def swish(points):
    return [(Stroke(points, 3), "ink", None, 0)]


def puddle(x, y, rx):
    return [(Ellipse(x, y, rx, 3.5), "water", None, 0)]


def exclaim(x, y):
    return [(Stroke([(x, y), (x + 2, y + 18)], 6), "ink", None, 0),
            (Ellipse(x + 3, y + 26, 3.5), "ink", None, 0)]


# --------------------------------------------------------------------------
# The frames


def _falling(tilt, kick):
    """Hanging from the mop held overhead like a bar, drifting down: ears
    and strings blown up, feet dangling, swaying from side to side, with
    air streaming past."""
    hips = (126 - tilt * 0.8, 176)
    head = rot((54, 56), tilt, hips)
    lines = motion_lines((62 + tilt, 194 + tilt), 118 - abs(kick), 34) + \
        motion_lines((78 + tilt, 178 + tilt), 178 - abs(kick), 22)
    return Pose(
        hips=hips, lean=-tilt * 0.5, tilt=tilt * 0.3, face=0.0,
        ears=(-18 - tilt * 0.5, 18 - tilt * 0.5), ear_bend=(-10, 10),
        eyes="happy" if tilt == 0 else "open", mouth="o",
        feet=(rot((110 - kick, 222 - abs(kick)), tilt * 0.3, hips),
              rot((144 - kick, 222 - abs(kick - 4)), tilt * 0.3, hips)),
        foot_turn=(30, 30),
        mop=(head, tilt), grips=(0.16, 0.74),
        strings=(-90 + tilt - 10, 70, -20 + tilt),
        extras=lines)


def _swing(hips, lean, mop, strings, face=-0.6, eyes="open", mouth="open", extras=(),
           feet=((104, GROUND), (150, GROUND)), ears=(-20, 10), ear_bend=(0, 0), tilt=0):
    return Pose(hips=hips, lean=lean, tilt=tilt, face=face, eyes=eyes, mouth=mouth, mop=mop,
                strings=strings, grips=(0.42, 0.68), feet=feet, ears=ears, ear_bend=ear_bend,
                extras=list(extras))


def _stance(mop_x, lean=-10, phase=None, hop=0, eyes="open", mouth="smile", extras=(),
            strings_bend=0, ears=(8, 24)):
    """Leaning into the mop, its head on the floor in front, walking left.
    phase: where the feet are in a stride of nine frames (None: standing)."""
    if phase is None:
        feet = ((100, GROUND - hop), (150, GROUND - hop))
        bob = 0
    else:
        a = 2 * math.pi * phase / 9
        feet = ((116 + 16 * math.cos(a), GROUND - 9 * max(0.0, math.sin(a))),
                (140 + 16 * math.cos(a + math.pi), GROUND - 9 * max(0.0, -math.sin(a))))
        bob = 3 * abs(math.cos(a))
    wobble = 0 if phase is None else 5 * math.sin(2 * math.pi * phase / 9)
    return Pose(hips=(130, 194 - hop + bob), lean=lean, tilt=-4, face=-1.0, tail=True,
                eyes=eyes, mouth=mouth, ears=(ears[0] + wobble, ears[1] + wobble),
                ear_bend=(10, 14), feet=feet, foot_turn=(0, 0),
                mop=((mop_x, 218 - hop), -44), grips=(0.3, 0.54),
                strings=("floor", 64, strings_bend * 0.4), extras=list(extras))


def _frames():
    f = {}
    # Coming down, a loop: middle, swing left, further left, middle, right.
    f["fall_mid"] = _falling(0, 0)
    f["fall_l1"] = _falling(-7, 5)
    f["fall_l2"] = _falling(-14, 9)
    f["fall_r1"] = _falling(7, -5)
    f["fall_r2"] = _falling(14, -9)

    # Touching down: knees give, mop still overhead, a puff of dust.
    f["land"] = Pose(hips=(128, 204), face=0.0, eyes="squeeze", mouth="open",
                     ears=(-30, 30), ear_bend=(-30, 30),
                     feet=((100, GROUND), (156, GROUND)), foot_turn=(0, 0),
                     mop=((40, 82), 0), grips=(0.22, 0.82), strings=(-80, 90, 30),
                     extras=dust([(78, GROUND - 3, 7), (66, GROUND - 9, 5), (180, GROUND - 3, 7), (192, GROUND - 9, 5)]))
    # The mop comes over and down in front, with a swish, onto the floor.
    f["swing1"] = _swing((132, 198), 6, ((36, 40), 12), (-140, 80, -20), face=-0.3,
                         ears=(-10, 30), extras=swish([(20, 84), (12, 62), (18, 38)]))
    f["swing2"] = _swing((132, 196), 0, ((32, 92), -12), (-160, 60, -30),
                         extras=swish([(44, 50), (26, 62), (14, 80)]))
    f["swing3"] = _swing((134, 194), -6, ((26, 146), -34), (170, 60, -40),
                         extras=swish([(14, 96), (2, 114), (-2, 134)]))
    f["swing4"] = _swing((136, 194), -10, ((18, 196), -46), (140, 80, -30),
                         extras=swish([(2, 150), (-4, 170), (0, 190)]))
    f["thump"] = _swing((138, 196), -14, ((18, 218), -50), ("floor", 70, 0), eyes="squeeze",
                        ears=(-6, 20), ear_bend=(-20, 10),
                        feet=((100, GROUND), (154, GROUND)),
                        extras=impact(18, 232) + dust([(-2, GROUND - 3, 6), (44, GROUND - 3, 6)]))

    # Getting ready.
    f["ready1"] = _swing((136, 194), -8, ((22, 218), -56), ("floor", 60, 0), eyes="open",
                         mouth="smile", ears=(-10, 16))
    f["ready2"] = Pose(hips=(130, 192), face=0.0, eyes="open", mouth="smile",
                       mop=((74, 218), -88), hold="left", grips=(0.55, 0.8),
                       hands=(None, (166, 176)), strings=("floor", 60, 0))
    f["ready3"] = Pose(hips=(130, 192), face=0.2, eyes="wink", mouth="open", tilt=6,
                       ears=(-6, 22), mop=((74, 218), -88), hold="left", grips=(0.55, 0.8),
                       hands=(None, (176, 92)), strings=("floor", 60, 0),
                       extras=sparkle(214, 70, 14))
    f["ready4"] = Pose(hips=(130, 192), face=-0.4, eyes="open", mouth="smile",
                       mop=((64, 218), -80), grips=(0.38, 0.62), strings=("floor", 60, 0))
    f["ready5"] = Pose(hips=(130, 193), lean=-5, face=-0.8, eyes="open", mouth="flat",
                       ears=(0, 20), mop=((50, 218), -66), grips=(0.38, 0.62),
                       strings=("floor", 60, 0))
    f["ready6"] = Pose(hips=(130, 194), lean=-8, face=-1.0, eyes="open", mouth="flat",
                       ears=(4, 22), mop=((32, 218), -52), grips=(0.36, 0.6),
                       strings=("floor", 60, -20), extras=puddle(60, GROUND + 1, 26))
    f["ready7"] = Pose(hips=(130, 194), lean=-6, face=-1.0, eyes="open", mouth="flat",
                       ears=(4, 22), mop=((52, 218), -60), grips=(0.36, 0.6),
                       strings=("floor", 60, 20), extras=puddle(60, GROUND + 1, 26))
    f["ready8"] = Pose(hips=(130, 184), lean=-2, face=-0.5, eyes="happy", mouth="open",
                       ears=(-24, 24), feet=((106, GROUND - 10), (150, GROUND - 10)),
                       mop=((46, 214), -58), grips=(0.3, 0.55), strings=("floor", 56, 0),
                       extras=sparkle(204, 74, 16) + sparkle(226, 110, 8))
    f["ready9"] = _stance(28)

    # Wiping while walking left: three scrubs to a stride of nine frames.
    f["wipe0"] = _stance(14, extras=swish([(70, 214), (92, 206), (112, 210)]) +
                         puddle(90, GROUND + 1, 40), strings_bend=40)
    scrub = (-12, 0, 10)
    for i in range(9):
        offset = scrub[i % 3]
        glint = sparkle(214, 190 + 8 * (i % 3), 6 + 3 * ((i + 1) % 3))
        f["wipe%d" % (i + 1)] = _stance(30 + offset, phase=i, strings_bend=40 if offset < 0 else -30,
                                        extras=puddle(100 + offset, GROUND + 1, 42) + glint)

    # Resting: yawn, sit down, doze with a bubble, wake with a start.
    f["rest1"] = Pose(hips=(130, 192), face=0.0, eyes="closed", mouth="yawn", tilt=-6,
                      ears=(-20, 8), mop=((74, 218), -88), hold="left", grips=(0.6, 0.8),
                      hands=(None, (180, 88)), strings=("floor", 60, 0))
    f["rest2"] = Pose(hips=(130, 210), face=0.0, eyes="half", mouth="flat",
                      ears=(-16, 16), ear_bend=(-10, 10),
                      feet=((96, GROUND), (162, GROUND)),
                      mop=((70, 218), -78), hold="left", grips=(0.38, 0.62),
                      hands=(None, (160, 214)), strings=("floor", 60, 0))
    sitting = dict(hips=(130, 216), face=0.0, feet=((82, GROUND - 4), (178, GROUND - 4)),
                   foot_turn=(-60, -60), mop=((60, 220), -70), hold="left",
                   grips=(0.4, 0.8), hands=(None, (150, 218)), strings=("floor", 60, 0))
    f["rest3"] = Pose(eyes="half", mouth="flat", ears=(-16, 16), ear_bend=(-30, 30), **sitting)
    f["rest4"] = Pose(eyes="closed", mouth="flat", tilt=10, ears=(-10, 30), ear_bend=(-50, 40),
                      extras=bubble(150, 150, 7) + letter_z(212, 14, 14), **sitting)
    f["rest5"] = Pose(eyes="closed", mouth="o", tilt=14, ears=(-8, 34), ear_bend=(-56, 44),
                      extras=bubble(160, 158, 15) + letter_z(200, 18, 12) +
                      letter_z(216, -16, 20), **sitting)
    f["rest6"] = Pose(eyes="wide", mouth="o", tilt=0, ears=(-8, 8),
                      extras=exclaim(206, 10) + sparkle(172, 146, 8),
                      **dict(sitting, hands=(None, (178, 170))))
    return f


FRAMES = _frames()

# Which frame each cell holds; cells not listed stay yellow. Sheet 1: coming
# down (a loop of eight poses over five frames), landing and the swing of the
# mop down onto the floor; sheet 2: getting ready to wipe (played backwards
# when the rabbit moves on); sheet 3: the first scrub and the wiping walk, a
# loop of nine; sheet 4: sitting down, dozing and waking with a start.
SHEETS = [
    ("usagi_1F.png", 1500, 500, {
        (0, 0): "fall_mid", (1, 0): "fall_l1", (2, 0): "fall_l2", (3, 0): "fall_r1",
        (4, 0): "fall_r2", (5, 0): "land",
        (0, 1): "swing1", (1, 1): "swing2", (2, 1): "swing3", (3, 1): "swing4", (4, 1): "thump",
    }),
    ("usagi_2F.png", 750, 750, {
        (0, 0): "ready1", (1, 0): "ready2", (2, 0): "ready3",
        (0, 1): "ready4", (1, 1): "ready5", (2, 1): "ready6",
        (0, 2): "ready7", (1, 2): "ready8", (2, 2): "ready9",
    }),
    ("usagi_3F.png", 1500, 500, {
        (0, 0): "wipe0", (1, 0): "wipe1", (2, 0): "wipe2", (3, 0): "wipe3", (4, 0): "wipe4",
        (5, 0): "wipe5", (0, 1): "wipe6", (2, 1): "wipe7", (3, 1): "wipe8", (4, 1): "wipe9",
    }),
    ("usagi_4F.png", 750, 500, {
        (0, 0): "rest1", (1, 0): "rest2", (2, 0): "rest3",
        (0, 1): "rest4", (1, 1): "rest5", (2, 1): "rest6",
    }),
]


def frame_canvas(name, check=True):
    pose = FRAMES[name]
    canvas = Canvas(SIDE, SIDE, PALETTE, "key")
    canvas.draw(rabbit_parts(pose), FIT)
    canvas.draw(pose.extras, FIT)
    if check:
        check_margins(canvas, name)
    return canvas


def check_margins(canvas, name):
    key = canvas.index["key"]
    w = canvas.width
    px = canvas.pixels
    for y in range(SIDE):
        row = px[y * w:(y + 1) * w]
        if y < TOP_MARGIN or y >= SIDE - MARGIN:
            bad = any(v != key for v in row)
        else:
            bad = any(v != key for v in row[:MARGIN]) or \
                any(v != key for v in row[SIDE - RIGHT_MARGIN:])
        if bad:
            raise SystemExit("rabbit frame %s: figure in the margin at row %d" % (name, y))


def sheet_canvas(width, height, cells):
    canvas = Canvas(width, height, PALETTE, "key")
    for (column, row), name in cells.items():
        frame = frame_canvas(name)
        for y in range(SIDE):
            start = (row * SIDE + y) * width + column * SIDE
            canvas.pixels[start:start + SIDE] = frame.pixels[y * SIDE:(y + 1) * SIDE]
    return canvas


def sheets():
    """(file name, canvas) of the four sheets."""
    return [(name, sheet_canvas(w, h, cells)) for name, w, h, cells in SHEETS]
