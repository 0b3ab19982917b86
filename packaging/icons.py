#!/usr/bin/env python3
"""The program's icon for the desktop's hicolor theme, at the usual sizes,
drawn by the same code as the window icon in the asset folder.

    python3 icons.py OUTDIR      writes OUTDIR/<N>x<N>/apps/qlx.png
"""

import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets"))

import generate  # noqa: E402

SIZES = (16, 22, 24, 32, 48, 64, 128, 256)


def main(argv):
    if len(argv) != 2:
        sys.stderr.write("usage: icons.py OUTDIR\n")
        return 2
    for size in SIZES:
        folder = os.path.join(argv[1], "%dx%d" % (size, size), "apps")
        os.makedirs(folder, exist_ok=True)
        data = generate.icon(size)
        path = os.path.join(folder, "qlx.png")
        # Unchanged bytes keep their file time, so installs stay quiet.
        try:
            with open(path, "rb") as f:
                if f.read() == data:
                    continue
        except OSError:
            pass
        with open(path, "wb") as f:
            f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
