#!/usr/bin/env python3
"""Writes the PNG pictures that the PNG unit tests decode.

Usage: make_fixtures.py OUTPUT_FOLDER

Every file is built here byte by byte (standard library only), so the tests
know exactly what each one holds. The pixel values below are repeated in
tests/unit/png/PNGImageTest.cpp; change both together.
"""

import os
import struct
import sys
import zlib

SIGNATURE = b"\x89PNG\r\n\x1a\n"

# Adam7: x start, y start, x step, y step of the seven passes.
ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4),
         (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]

CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}


def chunk(tag, data, crc=None):
    if crc is None:
        crc = zlib.crc32(tag + data) & 0xFFFFFFFF
    return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", crc)


def ihdr(width, height, depth, ctype, interlace=0):
    return chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, ctype, 0, 0, interlace))


def pack_row(pixels, depth, ctype):
    """pixels: one tuple of samples per pixel (a bare int for one channel)."""
    samples = []
    for p in pixels:
        samples.extend(p if isinstance(p, tuple) else (p,))
    assert all(len(p if isinstance(p, tuple) else (p,)) == CHANNELS[ctype] for p in pixels)
    if depth == 16:
        return b"".join(struct.pack(">H", s) for s in samples)
    if depth == 8:
        return bytes(samples)
    out = bytearray()
    per_byte = 8 // depth
    for i in range(0, len(samples), per_byte):
        byte = 0
        group = samples[i:i + per_byte]
        for j, s in enumerate(group):
            assert 0 <= s < (1 << depth)
            byte |= s << (8 - depth * (j + 1))
        out.append(byte)
    return bytes(out)


def image_data(pixels, depth, ctype, interlace):
    """The filtered scan lines (filter 0) of pixels, a list of rows."""
    height, width = len(pixels), len(pixels[0])
    raw = bytearray()
    if not interlace:
        for row in pixels:
            raw += b"\x00" + pack_row(row, depth, ctype)
        return bytes(raw)
    for x0, y0, dx, dy in ADAM7:
        xs = range(x0, width, dx)
        if not xs:
            continue
        for y in range(y0, height, dy):
            raw += b"\x00" + pack_row([pixels[y][x] for x in xs], depth, ctype)
    return bytes(raw)


def png(pixels, depth, ctype, palette=None, trns=None, interlace=0):
    height, width = len(pixels), len(pixels[0])
    out = SIGNATURE + ihdr(width, height, depth, ctype, interlace)
    if palette is not None:
        out += chunk(b"PLTE", b"".join(bytes(c) for c in palette))
    if trns is not None:
        out += chunk(b"tRNS", trns)
    out += chunk(b"IDAT", zlib.compress(image_data(pixels, depth, ctype, interlace), 9))
    return out + chunk(b"IEND", b"")


def chunks(data):
    """(offset, length, tag) of every chunk of a PNG file."""
    pos, found = len(SIGNATURE), []
    while pos < len(data):
        length, tag = struct.unpack(">I4s", data[pos:pos + 8])
        found.append((pos, length, tag))
        pos += 12 + length
    return found


# The small pictures; tests/unit/png/PNGImageTest.cpp lists the same values.
RGB = [[(255, 0, 0), (0, 255, 0), (0, 0, 255)],
       [(255, 255, 255), (0, 0, 0), (0x12, 0x34, 0x56)]]
RGBA = [[(255, 0, 0, 255), (0, 255, 0, 0), (0, 0, 255, 128)],
        [(255, 255, 255, 0), (0, 0, 0, 255), (0x12, 0x34, 0x56, 7)]]
PAL4 = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (10, 20, 30), (200, 100, 50), (255, 255, 255)]
PAL4_INDEXES = [[0, 1, 2], [3, 4, 5]]
PAL8 = [(i * 13 % 256, i * 29 % 256, i * 53 % 256) for i in range(20)]
PAL8_INDEXES = [[0, 7, 19], [5, 12, 1]]
GREY1 = [[1, 0, 1, 1, 0, 0, 1, 0, 1, 0], [0, 0, 0, 0, 1, 1, 1, 1, 1, 0]]
GREY4 = [[0, 5, 10, 15], [15, 10, 5, 0]]
GREY8 = [[0, 128, 255], [1, 77, 200]]
GREY_ALPHA8 = [[(0, 255), (128, 0), (255, 9)], [(1, 1), (77, 255), (200, 0)]]


def pattern(width, height):
    """A picture in which every pixel differs, for the interlace twins."""
    return [[((x * 19 + y * 7) % 256, (x * 3 + y * 41) % 256, (x * y * 11) % 256)
             for x in range(width)] for y in range(height)]


def fixtures():
    files = {
        "rgb8.png": png(RGB, 8, 2),
        "rgba8.png": png(RGBA, 8, 6),
        # The transparency chunk must not change what the bitmap holds.
        "pal4.png": png(PAL4_INDEXES, 4, 3, palette=PAL4, trns=b"\x00\x80"),
        "pal8.png": png(PAL8_INDEXES, 8, 3, palette=PAL8),
        "grey1.png": png(GREY1, 1, 0),
        "grey4.png": png(GREY4, 4, 0),
        "grey8.png": png(GREY8, 8, 0),
        "greyalpha8.png": png(GREY_ALPHA8, 8, 4),
        # Kinds the bitmap cannot hold.
        "rgb16.png": png([[(65535, 0, 0), (0, 65535, 0)]], 16, 2),
        "rgba16.png": png([[(65535, 0, 0, 65535), (0, 65535, 0, 0)]], 16, 6),
        "grey16.png": png([[0, 65535], [4660, 22136]], 16, 0),
        "greyalpha16.png": png([[(0, 65535), (65535, 0)]], 16, 4),
        "grey2.png": png([[0, 1, 2, 3]], 2, 0),
        "pal1.png": png([[0, 1, 1, 0]], 1, 3, palette=PAL4[:2]),
        "pal2.png": png([[0, 1, 2, 3]], 2, 3, palette=PAL4[:4]),
        # Interlaced and plain twins; 13 x 11 gives every Adam7 pass pixels.
        "plain.png": png(pattern(13, 11), 8, 2),
        "interlaced.png": png(pattern(13, 11), 8, 2, interlace=1),
        "not-png.png": b"This is a text file, not a picture.\n",
    }

    whole = files["plain.png"]
    idat = next(c for c in chunks(whole) if c[2] == b"IDAT")
    # Cut in the middle of the compressed data.
    files["truncated.png"] = whole[:idat[0] + 8 + idat[1] // 2]
    # A flipped bit in the CRC of the image data.
    crc_at = idat[0] + 8 + idat[1]
    files["bad-crc.png"] = whole[:crc_at] + bytes([whole[crc_at] ^ 0x01]) + whole[crc_at + 1:]
    # A well-formed header (its CRC is right) that claims far more rows and
    # columns than the data holds.
    lying = SIGNATURE + ihdr(300, 200, 8, 2)
    files["lying-ihdr.png"] = lying + whole[idat[0]:]
    # A header beyond any bitmap the raster core can hold.
    files["huge-ihdr.png"] = SIGNATURE + ihdr(100000, 100000, 8, 2) + whole[idat[0]:]
    return files


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_fixtures.py OUTPUT_FOLDER")
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, data in fixtures().items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
