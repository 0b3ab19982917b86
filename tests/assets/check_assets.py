#!/usr/bin/env python3
"""Checks the generated pictures and sounds.

    check_assets.py ASSET_DIR GENERATE_PY

Looks at the files the way the program uses them: the frog poses are flood
filled from (1, 1), the preview stills are cut out of "sample.bmp" one pixel
in from each corner, and the drum loop plays round and round.
"""

import io
import os
import re
import struct
import subprocess
import sys
import tempfile
import unittest
import wave
import zlib

ASSET_DIR = None
GENERATOR = None

FROGS = ["kero%d_b.png" % n for n in range(1, 5)]
BEEPS = ["PO_%d.wav" % n for n in range(1, 6)]
ICONS = {"QLX_ICON.png": 32, "QLX_ICON_64.png": 64}
ALL_FILES = FROGS + BEEPS + list(ICONS) + ["TAIKO.wav", "sample.bmp"]
# The multiply pictures (file, split row correction) and their sounds.
MULTIPLY_PICTURES = {"NEKO_W.png": 0, "UNKO.png": -2}
MULTIPLY_SOUNDS = ["CAT.wav", "DON.wav"]
ALL_FILES += list(MULTIPLY_PICTURES) + MULTIPLY_SOUNDS
# The rabbit sheets (size, the cells the scene shows) and its sounds.
RABBIT_SHEETS = {
    "usagi_1F.png": ((1500, 500), [(c, 0) for c in range(6)] + [(c, 1) for c in range(5)]),
    "usagi_2F.png": ((750, 750), [(c, r) for r in range(3) for c in range(3)]),
    "usagi_3F.png": ((1500, 500), [(c, 0) for c in range(6)] + [(0, 1), (2, 1), (3, 1), (4, 1)]),
    "usagi_4F.png": ((750, 500), [(c, r) for r in range(2) for c in range(3)]),
}
RABBIT_SOUNDS = ["PI_1.wav", "PI_2.wav", "SHU.wav", "BRES.wav"]
ALL_FILES += list(RABBIT_SHEETS) + RABBIT_SOUNDS
# The face and its two sounds.
FACE_SOUNDS = ["FACE_1.wav", "FACE_2.wav"]
ALL_FILES += ["FACE.bmp"] + FACE_SOUNDS
# The logo strips (the steps the scene shows in each) and the slow loop.
LOGO_STRIPS = {"ROGO_1.png": 9, "ROGO_2.png": 10}
ALL_FILES += list(LOGO_STRIPS) + ["SLOW_B.wav"]


def read(name, folder=None):
    with open(os.path.join(folder or ASSET_DIR, name), "rb") as f:
        return f.read()


class Png:
    """An indexed PNG decoded into rows of RGB tuples."""

    def __init__(self, data):
        assert data[:8] == b"\x89PNG\r\n\x1a\n", "no PNG signature"
        pos, chunks = 8, []
        while pos < len(data):
            length, = struct.unpack(">I", data[pos:pos + 4])
            kind = data[pos + 4:pos + 8]
            body = data[pos + 8:pos + 8 + length]
            crc, = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])
            assert zlib.crc32(kind + body) & 0xFFFFFFFF == crc, "bad CRC in %r" % kind
            chunks.append((kind, body))
            pos += 12 + length
        kinds = [k for k, _ in chunks]
        assert kinds[0] == b"IHDR" and kinds[-1] == b"IEND", kinds
        assert b"PLTE" in kinds and kinds.index(b"PLTE") < kinds.index(b"IDAT"), kinds
        (self.width, self.height, self.depth, self.colour_type,
         _, _, self.interlace) = struct.unpack(">IIBBBBB", chunks[0][1])
        plte = b"".join(b for k, b in chunks if k == b"PLTE")
        assert len(plte) % 3 == 0 and 0 < len(plte) // 3 <= 256
        self.palette = [tuple(plte[i:i + 3]) for i in range(0, len(plte), 3)]
        raw = zlib.decompress(b"".join(b for k, b in chunks if k == b"IDAT"))
        assert self.colour_type == 3 and self.depth in (4, 8) and self.interlace == 0
        stride = (self.width * self.depth + 7) // 8
        assert len(raw) == (stride + 1) * self.height, "wrong amount of image data"
        self.rows = []
        for y in range(self.height):
            line = raw[y * (stride + 1):(y + 1) * (stride + 1)]
            assert line[0] == 0, "unexpected filter type"
            if self.depth == 8:
                idx = list(line[1:])
            else:
                idx = [(line[1 + x // 2] >> (0 if x % 2 else 4)) & 15 for x in range(self.width)]
            self.rows.append([self.palette[i] for i in idx])

    def region(self, seed):
        """The 4-connected set of pixels with exactly seed's colour, as the
        scene's FloodFill(x, y, colour, fsSurface) would fill it."""
        w, h = self.width, self.height
        colour = self.rows[seed[1]][seed[0]]
        seen = {seed}
        todo = [seed]
        while todo:
            x, y = todo.pop()
            for n in ((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)):
                if 0 <= n[0] < w and 0 <= n[1] < h and n not in seen and self.rows[n[1]][n[0]] == colour:
                    seen.add(n)
                    todo.append(n)
        return seen


def read_bmp(data):
    """A 24-bit bottom-up BMP as rows of RGB tuples, top row first."""
    magic, size, _, _, offset = struct.unpack("<2sIHHI", data[:14])
    assert magic == b"BM" and size == len(data)
    (header, width, height, planes, bits, compression,
     image_size, _, _, _, _) = struct.unpack("<IiiHHIIiiII", data[14:54])
    assert header == 40 and planes == 1 and bits == 24 and compression == 0
    assert height > 0, "not bottom-up"
    stride = (width * 3 + 3) & ~3
    assert offset == 54 and len(data) == offset + stride * height
    rows = []
    for y in range(height - 1, -1, -1):
        line = data[offset + y * stride:offset + y * stride + width * 3]
        rows.append([(line[i + 2], line[i + 1], line[i]) for i in range(0, len(line), 3)])
    return width, height, rows


def read_wav(name):
    with wave.open(io.BytesIO(read(name))) as w:
        assert w.getnchannels() == 1 and w.getsampwidth() == 2 and w.getcomptype() == "NONE"
        rate = w.getframerate()
        frames = w.readframes(w.getnframes())
    return rate, list(struct.unpack("<%dh" % (len(frames) // 2), frames))


class Generator(unittest.TestCase):
    def test_every_file_is_there(self):
        for name in ALL_FILES:
            with self.subTest(name=name):
                self.assertTrue(os.path.isfile(os.path.join(ASSET_DIR, name)))

    def test_runs_give_the_same_bytes_as_the_build(self):
        with tempfile.TemporaryDirectory() as tmp:
            outs = [os.path.join(tmp, "a", "deeper"), os.path.join(tmp, "b")]
            for out in outs:
                subprocess.run([sys.executable, GENERATOR, out], check=True)
            for name in ALL_FILES:
                with self.subTest(name=name):
                    first, second = read(name, outs[0]), read(name, outs[1])
                    self.assertEqual(first, second)
                    self.assertEqual(first, read(name), "the build's copy is stale")
            self.assertEqual(sorted(os.listdir(outs[0])), sorted(ALL_FILES))


class FrogPoses(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.poses = {name: Png(read(name)) for name in FROGS}

    def test_header_and_palette(self):
        for name, png in self.poses.items():
            with self.subTest(name=name):
                self.assertEqual((png.width, png.height, png.depth), (256, 256, 8))
                # The scene paints the background black into the paletted
                # bitmap, which takes the nearest palette entry.
                self.assertIn((0, 0, 0), png.palette)

    def test_flood_fill_from_1_1_takes_exactly_the_background(self):
        for name, png in self.poses.items():
            with self.subTest(name=name):
                back = png.rows[1][1]
                filled = png.region((1, 1))
                everywhere = {(x, y) for y, row in enumerate(png.rows)
                              for x, c in enumerate(row) if c == back}
                # No pocket of background colour hides inside the frog.
                self.assertEqual(everywhere, filled)
                frog = 256 * 256 - len(filled)
                self.assertTrue(0.25 <= frog / (256 * 256) <= 0.75, frog)
                # The background goes all round the frog.
                border = [(x, y) for x in range(256) for y in (0, 255)] + \
                         [(x, y) for y in range(256) for x in (0, 255)]
                self.assertTrue(all(p in filled for p in border))

    def test_the_frog_has_one_dark_green_edge(self):
        # Whatever touches the background is the outline: a single colour,
        # dark, green and not black, with no blended fringe.
        for name, png in self.poses.items():
            with self.subTest(name=name):
                filled = png.region((1, 1))
                edge = set()
                for x, y in filled:
                    for n in ((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)):
                        if 0 <= n[0] < 256 and 0 <= n[1] < 256 and n not in filled:
                            edge.add(png.rows[n[1]][n[0]])
                self.assertEqual(len(edge), 1, edge)
                r, g, b = edge.pop()
                self.assertTrue(g > r and g > b and g < 128 and g > 0, (r, g, b))

    def test_the_four_poses_differ(self):
        rows = [self.poses[name].rows for name in FROGS]
        for i in range(4):
            for j in range(i + 1, 4):
                self.assertNotEqual(rows[i], rows[j], (FROGS[i], FROGS[j]))


class Icons(unittest.TestCase):
    def test_small_indexed_square_on_a_flat_background(self):
        for name, size in ICONS.items():
            with self.subTest(name=name):
                png = Png(read(name))
                self.assertEqual((png.width, png.height), (size, size))
                self.assertLessEqual(len(png.palette), 16)
                corners = {png.rows[0][0], png.rows[0][-1], png.rows[-1][0], png.rows[-1][-1]}
                self.assertEqual(len(corners), 1)
                self.assertGreater(len({c for row in png.rows for c in row}), 4)


class PreviewStills(unittest.TestCase):
    def test_four_stills_side_by_side_each_a_picture(self):
        width, height, rows = read_bmp(read("sample.bmp"))
        self.assertEqual((width, height), (400, 80))
        for index in range(4):
            with self.subTest(still=index):
                left = index * 100
                # What the preview shows: from one pixel in, without the last column.
                shown = {rows[y][x] for y in range(1, height) for x in range(left + 1, left + 100)}
                self.assertGreaterEqual(len(shown), 3)


class Sounds(unittest.TestCase):
    def test_beeps_are_short_quiet_at_the_ends_and_all_different(self):
        sounds = []
        for name in BEEPS:
            with self.subTest(name=name):
                rate, samples = read_wav(name)
                self.assertEqual(rate, 22050)
                self.assertTrue(0.03 <= len(samples) / rate <= 0.2, len(samples))
                self.assertLess(abs(samples[0]), 500)
                self.assertLess(abs(samples[-1]), 500)
                self.assertGreater(max(abs(s) for s in samples), 4000)
                sounds.append(samples)
        for i in range(5):
            for j in range(i + 1, 5):
                self.assertNotEqual(sounds[i], sounds[j], (BEEPS[i], BEEPS[j]))

    def test_drum_loop_has_no_click_at_the_seam(self):
        rate, samples = read_wav("TAIKO.wav")
        self.assertIn(rate, (22050, 44100))
        self.assertTrue(2 <= len(samples) / rate <= 8, len(samples) / rate)
        self.assertGreater(max(abs(s) for s in samples), 16000)
        first, last = samples[0], samples[-1]
        self.assertLess(abs(first), 300)
        self.assertLess(abs(last), 300)
        inside = max(abs(b - a) for a, b in zip(samples, samples[1:]))
        self.assertLessEqual(abs(first - last), inside)
        # The seam should be as smooth as a quiet stretch of the loop, not
        # merely below its loudest jump.
        self.assertLess(abs(first - last), 300)


class MultiplyPictures(unittest.TestCase):
    """The scene scales the mask half (rows 1 .. split - 1) and the figure
    half (rows split + 1 .. height - 1), both without their first and last
    columns, onto a place of (width - 1) x split pixels: the mask with AND,
    then the figure with OR. Nearest pixel: place pixel d of n takes source
    pixel s0 + d * sn // n."""

    @staticmethod
    def place(png, correction):
        w, h = png.width, png.height
        split = h // 2 + correction
        right = w - 1
        hole, figure, mask_colours = set(), {}, set()
        for y in range(split):
            my = 1 + y * (split - 1) // split
            fy = split + 1 + y * (h - split - 1) // split
            for x in range(right):
                sx = 1 + x * (right - 1) // right
                mask_colours.add(png.rows[my][sx])
                if png.rows[my][sx] == (0, 0, 0):
                    hole.add((x, y))
                if png.rows[fy][sx] != (0, 0, 0):
                    figure[(x, y)] = png.rows[fy][sx]
        return right, split, hole, figure, mask_colours

    def test_about_the_size_of_image2_with_the_split_where_the_scene_looks(self):
        sizes = {"NEKO_W.png": (98, 211), "UNKO.png": (98, 214)}
        for name, correction in MULTIPLY_PICTURES.items():
            with self.subTest(name=name):
                png = Png(read(name))
                self.assertEqual((png.width, png.height), sizes[name])
                right, split = self.place(png, correction)[:2]
                self.assertEqual((right, split), (97, 105))

    def test_the_hole_is_exactly_the_figure_and_hard_edged(self):
        for name, correction in MULTIPLY_PICTURES.items():
            with self.subTest(name=name):
                right, split, hole, figure, mask_colours = self.place(Png(read(name)), correction)
                # Black and white only: a grey edge would leave a dimmed
                # halo of the screen around every copy.
                self.assertEqual(mask_colours, {(0, 0, 0), (255, 255, 255)})
                self.assertEqual(hole, set(figure), "mask and figure differ by %d pixels"
                                 % len(hole ^ set(figure)))
                share = len(hole) / (right * split)
                self.assertTrue(0.3 <= share <= 0.8, share)
                # The figure is a picture, not a silhouette.
                self.assertGreaterEqual(len(set(figure.values())), 5)

    def test_the_figure_keeps_clear_of_the_place_edges(self):
        # The stretches repeat the halves' first row and column; a margin of
        # background all round keeps that away from the figure.
        for name, correction in MULTIPLY_PICTURES.items():
            with self.subTest(name=name):
                right, split, hole = self.place(Png(read(name)), correction)[:3]
                for x, y in hole:
                    self.assertTrue(0 < x < right - 1 and 0 < y < split - 1, (x, y))

    def test_sounds_are_short_one_shots_near_minus_3_dbfs(self):
        for name in MULTIPLY_SOUNDS:
            with self.subTest(name=name):
                rate, samples = read_wav(name)
                self.assertIn(rate, (22050, 44100))
                # A copy comes every two seconds with its sound.
                self.assertTrue(0.15 <= len(samples) / rate <= 1.0, len(samples) / rate)
                self.assertLess(abs(samples[0]), 300)
                self.assertLess(abs(samples[-1]), 300)
                peak = max(abs(s) for s in samples)
                self.assertTrue(20000 <= peak <= 26000, peak)

    def test_the_miaow_sounds_higher_than_the_thump(self):
        # Not swapped: the cat's voice lies far above the thump's low skin.
        def crossings_per_second(name):
            rate, samples = read_wav(name)
            flips = sum(1 for a, b in zip(samples, samples[1:]) if (a < 0) != (b < 0))
            return flips / 2 * rate / len(samples)
        self.assertGreater(crossings_per_second("CAT.wav"), 3 * crossings_per_second("DON.wav"))



class RabbitSheets(unittest.TestCase):
    """The scene copies 250 x 250 cells of the sheets with every pure yellow
    pixel turned into the background, and never erases: the next frame, 3
    pixels lower or 9 further left, must cover what a frame leaves."""

    KEY = (255, 255, 0)
    SIDE = 250

    @classmethod
    def setUpClass(cls):
        cls.sheets = {name: Png(read(name)) for name in RABBIT_SHEETS}

    def cell(self, png, column, row):
        x0, y0 = column * self.SIDE, row * self.SIDE
        return [line[x0:x0 + self.SIDE] for line in png.rows[y0:y0 + self.SIDE]]

    def test_sizes_and_a_yellow_background(self):
        for name, ((w, h), _) in RABBIT_SHEETS.items():
            with self.subTest(name=name):
                png = self.sheets[name]
                self.assertEqual((png.width, png.height), (w, h))
                self.assertEqual(png.rows[0][0], self.KEY)

    def test_no_colour_near_the_key_so_no_halo_on_any_background(self):
        for name, png in self.sheets.items():
            with self.subTest(name=name):
                used = {c for line in png.rows for c in line}
                for r, g, b in used - {self.KEY}:
                    self.assertFalse(r > 180 and g > 180 and b < 120, (r, g, b))

    def test_margins_cover_the_trail_of_each_step(self):
        # Coming down leaves the top 3 rows of a frame; a rabbit leaving on
        # the left is last drawn up to 17 columns short of its right edge.
        for name, (_, cells) in RABBIT_SHEETS.items():
            png = self.sheets[name]
            for column, row in cells:
                with self.subTest(name=name, cell=(column, row)):
                    cell = self.cell(png, column, row)
                    for y in range(4):
                        self.assertEqual(set(cell[y]), {self.KEY}, "row %d" % y)
                    for y in range(self.SIDE):
                        self.assertEqual(set(cell[y][-18:]), {self.KEY}, "row %d" % y)
                        self.assertEqual(cell[y][0], self.KEY, "row %d" % y)
                    self.assertEqual(set(cell[-1]), {self.KEY})

    def test_each_shown_cell_holds_a_rabbit_and_the_others_are_empty(self):
        frames = []
        for name, ((w, h), cells) in RABBIT_SHEETS.items():
            png = self.sheets[name]
            for row in range(h // self.SIDE):
                for column in range(w // self.SIDE):
                    with self.subTest(name=name, cell=(column, row)):
                        cell = self.cell(png, column, row)
                        figure = sum(1 for line in cell for c in line if c != self.KEY)
                        if (column, row) in cells:
                            self.assertTrue(0.12 < figure / self.SIDE ** 2 < 0.6, figure)
                            frames.append(cell)
                        else:
                            self.assertEqual(figure, 0)
        # Thirty-six frames for the 41 poses, no two alike.
        self.assertEqual(len(frames), 36)
        for i in range(len(frames)):
            for j in range(i + 1, len(frames)):
                self.assertNotEqual(frames[i], frames[j], (i, j))

    def test_the_figure_meets_the_key_with_a_dark_edge(self):
        # Only the outline and the flat drawn water touch the yellow.
        for name, png in self.sheets.items():
            with self.subTest(name=name):
                touching = set()
                rows = png.rows
                for y in range(1, png.height - 1):
                    line = rows[y]
                    for x in range(1, png.width - 1):
                        if line[x] == self.KEY:
                            continue
                        if self.KEY in (line[x - 1], line[x + 1], rows[y - 1][x], rows[y + 1][x]):
                            touching.add(line[x])
                dark = [c for c in touching if sum(c) < 200]
                self.assertEqual(len(dark), 1, touching)
                self.assertLessEqual(len(touching), 2, touching)


class RabbitSounds(unittest.TestCase):
    def test_short_light_and_quiet_at_the_ends(self):
        heard = []
        for name in RABBIT_SOUNDS:
            with self.subTest(name=name):
                rate, samples = read_wav(name)
                self.assertIn(rate, (22050, 44100))
                self.assertTrue(0.05 <= len(samples) / rate <= 0.4, len(samples) / rate)
                self.assertLess(abs(samples[0]), 300)
                self.assertLess(abs(samples[-1]), 300)
                # A peak near -3 dBFS.
                self.assertTrue(16000 < max(abs(s) for s in samples) < 29000)
                heard.append(samples)
        for i in range(len(heard)):
            for j in range(i + 1, len(heard)):
                self.assertNotEqual(heard[i], heard[j])


class Face(unittest.TestCase):
    """The scene floods the white around (0, 0) black and shows the rest."""

    @classmethod
    def setUpClass(cls):
        cls.width, cls.height, cls.rows = read_bmp(read("FACE.bmp"))

    def region(self):
        """The white connected to (0, 0), as FloodFill(0, 0, clWhite) takes it."""
        w, h, rows = self.width, self.height, self.rows
        seen, todo = {(0, 0)}, [(0, 0)]
        while todo:
            x, y = todo.pop()
            for n in ((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)):
                if (0 <= n[0] < w and 0 <= n[1] < h and n not in seen
                        and rows[n[1]][n[0]] == (255, 255, 255)):
                    seen.add(n)
                    todo.append(n)
        return seen

    def test_a_face_all_round_in_white_and_no_white_inside(self):
        self.assertEqual((self.width, self.height), (300, 400))
        white = {(x, y) for y, row in enumerate(self.rows) for x, c in enumerate(row)
                 if c == (255, 255, 255)}
        filled = self.region()
        # White inside the face would stay white on the black screen.
        self.assertEqual(white, filled)
        border = [(x, y) for x in range(self.width) for y in (0, self.height - 1)] + \
                 [(x, y) for y in range(self.height) for x in (0, self.width - 1)]
        self.assertTrue(all(p in filled for p in border))
        share = 1 - len(filled) / (self.width * self.height)
        self.assertTrue(0.35 <= share <= 0.85, share)
        self.assertGreaterEqual(len({c for row in self.rows for c in row}), 8)

    def test_one_dark_outline_touches_the_white(self):
        # A blended fringe would show as a grey halo on black.
        filled = self.region()
        edge = set()
        for x, y in filled:
            for n in ((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)):
                if 0 <= n[0] < self.width and 0 <= n[1] < self.height and n not in filled:
                    edge.add(self.rows[n[1]][n[0]])
        self.assertEqual(len(edge), 1, edge)
        self.assertLess(max(edge.pop()), 100)

    def test_sounds_are_short_soft_and_silent_at_the_ends(self):
        sounds = []
        for name in FACE_SOUNDS:
            with self.subTest(name=name):
                rate, samples = read_wav(name)
                self.assertIn(rate, (22050, 44100))
                self.assertTrue(0.2 <= len(samples) / rate < 1.0, len(samples) / rate)
                self.assertLess(abs(samples[0]), 300)
                self.assertLess(abs(samples[-1]), 300)
                # Quiet: audible, but below the other scenes' -3 dBFS.
                self.assertTrue(8000 <= max(abs(s) for s in samples) <= 20000)
                sounds.append(samples)
        self.assertNotEqual(sounds[0], sounds[1])


class LogoStrips(unittest.TestCase):
    """The scene draws each strip, turns the background that touches (1, 1)
    into the window's colour, and shows 491 x 491 frames from x = 1 + 491 k,
    y = 1: strip 1 frames 0..8, then strip 2 frames 0..9, round and round."""

    SIDE = 491

    @classmethod
    def setUpClass(cls):
        cls.strips = {}
        for name in LOGO_STRIPS:
            png = Png(read(name))
            ids = {}
            rows = [bytes(ids.setdefault(c, len(ids)) for c in row) for row in png.rows]
            cls.strips[name] = (png, rows, ids)

    @staticmethod
    def runs(rows, value):
        """Every horizontal run of one colour id, as (y, x0, x1), x1 exclusive."""
        pattern = re.compile(re.escape(bytes([value])) + b"+")
        return [(y, m.start(), m.end()) for y, row in enumerate(rows) for m in pattern.finditer(row)]

    def background(self, name):
        """The runs of (1, 1)'s colour, and those of them that the fill from
        (1, 1) reaches (4-connected, as FloodFill fsSurface)."""
        png, rows, ids = self.strips[name]
        value = rows[1][1]
        runs = self.runs(rows, value)
        by_row = {}
        for r in runs:
            by_row.setdefault(r[0], []).append(r)
        seed = next(r for r in by_row[1] if r[1] <= 1 < r[2])
        reached, todo = {seed}, [seed]
        while todo:
            y, x0, x1 = todo.pop()
            for other in by_row.get(y - 1, []) + by_row.get(y + 1, []):
                if other not in reached and other[1] < x1 and x0 < other[2]:
                    reached.add(other)
                    todo.append(other)
        return value, runs, reached

    def test_strip_size_and_one_connected_background(self):
        for name in LOGO_STRIPS:
            with self.subTest(name=name):
                png, rows, ids = self.strips[name]
                self.assertEqual((png.width, png.height), (5404, 491))
                value, runs, reached = self.background(name)
                # Background anywhere else, say inside the medallion, would
                # keep the picture's colour on every window colour.
                self.assertEqual(len(reached), len(runs), "background cut off from (1, 1)")
                self.assertEqual(set(rows[0]), {value})

    def test_only_one_dark_outline_touches_the_background(self):
        # A blended edge would leave a ring of near-background colours
        # round the medallion on every window colour.
        for name in LOGO_STRIPS:
            with self.subTest(name=name):
                png, rows, ids = self.strips[name]
                value, runs, reached = self.background(name)
                touching = set()
                for y, x0, x1 in reached:
                    row = rows[y]
                    if x0 > 0:
                        touching.add(row[x0 - 1])
                    if x1 < len(row):
                        touching.add(row[x1])
                    for n in (y - 1, y + 1):
                        if 0 <= n < len(rows):
                            touching.update(rows[n][x0:x1])
                touching.discard(value)
                colours = {i: c for c, i in ids.items()}
                self.assertEqual(len(touching), 1, [colours[i] for i in touching])
                self.assertLess(max(colours[touching.pop()]), 80)

    def frames(self):
        """The 19 steps of the cycle, each as the rows the scene shows."""
        steps = []
        for name, count in LOGO_STRIPS.items():
            png, rows, ids = self.strips[name]
            colours = {i: c for c, i in ids.items()}
            for k in range(count):
                x0 = 1 + self.SIDE * k
                steps.append([[colours[i] for i in row[x0:x0 + self.SIDE]] for row in rows[1:]])
        return steps

    def test_every_step_shows_the_medallion_with_a_margin(self):
        back = self.strips["ROGO_1.png"][0].rows[1][1]
        for t, frame in enumerate(self.frames()):
            with self.subTest(step=t):
                figure = [(x, y) for y, row in enumerate(frame) for x, c in enumerate(row) if c != back]
                xs, ys = [x for x, _ in figure], [y for _, y in figure]
                # 490 rows are shown, the frame's last row lies below the strip.
                self.assertEqual(len(frame), self.SIDE - 1)
                self.assertTrue(min(xs) >= 10 and max(xs) <= self.SIDE - 11, (min(xs), max(xs)))
                self.assertTrue(min(ys) >= 10 and max(ys) <= self.SIDE - 12, (min(ys), max(ys)))
                self.assertGreaterEqual(len({c for row in frame for c in row}), 6)

    def test_the_turn_moves_in_even_steps_and_closes_on_itself(self):
        frames = self.frames()
        self.assertEqual(len(frames), 19)

        def changed(a, b):
            return sum(1 for ra, rb in zip(a, b) for ca, cb in zip(ra, rb) if ca != cb)

        steps = [changed(frames[t], frames[(t + 1) % 19]) for t in range(19)]
        # No two neighbours alike, and no jump where the cycle starts again.
        # The turn runs the same way into the first frame as out of it, so
        # the step from the last frame to the first changes as much as the
        # step from the first to the second; a frame too many or too few in
        # the cycle would make it about half or double.
        self.assertGreater(min(steps), 0)
        self.assertTrue(0.75 * steps[0] <= steps[18] <= 1.5 * steps[0], steps)


class SlowLoop(unittest.TestCase):
    def test_slow_loop_plays_round_without_a_click(self):
        rate, samples = read_wav("SLOW_B.wav")
        self.assertIn(rate, (22050, 44100))
        self.assertTrue(6 <= len(samples) / rate <= 30, len(samples) / rate)
        peak = max(abs(s) for s in samples)
        self.assertTrue(20000 <= peak <= 26000, peak)
        # Across the seam the wave goes on as it does on either side of it:
        # its jump and its bend are no larger than those nearby.
        near = samples[-50:] + samples[:50]
        seam = 50
        jumps = [abs(near[i + 1] - near[i]) for i in range(len(near) - 1) if i != seam - 1]
        bends = [abs(near[i - 1] - 2 * near[i] + near[i + 1]) for i in range(1, len(near) - 1)
                 if i not in (seam - 1, seam)]
        self.assertLessEqual(abs(near[seam] - near[seam - 1]), 1.5 * max(jumps))
        for i in (seam - 1, seam):
            self.assertLessEqual(abs(near[i - 1] - 2 * near[i] + near[i + 1]), 1.5 * max(bends))


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.stderr.write("usage: check_assets.py ASSET_DIR GENERATE_PY\n")
        sys.exit(2)
    ASSET_DIR, GENERATOR = sys.argv[1], sys.argv[2]
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:])
