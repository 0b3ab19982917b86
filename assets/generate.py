#!/usr/bin/env python3
"""Make every picture and sound of the program from the sources beside this file.

    python3 generate.py OUTDIR

Writes the same bytes on every run: no clocks, fixed seeds, fixed zlib level,
standard library only.
"""

import os
import sys

# Running the generator must not leave byte-code next to the sources; the
# build watches this folder for changes.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import face      # noqa: E402
import face_sound  # noqa: E402
import frog      # noqa: E402
import logo      # noqa: E402
import logo_sound  # noqa: E402
import multiply  # noqa: E402
import multiply_sound  # noqa: E402
import rabbit    # noqa: E402
import rabbit_sound  # noqa: E402
import raster    # noqa: E402
import sounds    # noqa: E402
import stills    # noqa: E402

FROG_SIZE = 256


def frog_pose(number):
    canvas = raster.Canvas(FROG_SIZE, FROG_SIZE, frog.PALETTE, "sky")
    canvas.draw(frog.pose_parts(number))
    # A pocket of sky closed in by the frog would survive the scene's flood
    # fill as a blue blot; such a drawing is a mistake in the design.
    pocket = canvas.enclosed((1, 1))
    if pocket:
        raise SystemExit("kero%d_b.png: %d sky pixels cut off from the background" % (number, pocket))
    return raster.indexed_png(canvas)


def icon(size, background=(240, 240, 240)):
    palette = [("back", background)] + [e for e in frog.PALETTE if e[0] != "sky"]
    canvas = raster.Canvas(size, size, palette, "back")
    scale = size / 192.0
    # The face spans about 182 x 142 units around (128, 126).
    place = raster.Place(scale=scale, dx=size / 2 - 128 * scale, dy=size / 2 - 126 * scale)
    canvas.draw(frog.icon_parts(), place, scale)
    return raster.indexed_png(canvas, bit_depth=4)


def build():
    """Every output file, as a name -> bytes mapping."""
    files = {}
    for n in range(1, 5):
        files["kero%d_b.png" % n] = frog_pose(n)
    files["QLX_ICON.png"] = icon(32)
    files["QLX_ICON_64.png"] = icon(64)
    files["sample.bmp"] = raster.bmp24(stills.sample_canvas())
    for n, samples in enumerate(sounds.beeps(), start=1):
        files["PO_%d.wav" % n] = sounds.wav_bytes(samples, sounds.BEEP_RATE)
    files["TAIKO.wav"] = sounds.wav_bytes(sounds.taiko_loop(), sounds.TAIKO_RATE)
    files["NEKO_W.png"] = multiply.cat_png()
    files["UNKO.png"] = multiply.poop_png()
    files["CAT.wav"] = multiply_sound.cat_wav()
    files["DON.wav"] = multiply_sound.don_wav()
    for name, canvas in rabbit.sheets():
        files[name] = raster.indexed_png(canvas)
    for name, samples in rabbit_sound.sounds():
        files[name] = sounds.wav_bytes(samples, rabbit_sound.RATE)
    files["FACE.bmp"] = face.face_bmp()
    for name, data in face_sound.wav_files():
        files[name] = data
    for strip in (1, 2):
        files["ROGO_%d.png" % strip] = raster.indexed_png(logo.strip_canvas(strip))
    files["SLOW_B.wav"] = sounds.wav_bytes(logo_sound.slow_loop(), logo_sound.RATE)
    return files


def main(argv):
    if len(argv) != 2:
        sys.stderr.write("usage: generate.py OUTDIR\n")
        return 2
    outdir = argv[1]
    os.makedirs(outdir, exist_ok=True)
    for name, data in sorted(build().items()):
        with open(os.path.join(outdir, name), "wb") as f:
            f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
