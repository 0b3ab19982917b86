"""The four preview stills of "sample.bmp", each 100 x 80, side by side.

0: the rabbit with its mop, 1: a face, 2: the logo mark, 3: dice for random
mode.  The preview copies each still from one pixel right of and below its
corner and never shows its last column, so every still keeps its own
background along all four edges and puts nothing that matters there.
"""

import math

from raster import (Canvas, Clip, Ellipse, Place, Polygon, Stroke,
                    arc_points, rect, rounded_rect)

WIDTH, HEIGHT = 100, 80

PALETTE = [
    ("cream", (255, 244, 204)),
    ("floor", (226, 206, 160)),
    ("ink", (52, 52, 64)),
    ("white", (255, 255, 255)),
    ("fur", (236, 236, 242)),
    ("pink", (246, 160, 180)),
    ("wood", (150, 96, 48)),
    ("mop", (196, 200, 210)),
    ("water", (120, 190, 240)),
    ("sky", (200, 228, 248)),
    ("skin", (250, 212, 170)),
    ("hair", (96, 56, 32)),
    ("lips", (214, 70, 80)),
    ("navy", (24, 36, 84)),
    ("orange", (250, 140, 30)),
    ("yellow", (255, 220, 60)),
    ("felt", (36, 120, 72)),
    ("red", (210, 40, 50)),
    ("shade", (22, 84, 48)),
]


def rabbit():
    x = 30  # the rabbit's middle
    ears = []
    for dx, tilt in ((-7, -12), (7, 12)):
        ears.append((Ellipse(x + dx, 17, 5.5, 13, tilt), "fur", "ink", 1))
        ears.append((Ellipse(x + dx, 19, 2.5, 8.5, tilt), "pink", None, 0))
    return [
        (rect(0, 0, WIDTH, HEIGHT), "cream", None, 0),
        (rect(0, 66, WIDTH, HEIGHT), "floor", None, 0),
        # Wet shine where the mop has been.
        (Ellipse(82, 72, 13, 2.5), "water", None, 0),
        (Ellipse(12, 75, 8, 2), "water", None, 0),
        *ears,
        (Ellipse(x, 56, 13, 14), "fur", "ink", 1),
        (Ellipse(x - 8, 70, 7, 3.5), "fur", "ink", 1),
        (Ellipse(x + 8, 70, 7, 3.5), "fur", "ink", 1),
        (Ellipse(x, 33, 14, 12), "fur", "ink", 1),
        (Ellipse(x - 5, 31, 2, 2.5), "ink", None, 0),
        (Ellipse(x + 5, 31, 2, 2.5), "ink", None, 0),
        (Ellipse(x, 36.5, 2, 1.5), "pink", None, 0),
        (Ellipse(x - 9, 37, 3, 2), "pink", None, 0),
        (Ellipse(x + 9, 37, 3, 2), "pink", None, 0),
        # The mop: a long handle held at a slant, a grey head of strands.
        (Stroke([(62, 6), (54, 64)], 3.5), "wood", "ink", 1),
        (Polygon([(44, 62), (64, 62), (71, 71), (40, 71)]), "mop", "ink", 1),
        (Stroke([(48, 66), (46, 70)], 1), "ink", None, 0),
        (Stroke([(55, 66), (55, 70)], 1), "ink", None, 0),
        (Stroke([(62, 66), (64, 70)], 1), "ink", None, 0),
        # Both paws on the handle.
        (Stroke([(x + 9, 48), (x + 27, 43)], 5), "fur", "ink", 1),
        (Stroke([(x + 10, 58), (x + 25, 54)], 5), "fur", "ink", 1),
    ]


def face():
    return [
        (rect(0, 0, WIDTH, HEIGHT), "sky", None, 0),
        (Ellipse(22, 44, 6, 8), "skin", "ink", 1),
        (Ellipse(78, 44, 6, 8), "skin", "ink", 1),
        (Ellipse(50, 42, 28, 31), "skin", "ink", 1),
        # Hair: the top of a slightly larger head, with a fringe cut in.
        (Clip(Ellipse(50, 40, 30, 33), Polygon([(18, 6), (82, 6), (82, 32), (66, 22),
                                                  (52, 30), (36, 20), (18, 34)])),
         "hair", "ink", 1),
        (Ellipse(39, 40, 3.5, 5), "ink", None, 0),
        (Ellipse(61, 40, 3.5, 5), "ink", None, 0),
        (Ellipse(40, 38.5, 1.2, 1.5), "white", None, 0),
        (Ellipse(62, 38.5, 1.2, 1.5), "white", None, 0),
        (Ellipse(31, 52, 5, 3), "pink", None, 0),
        (Ellipse(69, 52, 5, 3), "pink", None, 0),
        (Ellipse(50, 48, 2.5, 2), "lips", None, 0),
        (Stroke(arc_points(50, 53, 12, 9, 20, 160), 2.5), "lips", None, 0),
    ]


def logo():
    star = []
    for k in range(8):
        r = 11 if k % 2 == 0 else 4
        a = math.radians(-90 + 45 * k)
        star.append((50 + r * math.cos(a), 40 + r * math.sin(a)))
    return [
        (rect(0, 0, WIDTH, HEIGHT), "navy", None, 0),
        # A bold ring with an arrow running out of its lower right: a "Q" on the move.
        (Ellipse(50, 40, 27), "orange", "white", 1.5),
        (Ellipse(50, 40, 17), "navy", "white", 1.5),
        (Stroke([(64, 54), (76, 66)], 8), "orange", "white", 1.5),
        (Polygon([(84, 74), (68, 70), (80, 58)]), "orange", "white", 1.5),
        (Polygon(star), "yellow", None, 0),
    ]


def dice():
    def die(cx, cy, size, angle, pips):
        h = size / 2
        place = Place(angle=angle, dx=cx, dy=cy)
        parts = [(rounded_rect(-h, -h, h, h, size / 6).placed(place), "white", "ink", 1)]
        step = size * 0.27
        for px, py in pips:
            colour = "red" if len(pips) == 1 else "ink"
            radius = size * (0.13 if len(pips) == 1 else 0.09)
            parts.append((Ellipse(px * step, py * step, radius).placed(place), colour, None, 0))
        return parts

    five = [(-1, -1), (1, -1), (0, 0), (-1, 1), (1, 1)]
    three = [(-1, -1), (0, 0), (1, 1)]
    return [
        (rect(0, 0, WIDTH, HEIGHT), "felt", None, 0),
        (Ellipse(50, 70, 40, 5), "shade", None, 0),    # shadow on the cloth
        *die(31, 42, 34, -14, five),
        *die(70, 40, 30, 18, three),
    ]


STILLS = [rabbit, face, logo, dice]


def sample_canvas():
    canvas = Canvas(WIDTH * len(STILLS), HEIGHT, PALETTE, "cream")
    for index, still in enumerate(STILLS):
        canvas.draw(still(), Place(dx=index * WIDTH))
    return canvas
