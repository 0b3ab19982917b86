#!/usr/bin/env python3
"""Start-up and steady-state cost of the real saver, as a user meets it.

For each scene and screen size: a private Xvfb, the qlx program started in
saver mode (/s) on it, and the time from just before the program is started
until XDamage has reported every pixel of the screen (the whole first
frame is up, however many requests carried it), with the CPU the process
had used by then, and the time of the first damage of all. Several starts per case; the median and
the spread (lowest, highest) are printed. With --steady, the CPU the
program uses per second while it keeps running, over --seconds.

    bench/startup.py --qlx BUILD/qlx --assets BUILD/assets [--runs 7]
        [--sizes 1920x1080,3840x2160] [--scenes oldcomputer,frog] [--steady]
        [--pace] [--seconds 20] [--no-startup]

Standard library only (ctypes for Xlib and the DAMAGE extension).
"""

import argparse
import ctypes
import ctypes.util
import os
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

SCENES = {
    "oldcomputer": "[MAIN_SEL]\nMSEL=1\n[SUB_SEL]\nSSEL1=1\n",
    "circuit": "[MAIN_SEL]\nMSEL=1\n[SUB_SEL]\nSSEL1=2\n",
    "frog": "[MAIN_SEL]\nMSEL=2\n[SUB_SEL]\nSSEL2=1\n",
    "rabbit": "[MAIN_SEL]\nMSEL=2\n[SUB_SEL]\nSSEL2=2\n",
    "multiply": "[MAIN_SEL]\nMSEL=3\n",
    "logo": "[MAIN_SEL]\nMSEL=4\n[SUB_SEL]\nSSEL4=1\n",
    "face": "[MAIN_SEL]\nMSEL=4\n[SUB_SEL]\nSSEL4=2\n",
}
# Nothing random, no password: the same scene every start.
COMMON = "[RAND_MODE]\nRANDM=OFF\n[PASS]\nPS=NO\n"


class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("pad", ctypes.c_long * 24)]


class XRectangle(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short),
                ("width", ctypes.c_ushort), ("height", ctypes.c_ushort)]


class XDamageNotifyEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("drawable", ctypes.c_ulong),
                ("damage", ctypes.c_ulong), ("level", ctypes.c_int), ("more", ctypes.c_int),
                ("timestamp", ctypes.c_ulong), ("area", XRectangle), ("geometry", XRectangle)]


class Coverage:
    """Which pixels of a width x height screen have been damaged so far."""

    def __init__(self, width, height):
        self.width, self.height = width, height
        self.rows = [[] for _ in range(height)]  # merged [x0, x1) spans per row
        self.area = 0

    def add(self, x, y, w, h):
        x0, x1 = max(x, 0), min(x + w, self.width)
        if x0 >= x1:
            return
        for row in range(max(y, 0), min(y + h, self.height)):
            spans = self.rows[row]
            before = sum(b - a for a, b in spans)
            spans.append([x0, x1])
            spans.sort()
            merged = [spans[0]]
            for a, b in spans[1:]:
                if a <= merged[-1][1]:
                    merged[-1][1] = max(merged[-1][1], b)
                else:
                    merged.append([a, b])
            self.rows[row] = merged
            self.area += sum(b - a for a, b in merged) - before

    def full(self):
        return self.area >= self.width * self.height


def load_x():
    x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    dmg = ctypes.CDLL(ctypes.util.find_library("Xdamage") or "libXdamage.so.1")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XConnectionNumber.argtypes = [ctypes.c_void_p]
    x11.XPending.argtypes = [ctypes.c_void_p]
    x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(XEvent)]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    dmg.XDamageQueryExtension.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                          ctypes.POINTER(ctypes.c_int)]
    dmg.XDamageCreate.restype = ctypes.c_ulong
    dmg.XDamageCreate.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int]
    dmg.XDamageSubtract.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong,
                                    ctypes.c_ulong]
    return x11, dmg


class Server:
    """A private Xvfb with its own settings and runtime folders."""

    def __init__(self, width, height, assets, ini):
        self.width, self.height = width, height
        self.tmp = tempfile.mkdtemp(prefix="qlx-startup-")
        config = os.path.join(self.tmp, "config")
        runtime = os.path.join(self.tmp, "run")
        os.makedirs(os.path.join(config, "qlx"))
        os.makedirs(runtime, mode=0o700)
        with open(os.path.join(config, "qlx", "QLX.ini"), "w", encoding="utf-8") as f:
            f.write(f"[PATH]\nPT={assets}\n{COMMON}{ini}")
        read_fd, write_fd = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{width}x{height}x24",
             "-noreset", "-nolisten", "tcp"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read_fd, 16)
            if not chunk:
                break
            number += chunk
        os.close(read_fd)
        if not number.strip().isdigit():
            raise SystemExit("Xvfb did not report its display")
        self.display = ":" + number.strip().decode()
        self.env = dict(os.environ)
        self.env.pop("WAYLAND_DISPLAY", None)
        self.env.update({"DISPLAY": self.display, "XDG_CONFIG_HOME": config,
                         "XDG_RUNTIME_DIR": runtime, "SDL_AUDIODRIVER": "dummy",
                         "QT_QPA_PLATFORM": "xcb"})

    def close(self):
        self.xvfb.terminate()
        try:
            self.xvfb.wait(5)
        except subprocess.TimeoutExpired:
            self.xvfb.kill()
            self.xvfb.wait()
        shutil.rmtree(self.tmp, ignore_errors=True)


def cpu_seconds(pid):
    """CPU time of every thread of the process, in seconds (nanosecond
    counters, not the 10 ms clock ticks of /proc/PID/stat)."""
    total = 0
    try:
        for tid in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                total += int(f.read().split()[0])
    except (FileNotFoundError, ProcessLookupError):
        pass
    return total / 1e9


def stop(proc):
    if proc.poll() is None:
        proc.kill()
    proc.wait()


def first_damage(x11, dmg, server, qlx, timeout=10.0):
    """(seconds to the first damage, seconds until every pixel of the screen
    has been damaged, i.e. the whole first frame is up, CPU seconds of the
    process then)."""
    dpy = x11.XOpenDisplay(server.display.encode())
    if not dpy:
        raise SystemExit("cannot open the display")
    try:
        base, err = ctypes.c_int(), ctypes.c_int()
        if not dmg.XDamageQueryExtension(dpy, ctypes.byref(base), ctypes.byref(err)):
            raise SystemExit("the server has no DAMAGE extension")
        # XDamageReportRawRectangles: every damaged rectangle, so that a
        # frame that arrives in pieces counts only once all of it is there.
        damage = dmg.XDamageCreate(dpy, x11.XDefaultRootWindow(dpy), 0)
        # The last start's windows may still be going away: let the server
        # settle, then forget what it damaged meanwhile.
        time.sleep(0.3)
        event = XEvent()
        x11.XSync(dpy, 0)
        while x11.XPending(dpy):
            x11.XNextEvent(dpy, ctypes.byref(event))
        dmg.XDamageSubtract(dpy, damage, 0, 0)
        x11.XSync(dpy, 0)
        while x11.XPending(dpy):
            x11.XNextEvent(dpy, ctypes.byref(event))
        fd = x11.XConnectionNumber(dpy)
        cover = Coverage(server.width, server.height)
        first = None
        start = time.monotonic()
        proc = subprocess.Popen([qlx, "/s"], env=server.env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        try:
            while True:
                left = start + timeout - time.monotonic()
                if left <= 0:
                    return None, None, None
                if not x11.XPending(dpy):
                    select.select([fd], [], [], left)
                    continue
                x11.XNextEvent(dpy, ctypes.byref(event))
                if event.type == base.value:  # XDamageNotify
                    elapsed = time.monotonic() - start
                    if first is None:
                        first = elapsed
                    area = ctypes.cast(ctypes.byref(event),
                                       ctypes.POINTER(XDamageNotifyEvent)).contents.area
                    cover.add(area.x, area.y, area.width, area.height)
                    if cover.full():
                        return first, elapsed, cpu_seconds(proc.pid)
        finally:
            stop(proc)
    finally:
        x11.XCloseDisplay(dpy)


def frame_pace(x11, dmg, server, qlx, seconds):
    """Intervals between frames of the fast runs (frames under 30 ms apart,
    such as the frog's slide): (median interval in ms, frames in such runs).
    Each frame is one XDamage event: the damage is taken back after each."""
    dpy = x11.XOpenDisplay(server.display.encode())
    if not dpy:
        raise SystemExit("cannot open the display")
    base, err = ctypes.c_int(), ctypes.c_int()
    dmg.XDamageQueryExtension(dpy, ctypes.byref(base), ctypes.byref(err))
    damage = dmg.XDamageCreate(dpy, x11.XDefaultRootWindow(dpy), 3)
    x11.XSync(dpy, 0)
    fd = x11.XConnectionNumber(dpy)
    event = XEvent()
    proc = subprocess.Popen([qlx, "/s"], env=server.env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    times = []
    try:
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            if not x11.XPending(dpy):
                select.select([fd], [], [], max(0.0, end - time.monotonic()))
                continue
            x11.XNextEvent(dpy, ctypes.byref(event))
            if event.type == base.value:
                times.append(time.monotonic())
                dmg.XDamageSubtract(dpy, damage, 0, 0)
    finally:
        stop(proc)
        x11.XCloseDisplay(dpy)
    gaps = [(b - a) * 1000 for a, b in zip(times, times[1:])]
    fast = [g for g in gaps if g < 30]
    return (statistics.median(fast) if fast else None), len(fast)


def steady_cpu(server, qlx, seconds, settle=3.0):
    """Share of one core the program uses once it runs, over seconds."""
    proc = subprocess.Popen([qlx, "/s"], env=server.env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    try:
        time.sleep(settle)
        if proc.poll() is not None:
            return None
        c0, t0 = cpu_seconds(proc.pid), time.monotonic()
        time.sleep(seconds)
        c1, t1 = cpu_seconds(proc.pid), time.monotonic()
        return (c1 - c0) / (t1 - t0)
    finally:
        stop(proc)


def spread(values):
    return statistics.median(values), min(values), max(values)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--qlx", required=True)
    parser.add_argument("--assets", required=True)
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--sizes", default="1920x1080,3840x2160")
    parser.add_argument("--scenes", default=",".join(SCENES))
    parser.add_argument("--steady", action="store_true", help="also the steady-state CPU")
    parser.add_argument("--seconds", type=float, default=20.0)
    parser.add_argument("--no-startup", action="store_true", help="only the steady state")
    parser.add_argument("--pace", action="store_true",
                        help="also the pace of fast frame runs (the frog's slide)")
    opts = parser.parse_args()
    qlx, assets = os.path.abspath(opts.qlx), os.path.abspath(opts.assets)
    x11, dmg = load_x()
    print(f"# {qlx}  load {os.getloadavg()[0]:.2f}")
    for size in opts.sizes.split(","):
        width, height = (int(v) for v in size.split("x"))
        for scene in opts.scenes.split(","):
            server = Server(width, height, assets, SCENES[scene])
            try:
                line = f"{size:>9} {scene:<12}"
                if not opts.no_startup:
                    # One start to warm the disk cache, not counted.
                    first_damage(x11, dmg, server, qlx)
                    firsts, times, cpus = [], [], []
                    for _ in range(opts.runs):
                        f, t, c = first_damage(x11, dmg, server, qlx)
                        if t is not None:
                            firsts.append(f * 1000)
                            times.append(t * 1000)
                            cpus.append(c * 1000)
                    if times:
                        line += ("first frame %6.1f ms [%6.1f..%6.1f]  cpu %6.1f ms [%6.1f..%6.1f]"
                                 "  first damage %6.1f ms"
                                 % (*spread(times), *spread(cpus), statistics.median(firsts)))
                    else:
                        line += "no damage seen"
                if opts.pace:
                    median, count = frame_pace(x11, dmg, server, qlx, opts.seconds)
                    line += ("  pace none" if median is None
                             else f"  pace {median:5.1f} ms over {count} frames")
                if opts.steady:
                    share = steady_cpu(server, qlx, opts.seconds)
                    line += "  steady " + ("ended" if share is None else f"{share * 100:5.2f}%")
                print(line, flush=True)
            finally:
                server.close()


if __name__ == "__main__":
    sys.exit(main())
