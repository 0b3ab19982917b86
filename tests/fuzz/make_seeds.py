#!/usr/bin/env python3
"""Writes the seed corpora and dictionaries of the fuzz targets.

    make_seeds.py OUT

OUT/<target>/ gets a handful of small valid and nearly valid inputs for each
reader and OUT/<target>.dict the words the reader looks for. Everything is
built here from first principles (struct and zlib), so the corpus holds no
file from anywhere else, and the same run always writes the same bytes
(except the password hashes, whose salts libsodium draws).
"""

import ctypes
import ctypes.util
import os
import shutil
import struct
import sys
import zlib


def write_corpus(out, name, seeds):
    folder = os.path.join(out, name)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for seed_name, data in seeds.items():
        with open(os.path.join(folder, seed_name), "wb") as f:
            f.write(data)


def write_dict(out, name, words):
    def escape(word):
        return "".join(
            chr(b) if 0x20 <= b < 0x7F and b not in (0x22, 0x5C) else "\\x%02X" % b
            for b in word
        )

    with open(os.path.join(out, name + ".dict"), "w") as f:
        for word in words:
            f.write('"%s"\n' % escape(word))


# --- settings files ---------------------------------------------------------

SETTINGS_KEYS = [
    ("PATH", "PT", "/usr/share/qlx"),
    ("PASSW", "PSW", ""),
    ("PASS", "PS", "NO"),
    ("MAIN_SEL", "MSEL", "2"),
    ("SUB_SEL", "SSEL1", "1"),
    ("SUB_SEL", "SSEL2", "2"),
    ("SUB_SEL", "SSEL3", "1"),
    ("SUB_SEL", "SSEL4", "2"),
    ("RAND_MODE", "RANDM", "OFF"),
    ("OLD_COMP_MODE", "OCM", "3"),
    ("OLD_COMP_SOUND", "OCS", "ON"),
    ("SCHEMATIC_COLOR", "SC", "Green"),
    ("SCHEMATIC_BACK", "SB", "Black"),
    ("CAL_KERO_MITUDO", "CKM", "1"),
    ("CAL_KERO_SOUND", "CKS", "OFF"),
    ("CAL_USA_BACK", "CUB", "Aqua"),
    ("CAL_USA_SOUND", "CUS", "ON"),
    ("MALT_NEKO_TYPE", "MNT", "ON"),
    ("MALT_NEKO_SOUND", "MNS", "OFF"),
    ("MALT_UNKO_TYPE", "MUT", "OFF"),
    ("MALT_UNKO_SOUND", "MUS", "ON"),
    ("OTHER_ROGO_ROUND", "ORR", "SLOW"),
    ("OTHER_ROGO_BACK", "ORB", "Pink"),
    ("OTHER_FACE_SOUND", "OFS", "ON"),
] + [("RAMDOM CEKED", k, "OFF" if i % 3 == 0 else "ON")
     for i, k in enumerate(["RB1", "RB2", "RC1", "RC2", "RZ1", "RZ2", "RS1", "RS2"])]

COLOURS = ["White", "Red", "Blue", "Green", "Yellow", "Pink", "Aqua", "Black"]


def settings_text(keys, newline="\r\n"):
    lines, section = [], None
    for sec, key, value in keys:
        if sec != section:
            lines.append("[%s]" % sec)
            section = sec
        lines.append("%s=%s" % (key, value))
    return (newline.join(lines) + newline).encode("latin-1")


def ini_seeds():
    full = settings_text(SETTINGS_KEYS)
    with_password = [(s, k, v) for s, k, v in SETTINGS_KEYS if s != "PASSW"]
    return {
        "empty": b"",
        "full_crlf": full,
        "full_lf": settings_text(SETTINGS_KEYS, "\n"),
        "no_final_newline": full.rstrip(b"\r\n"),
        "blanks_and_case": (
            b"  [ main_sel ]  \n\tmsel\t=\t 3 \n[Pass]\nps = yes\n"
            b"[SCHEMATIC_COLOR]\nSC=green\n"
        ),
        "legacy_odd": settings_text(with_password + [("PASSW", "PSW", "ABC")]),
        "legacy_even": settings_text(with_password + [("PASSW", "PSW", "ABCDEFGHIJKLMNOPQR")]),
        "hash_value": settings_text(
            with_password
            + [("PASSW", "PSW", "$argon2id$v=19$m=8,t=1,p=1$c2FsdHNhbHQ$aGFzaGhhc2hoYXNo")]
        ),
        "duplicates_and_comments": (
            b"; written by hand\n[MAIN_SEL]\nMSEL=1\nMSEL=2\n[other]\nx=y\n"
            b"[MAIN_SEL]\nMSEL=4\n;MSEL=3\nnot a key line\n=no key\n[\n]\n[unterminated\n"
        ),
        "long_value": b"[PATH]\nPT=" + b"/x" * 1600 + b"\n[MAIN_SEL]\nMSEL=1\n",
        "odd_bytes": (
            b"\xef\xbb\xbf[MAIN_SEL]\r\nMSEL=\x82\xa0\x00\r\r\n[RAND_MODE\x00]\nRANDM=ON\r"
            b"[PATH]\r\nPT=\x83\x65\x83\x58\x83\x67\r\n"
        ),
        "bracket_lines": b"x=[y]\n  [SUB_SEL]  trailing\nSSEL1 = 1\n[[SUB_SEL]\nSSEL2=1\n",
    }


def ini_words():
    words = {b"[", b"]", b"=", b";", b"\r\n", b"\n", b"ON", b"OFF", b"YES", b"NO", b"SLOW",
             b"$argon2id$"}
    for sec, key, _ in SETTINGS_KEYS:
        words.add(("[%s]" % sec).encode())
        words.add((key + "=").encode())
    words.update(c.encode() for c in COLOURS)
    return sorted(words)


# --- stored password values ---------------------------------------------------

# The typed text of the fuzz target; a genuine hash of it lets the fuzzer
# start from a value that matches.
TYPED = b"qlx-fuzz"


def sodium_hash(password, opslimit, memlimit):
    """An Argon2id hash of password made by the system's libsodium, or None."""
    name = ctypes.util.find_library("sodium")
    if not name:
        return None
    try:
        sodium = ctypes.CDLL(name)
    except OSError:
        return None
    if sodium.sodium_init() < 0:
        return None
    out = ctypes.create_string_buffer(128)
    hash_str = sodium.crypto_pwhash_argon2id_str
    hash_str.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_ulonglong,
                         ctypes.c_ulonglong, ctypes.c_size_t]
    if hash_str(out, password, len(password), opslimit, memlimit) != 0:
        return None
    return out.value


def password_seeds():
    # Salt and digest of the lengths libsodium accepts, so that only the
    # parameters decide what a value costs.
    tail = b"$cWx4LWZ1enotc2FsdC0xNg$AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8"
    seeds = {
        "empty": b"",
        "legacy_odd": b"ABC",
        "legacy_even": b"ABCDEFGH",
        "legacy_long": b"KLMNOPQRSTUVWXYZ0123",
        "legacy_high_bytes": b"\x82\xa0\xff\x00\x41\x42",
        "prefix_only": b"$argon2id$",
        "wrong_digest": b"$argon2id$v=19$m=8,t=1,p=1" + tail,
        "short_digest": b"$argon2id$v=19$m=8,t=1,p=1$c2FsdHNhbHQ$aGFzaGhhc2hoYXNo",
        "other_variant": b"$argon2i$v=19$m=8,t=1,p=1" + tail,
        "old_version": b"$argon2id$v=16$m=8,t=1,p=1" + tail,
        "many_lanes": b"$argon2id$v=19$m=64,t=1,p=8" + tail,
        "interactive_cost": b"$argon2id$v=19$m=65536,t=2,p=1" + tail,
        # Ask for 4 GiB, or for millions of passes: both must be refused
        # before any work is done.
        "hostile_memory": b"$argon2id$v=19$m=4194304,t=4000,p=1" + tail,
        "hostile_passes": b"$argon2id$v=19$m=8,t=4000000,p=1" + tail,
    }
    tiny = sodium_hash(TYPED, 1, 8192)
    if tiny:
        seeds["genuine_tiny"] = tiny
    interactive = sodium_hash(TYPED, 2, 64 << 20)
    if interactive:
        seeds["genuine_interactive"] = interactive
    return seeds


def password_words():
    return [b"$argon2id$", b"$argon2i$", b"v=19", b"v=16", b"$m=", b",t=", b",p=", b"$",
            b"65536", b"262144", b"4294967295"]


# --- BMP files ---------------------------------------------------------------

def bmp(width, height, bits, header=40, top_down=False, palette=None, bitfields=None,
        colors_used=0, fill=0):
    """A BMP file with rows of a repeating byte pattern (fill shifts it)."""
    if palette is None and bits <= 8:
        palette = [((i * 37) & 255, (i * 91) & 255, (i * 13) & 255) for i in range(1 << bits)]
    palette = palette or []
    entry = 3 if header == 12 else 4
    pal = b"".join(bytes((b, g, r) + ((0,) if entry == 4 else ())) for r, g, b in palette)
    stride = ((width * bits + 31) // 32) * 4
    rows = b"".join(bytes(((x * 7 + y * 3 + fill) & 255) for x in range(stride))
                    for y in range(height))
    if header == 12:
        info = struct.pack("<IHHHH", 12, width, height, 1, bits)
    else:
        compression = 3 if bitfields else 0
        info = struct.pack("<IiiHHIIiiII", header, width, -height if top_down else height, 1,
                           bits, compression, len(rows), 3780, 3780, colors_used, 0)
        extra = b""
        if header > 40:
            extra = struct.pack("<III", *(bitfields or (0, 0, 0))) + bytes(header - 52)
        elif bitfields:
            extra = struct.pack("<III", *bitfields)  # masks after the header
        info += extra
    offset = 14 + len(info) + len(pal)
    head = b"BM" + struct.pack("<IHHI", offset + len(rows), 0, 0, offset)
    return head + info + pal + rows


def bmp_runs(width, height, bits, runs, header=40, top_down=False):
    """A run-length BMP (8 or 4 bits, or OS/2 24 bits) around the given data."""
    palette = b"".join(bytes(((i * 37) & 255, (i * 91) & 255, (i * 13) & 255, 0))
                       for i in range(1 << bits)) if bits <= 8 else b""
    compression = {8: 1, 4: 2, 24: 4}[bits]
    info = struct.pack("<IiiHHIIiiII", header, width, -height if top_down else height, 1,
                       bits, compression, len(runs), 3780, 3780, 0, 0) + bytes(header - 40)
    offset = 14 + len(info) + len(palette)
    head = b"BM" + struct.pack("<IHHI", offset + len(runs), 0, 0, offset)
    return head + info + palette + runs


def bmp_os2_short(width, height):
    """A 24-bit BMP whose OS/2 header stops after the bit count."""
    stride = ((width * 24 + 31) // 32) * 4
    rows = bytes((i * 7) & 255 for i in range(stride * height))
    info = struct.pack("<IiiHH", 16, width, height, 1, 24)
    offset = 14 + len(info)
    return b"BM" + struct.pack("<IHHI", offset + len(rows), 0, 0, offset) + info + rows


def bmp_seeds():
    return {
        # Runs, literal pixels (padded to 16 bits), a jump, row ends, the end mark.
        "rle8": bmp_runs(9, 3, 8, bytes([3, 1, 0, 3, 2, 3, 2, 0, 4, 9, 0, 0, 0, 2, 2, 0,
                                         6, 5, 0, 0, 9, 7, 0, 1])),
        "rle4": bmp_runs(7, 2, 4, bytes([0, 5, 0x23, 0x01, 0x20, 0, 2, 0x45, 0, 0,
                                         7, 0x12, 0, 1]), top_down=True),
        "rle24_os2": bmp_runs(4, 2, 24, bytes([0, 3, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1, 9, 9, 9,
                                               0, 0, 4, 7, 7, 7, 0, 1]), header=64),
        "16bit_444_v3": bmp(3, 2, 16, header=56, bitfields=(0x0F00, 0x00F0, 0x000F)),
        "32bit_bgr_masks": bmp(3, 2, 32, bitfields=(0xFF, 0xFF00, 0xFF0000)),
        "32bit_101010_v5": bmp(2, 2, 32, header=124,
                               bitfields=(0x3FF00000, 0x000FFC00, 0x000003FF)),
        "8bit_os2_v2": bmp(4, 2, 8, header=64),
        "24bit_os2_short": bmp_os2_short(3, 2),
        "1bit": bmp(9, 3, 1),
        "4bit": bmp(7, 2, 4),
        "8bit_few_colours": bmp(3, 3, 8, palette=[(255, 0, 0)] * 5, colors_used=5),
        "8bit_top_down": bmp(5, 4, 8, top_down=True),
        "16bit_555": bmp(3, 2, 16),
        "16bit_565": bmp(3, 2, 16, bitfields=(0xF800, 0x07E0, 0x001F)),
        "24bit": bmp(5, 3, 24),
        "24bit_top_down": bmp(2, 2, 24, top_down=True),
        "32bit": bmp(4, 2, 32, fill=1),
        "32bit_v4": bmp(2, 3, 32, header=108, bitfields=(0xFF0000, 0xFF00, 0xFF)),
        "24bit_v5": bmp(3, 1, 24, header=124),
        "core_8bit": bmp(4, 2, 8, header=12),
        "core_1bit": bmp(8, 1, 1, header=12),
        "truncated": bmp(16, 16, 24)[:200],
        "huge_header": bmp(1, 1, 24)[:18] + struct.pack("<ii", 16384, 16384) + bmp(1, 1, 24)[26:],
    }


def bmp_words():
    return [b"BM", b"\x28\x00\x00\x00", b"\x0c\x00\x00\x00", b"\x6c\x00\x00\x00",
            b"\x7c\x00\x00\x00", b"\x00\x40\x00\x00", b"\x01\x00\x18\x00",
            b"\x00\xf8\x00\x00", b"\xe0\x07\x00\x00", b"\x1f\x00\x00\x00", b"\xff\xff\xff\xff",
            b"\x40\x00\x00\x00", b"\x10\x00\x00\x00", b"\x00\x00", b"\x00\x01", b"\x00\x02"]


# --- PNG files ---------------------------------------------------------------

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(
        ">I", zlib.crc32(kind + body) & 0xFFFFFFFF)


def png(width, height, depth, colour, interlace=0, palette=None, extra=(), late=(),
        split_idat=False):
    """A PNG file; extra chunks go before the palette, late ones after it."""
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour]
    # For indexed pictures the pattern also makes indexes beyond the palette.
    raw = bytearray()

    def add_rows(w, h, salt):
        rb = (w * channels * depth + 7) // 8
        for y in range(h):
            raw.append((y + salt) % 5)  # every filter type
            raw.extend(((x * 29 + y * 17 + salt) & 255) for x in range(rb))

    if interlace:
        # Adam7: the seven passes, each a picture of its own.
        passes = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4),
                  (1, 0, 2, 2), (0, 1, 1, 2)]
        for i, (x0, y0, dx, dy) in enumerate(passes):
            w = max(0, (width - x0 + dx - 1) // dx)
            h = max(0, (height - y0 + dy - 1) // dy)
            if w and h:
                add_rows(w, h, i)
    else:
        add_rows(width, height, 0)
    data = zlib.compress(bytes(raw), 9)
    out = PNG_SIGNATURE + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour,
                                                     0, 0, interlace))
    for kind, body in extra:
        out += chunk(kind, body)
    if palette is not None:
        out += chunk(b"PLTE", b"".join(bytes(c) for c in palette))
    for kind, body in late:
        out += chunk(kind, body)
    if split_idat:
        half = len(data) // 2
        out += chunk(b"IDAT", data[:half]) + chunk(b"IDAT", data[half:])
    else:
        out += chunk(b"IDAT", data)
    return out + chunk(b"IEND", b"")


def png_seeds():
    pal = [((i * 40) & 255, (i * 90) & 255, (i * 150) & 255) for i in range(16)]
    return {
        "grey1": png(9, 3, 1, 0),
        "grey2": png(5, 2, 2, 0),
        "grey4": png(6, 3, 4, 0),
        "grey8": png(4, 4, 8, 0, extra=[(b"gAMA", struct.pack(">I", 45455))]),
        "grey16": png(3, 2, 16, 0),
        "rgb8": png(5, 3, 8, 2),
        "rgb8_interlaced": png(11, 9, 8, 2, interlace=1),
        "rgb16": png(2, 2, 16, 2),
        "indexed4": png(7, 3, 4, 3, palette=pal),
        "indexed8_trns": png(4, 2, 8, 3, palette=pal * 4,
                             late=[(b"tRNS", bytes(range(0, 255, 32)))]),
        "indexed1_short_palette": png(8, 2, 1, 3, palette=pal[:1]),
        "grey_alpha8": png(3, 3, 8, 4),
        "rgba8": png(4, 3, 8, 6, extra=[(b"tEXt", b"Comment\x00made for fuzzing")]),
        "rgba8_interlaced_split": png(9, 10, 8, 6, interlace=1, split_idat=True),
        "no_idat": PNG_SIGNATURE + chunk(b"IHDR", struct.pack(">IIBBBBB", 3, 3, 8, 2, 0, 0, 0))
                   + chunk(b"IEND", b""),
        "truncated": png(16, 16, 8, 2)[:60],
        # A text chunk that claims almost a gigabyte in a file of a hundred
        # bytes: the reader must not set that much aside before it finds out.
        "oversized_text_chunk": png(4, 3, 8, 6)[:33] + struct.pack(">I", 0x3B000018) + b"tEXt"
                                + b"Comment\x00short",
        "over_cap": PNG_SIGNATURE + chunk(b"IHDR", struct.pack(">IIBBBBB", 16385, 1, 8, 0, 0, 0, 0))
                    + chunk(b"IEND", b""),
    }


def png_words():
    words = [PNG_SIGNATURE]
    for kind in (b"IHDR", b"PLTE", b"IDAT", b"IEND", b"tRNS", b"gAMA", b"cHRM", b"sRGB", b"iCCP",
                 b"sBIT", b"bKGD", b"hIST", b"pHYs", b"sPLT", b"tIME", b"tEXt", b"zTXt", b"iTXt",
                 b"oFFs", b"pCAL", b"sCAL", b"eXIf"):
        words.append(kind)
    words += [b"\x00\x00\x40\x00", b"\x00\x00\x40\x01", b"\x78\x9c", b"\x78\xda"]
    return words


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    write_corpus(out, "fuzz_ini", ini_seeds())
    write_dict(out, "fuzz_ini", ini_words())
    write_corpus(out, "fuzz_password", password_seeds())
    write_dict(out, "fuzz_password", password_words())
    write_corpus(out, "fuzz_bmp", bmp_seeds())
    write_dict(out, "fuzz_bmp", bmp_words())
    write_corpus(out, "fuzz_png", png_seeds())
    write_dict(out, "fuzz_png", png_words())


if __name__ == "__main__":
    main()
