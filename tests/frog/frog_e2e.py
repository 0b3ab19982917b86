#!/usr/bin/env python3
"""The frog scene end to end: the real qlx on its own Xvfb server.

    frog_e2e.py --qlx BIN --assets DIR [--screenshot PNG]
        1024 x 768 at density 3 with the drum loop on: frogs stand on the
        cells where i + j is even and everything else is black but the
        window's white last column and row; the drum loop really plays
        (SDL's disk driver) and loops, and stops with the saver.

    frog_e2e.py --qlx BIN --assets DIR --slide-timing [--size 1920x1080]
        Not a test: watches a row of the screen through Xlib and prints how
        long each slide takes on screen, to see whether 10 ms slide ticks
        keep up. Nothing is asserted.
"""

import ctypes
import ctypes.util
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import xsession  # noqa: E402
from xsession import WHITE, Failure, check, wait_for  # noqa: E402

# S16 stereo at 44100 Hz, as the sound service opens the device.
AUDIO_BYTES_PER_SECOND = 44100 * 2 * 2
DRUM_LOOP_SECONDS = 3.81


class Grid:
    """The frog grid of a window: density 3 is 20 x 15 cells."""

    def __init__(self, width, height, columns=20, rows=15):
        right, bottom = width - 1, height - 1
        self.cell_w, self.cell_h = right // columns, bottom // rows
        margin_x = (right - self.cell_w * columns) // 2
        margin_y = (bottom - self.cell_h * rows) // 2
        self.columns, self.rows = columns, rows
        self.x = [margin_x + k * self.cell_w for k in range(columns + 1)]
        self.y = [margin_y + k * self.cell_h for k in range(rows)]


class Session(xsession.Session):
    """A private Xvfb server and settings folder, with SDL's disk driver
    writing what the saver plays to a file."""

    def __init__(self, opts, width, height):
        super().__init__(opts.qlx, opts.assets, width, height, audio="disk",
                         prefix="qlx-frog-")
        self.saver = None

    def start_frogs(self, sound=True):
        # "OFF" is the stored word for sound on.
        self.write_ini(f"[MAIN_SEL]\nMSEL=2\n[SUB_SEL]\nSSEL2=1\n"
                       f"[CAL_KERO_MITUDO]\nCKM=3\n[CAL_KERO_SOUND]\nCKS={'OFF' if sound else 'ON'}\n")
        self.xdotool("mousemove", "500", "400")
        self.saver = self.start("/s")


def board_problems(shot, grid, parity=0):
    """What is wrong with the frame as a resting checkerboard, or []."""
    problems = []
    last_x, last_y = shot.width - 1, shot.height - 1
    if any(shot.pixel(last_x, y) != WHITE for y in range(shot.height)):
        problems.append("the last column is not white")
    if any(shot.pixel(x, last_y) != WHITE for x in range(shot.width)):
        problems.append("the last row is not white")
    area = grid.cell_w * grid.cell_h
    for i in range(grid.columns):
        for j in range(grid.rows):
            lit = shot.lit(grid.x[i], grid.y[j], grid.cell_w, grid.cell_h)
            if (i + j + parity) % 2 == 0:
                # A frog covers a good part of its cell, on black.
                if not area // 5 < lit < area:
                    problems.append(f"cell {i},{j}: {lit} of {area} pixels lit, expected a frog")
            elif lit:
                problems.append(f"cell {i},{j}: {lit} pixels lit, expected black")
    # Outside the grid the frame is black.
    if grid.x[0] > 0 and shot.lit(0, 0, grid.x[0], last_y):
        problems.append("the left margin is not black")
    right_end = grid.x[grid.columns]
    if right_end < last_x and shot.lit(right_end, 0, last_x - right_end, last_y):
        problems.append("the right margin is not black")
    return problems


def silent(block):
    return not any(block)


def case_saver(opts):
    s = Session(opts, 1024, 768)
    grid = Grid(1024, 768)
    try:
        s.start_frogs(sound=True)
        started = time.monotonic()
        state = {}

        def board_shown():
            shot = s.screenshot()
            state["problems"] = board_problems(shot, grid)
            state["shot"] = shot
            return not state["problems"]
        # The first slide comes 12 s after the start; the board is at rest
        # until then.
        try:
            wait_for(board_shown, "the frog board", timeout=10)
        except Failure:
            raise Failure("; ".join(state.get("problems", [])[:8]) or "no frog board")
        if opts.screenshot:
            state["shot"].save_png(opts.screenshot)
        check(s.saver.poll() is None, "the saver ended by itself")

        # Let the drum loop come round at least once more.
        time.sleep(max(0.0, started + DRUM_LOOP_SECONDS + 4.5 - time.monotonic()))
        check(s.saver.poll() is None, "the saver ended by itself")
        s.xdotool("mousemove", "501", "400")
        try:
            code = s.saver.wait(15)
        except subprocess.TimeoutExpired:
            raise Failure("the saver did not end on a one-pixel move")
        check(code == 0, f"exit code {code}: {s.saver.stderr.read().decode(errors='replace')}")

        audio = s.audio_bytes()
        time.sleep(0.5)
        check(len(s.audio_bytes()) == len(audio), "sound went on after the saver ended")
        second = AUDIO_BYTES_PER_SECOND
        blocks = [audio[k:k + second // 4] for k in range(0, len(audio), second // 4)]
        sounding = [k for k, b in enumerate(blocks) if not silent(b)]
        check(sounding, f"the drum loop was never heard ({len(audio)} bytes of silence)")
        heard = (sounding[-1] - sounding[0] + 1) / 4
        check(heard > DRUM_LOOP_SECONDS + 0.5,
              f"drums heard for {heard:.2f} s only: the loop did not come round")
    finally:
        s.close()


class XStrip:
    """Reads one short row of the root window through Xlib, fast enough to
    follow 10 ms ticks."""

    def __init__(self, display):
        self.x = ctypes.CDLL(ctypes.util.find_library("X11"))
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XGetImage.restype = ctypes.c_void_p
        self.x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                     ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x.XDestroyImage.argtypes = [ctypes.c_void_p]
        self.display = self.x.XOpenDisplay(display.encode())
        check(self.display, "cannot open the display")
        self.root = self.x.XDefaultRootWindow(self.display)

    def read(self, left, top, width):
        image = self.x.XGetImage(self.display, self.root, left, top, width, 1, 0xFFFFFFFF, 2)
        check(image, "XGetImage failed")
        # XImage: the data pointer follows four ints; a 24-bit screen keeps
        # four bytes a pixel.
        data = ctypes.c_void_p.from_address(image + 16).value
        row = ctypes.string_at(data, width * 4)
        self.x.XDestroyImage(image)
        return row


def slide_timing(opts):
    """Each frame the saver puts on screen changes the watched row; during a
    slide every tick moves the frogs, so the changes on screen are the slide
    ticks that reached the screen."""
    width, height = (int(v) for v in opts.size.split("x"))
    s = Session(opts, width, height)
    grid = Grid(width, height)
    try:
        s.start_frogs(sound=False)
        wait_for(lambda: not board_problems(s.screenshot(), grid), "the frog board", 10)
        strip = XStrip(s.env["DISPLAY"])
        left, top, span = grid.x[0], grid.y[0] + grid.cell_h // 2, grid.cell_w * 4
        changes, samples, previous = [], 0, None
        end = time.monotonic() + 27
        while time.monotonic() < end:
            row = strip.read(left, top, span)
            now = time.monotonic()
            samples += 1
            if previous is not None and row != previous:
                changes.append(now)
            previous = row
        # Dance frames come 300 ms apart; a slide is a burst of changes.
        bursts, current = [], []
        for t in changes:
            if current and t - current[-1] > 0.15:
                if len(current) > 3:
                    bursts.append(current)
                current = []
            current.append(t)
        if len(current) > 3:
            bursts.append(current)
        print(f"{width}x{height}: {samples} reads in 27 s, {len(changes)} frames changed")
        for b in bursts:
            gaps = [round((y - x) * 1000, 1) for x, y in zip(b, b[1:])]
            print(f"slide: {len(b)} frames on screen in {(b[-1] - b[0]) * 1000:.0f} ms "
                  f"(16 ticks of 10 ms would take 160 ms); gaps {gaps}")
    finally:
        s.close()


def main():
    parser = xsession.argument_parser()
    parser.add_argument("--screenshot", help="keep the checked frame as a PNG here")
    parser.add_argument("--slide-timing", action="store_true")
    parser.add_argument("--size", default="1920x1080")
    opts = parser.parse_args()
    return xsession.outcome(slide_timing if opts.slide_timing else case_saver, opts)


if __name__ == "__main__":
    sys.exit(main())
