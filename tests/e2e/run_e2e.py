#!/usr/bin/env python3
"""End-to-end tests of the qlx program: the real binary on its own Xvfb
server, driven with xdotool, judged by exit codes and screenshots.

Usage: run_e2e.py --qlx BIN --helper BIN --assets DIR CASE
Each CASE is one CTest entry, so a failure names what broke.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

SCREEN_W, SCREEN_H = 1024, 768
WHITE = (255, 255, 255)
BLACK = (0, 0, 0)
# A host-window colour that no scene and no still picture uses.
HOST_COLOR = (0x12, 0x34, 0x56)


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


class Picture:
    def __init__(self, width, height, data):
        self.width, self.height, self.data = width, height, data

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.data[i:i + 3])

    def row(self, y):
        return [self.pixel(x, y) for x in range(self.width)]

    def column(self, x, top=0, bottom=None):
        bottom = self.height if bottom is None else bottom
        return [self.pixel(x, y) for y in range(top, bottom)]


class Session:
    """One Xvfb server with a private configuration and runtime folder."""

    def __init__(self, opts, with_display=True):
        self.opts = opts
        self.tmp = tempfile.mkdtemp(prefix="qlx-e2e-")
        self.config = os.path.join(self.tmp, "config")
        self.runtime = os.path.join(self.tmp, "run")
        os.makedirs(os.path.join(self.config, "qlx"))
        os.makedirs(self.runtime, mode=0o700)
        self.procs = []
        self.xvfb = None
        self.env = dict(os.environ)
        self.env.pop("DISPLAY", None)
        self.env.pop("WAYLAND_DISPLAY", None)
        self.env.update({
            "XDG_CONFIG_HOME": self.config,
            "XDG_RUNTIME_DIR": self.runtime,
            "SDL_AUDIODRIVER": "dummy",
            "QT_QPA_PLATFORM": "xcb",
        })
        if with_display:
            self._start_xvfb()

    def _start_xvfb(self):
        read_fd, write_fd = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0",
             f"{SCREEN_W}x{SCREEN_H}x24", "-noreset", "-nolisten", "tcp"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        number = b""
        deadline = time.monotonic() + 20
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            chunk = os.read(read_fd, 16)
            if not chunk:
                break
            number += chunk
        os.close(read_fd)
        check(number.strip().isdigit(), "Xvfb did not report its display")
        self.env["DISPLAY"] = ":" + number.strip().decode()

    def close(self):
        for p in self.procs:
            if p.poll() is None:
                p.kill()
                p.wait()
        if self.xvfb:
            self.xvfb.terminate()
            try:
                self.xvfb.wait(5)
            except subprocess.TimeoutExpired:
                self.xvfb.kill()
                self.xvfb.wait()
        shutil.rmtree(self.tmp, ignore_errors=True)

    # ---- the program and its settings

    def write_ini(self, text, folder=None):
        folder = self.opts.assets if folder is None else folder
        with open(os.path.join(self.config, "qlx", "QLX.ini"), "w", encoding="utf-8") as f:
            f.write(f"[PATH]\nPT={folder}\n" + text)

    def start(self, *args):
        p = subprocess.Popen([self.opts.qlx, *args], env=self.env,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.procs.append(p)
        return p

    def run(self, *args, timeout=20):
        p = self.start(*args)
        try:
            out, err = p.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            p.kill()
            raise Failure(f"qlx {' '.join(args)} did not end")
        return p.returncode, out.decode(errors="replace"), err.decode(errors="replace")

    # ---- X tools

    def tool(self, *args, timeout=20):
        return subprocess.run(list(args), env=self.env, capture_output=True, text=True,
                              timeout=timeout)

    def xdotool(self, *args):
        r = self.tool("xdotool", *args)
        check(r.returncode == 0, f"xdotool {' '.join(args)}: {r.stderr.strip()}")
        return r.stdout

    def screenshot(self, window="root"):
        r = subprocess.run(["import", "-window", str(window), "-depth", "8", "rgb:-"],
                           env=self.env, capture_output=True, timeout=30)
        check(r.returncode == 0, f"import failed: {r.stderr.decode(errors='replace')}")
        if window == "root":
            width, height = SCREEN_W, SCREEN_H
        else:
            info = self.tool("xwininfo", "-id", str(window)).stdout
            width = int(info.split("Width:")[1].split()[0])
            height = int(info.split("Height:")[1].split()[0])
        check(len(r.stdout) == width * height * 3, "unexpected screenshot size")
        return Picture(width, height, r.stdout)

    def cursor_pixels(self):
        r = self.tool(self.opts.helper, "cursor")
        check(r.returncode == 0, f"cursor query failed: {r.stderr.strip()}")
        return int(r.stdout)

    def host_window(self, width, height):
        color = "%02x%02x%02x" % HOST_COLOR
        p = subprocess.Popen([self.opts.helper, "window", str(width), str(height), color],
                             env=self.env, stdout=subprocess.PIPE, text=True)
        self.procs.append(p)
        line = p.stdout.readline()
        check(line.strip().isdigit(), "the host window did not come up")
        return p, int(line)


def wait_for(predicate, what, timeout=15, interval=0.3):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if predicate():
            return
        time.sleep(interval)
    raise Failure(f"timed out waiting for {what}")


def wait_exit(proc, timeout=10):
    try:
        return proc.wait(timeout)
    except subprocess.TimeoutExpired:
        raise Failure("the program did not end")


# The default scene on 1024 x 768 (old computer, density 1): a 7 x 10 grid
# from x 0 to 1022 and y 3 to 763, so rows 0-2, 764-767 and column 1023 are
# the white margin of the window's picture. Xvfb's root weave never has a
# whole white row.
def saver_covers_screen(session):
    shot = session.screenshot()
    margins = [shot.row(0), shot.row(2), shot.row(SCREEN_H - 1), shot.column(SCREEN_W - 1)]
    return all(p == WHITE for line in margins for p in line) and shot.pixel(0, 300) == BLACK


def start_saver(session, switch="/s"):
    session.write_ini("")
    session.xdotool("mousemove", "500", "400")
    check(session.cursor_pixels() > 0, "the cursor should show before the saver starts")
    p = session.start(switch)
    wait_for(lambda: saver_covers_screen(session), "the saver to cover the screen")
    check(p.poll() is None, "the saver ended by itself")
    return p


# ---------------------------------------------------------------- cases

def case_command_line(opts):
    """Every row of the switch table that ends without a window: no display
    is given, so a row that tried to open one could not end as expected."""
    s = Session(opts, with_display=False)
    try:
        rows = [
            (["/p"], 255), (["-P"], 255), (["/p", "1", "2"], 255),
            (["/x"], 255), (["/"], 255), (["-"], 255), (["/?"], 255),
            (["/a"], 0), (["/A", "1234"], 0), (["-a", "1", "2"], 0),
        ]
        for args, code in rows:
            rc, out, err = s.run(*args)
            check(rc == code, f"qlx {args}: exit {rc}, expected {code} ({err.strip()})")
            check(out == "", f"qlx {args} printed {out!r}")
        # Configure mode: no arguments, /c, /c:1234, a bare word, an empty word.
        for args in ([], ["/c"], ["-C"], ["/c:1234"], ["s"], [""]):
            rc, _, err = s.run(*args)
            check(rc == 0, f"qlx {args}: exit {rc}")
            check("options dialog is not built yet" in err, f"qlx {args}: {err!r}")
    finally:
        s.close()


def case_saver_switches(opts):
    """/S, -s and /screen start the saver as /s does; a key ends each."""
    for switch in ("/S", "-s", "/screen"):
        s = Session(opts)
        try:
            p = start_saver(s, switch)
            s.xdotool("key", "a")
            check(wait_exit(p) == 0, f"{switch}: exit code {p.returncode}")
        finally:
            s.close()


def case_saver_mouse(opts):
    """The saver fills the screen, hides the cursor and ends with 0 on a
    one-pixel move."""
    s = Session(opts)
    try:
        p = start_saver(s)
        check(s.cursor_pixels() == 0, "the cursor is visible over the saver")
        time.sleep(1.0)
        check(p.poll() is None, "the saver ended without input")
        s.xdotool("mousemove", "501", "400")
        check(wait_exit(p) == 0, f"exit code {p.returncode}")
    finally:
        s.close()


def case_saver_key(opts):
    """A modifier key alone ends the saver with 0."""
    s = Session(opts)
    try:
        p = start_saver(s)
        s.xdotool("key", "shift")
        check(wait_exit(p) == 0, f"exit code {p.returncode}")
    finally:
        s.close()


def box_shown(session, title):
    r = session.tool("xdotool", "search", "--onlyvisible", "--name", title)
    return r.returncode == 0 and r.stdout.strip() != ""


def answer_box(session, proc, key="Return"):
    """Presses key for the box in front and returns the exit code. The box
    may take a moment to accept keys after it maps, so the key is repeated
    until the program ends."""
    for _ in range(10):
        session.xdotool("key", key)
        try:
            return proc.wait(1.0)
        except subprocess.TimeoutExpired:
            pass
    raise Failure("the box did not answer the key")


def case_missing_folder(opts):
    """Without a settings file the missing-folder box comes up in both
    modes; Enter ends the program with 1."""
    for mode in ("saver", "preview"):
        s = Session(opts)
        try:
            host = None
            if mode == "saver":
                p = s.start("/s")
            else:
                host, wid = s.host_window(200, 150)
                p = s.start("/p", str(wid))
            wait_for(lambda: box_shown(s, "確認"), f"the confirmation box ({mode})")
            check(p.poll() is None, "ended before the box was answered")
            rc = answer_box(s, p)
            check(rc == 1, f"{mode}: exit code {rc}")
        finally:
            s.close()


def case_decode_error(opts):
    """A picture that cannot be decoded is shown as an error by start-up and
    the program ends with 0; the saver never comes up."""
    s = Session(opts)
    try:
        folder = os.path.join(s.tmp, "assets")
        shutil.copytree(opts.assets, folder)
        with open(os.path.join(folder, "kero1_b.png"), "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n not really a picture")
        s.write_ini("[MAIN_SEL]\nMSEL=2\n", folder)
        p = s.start("/s")
        wait_for(lambda: box_shown(s, "QLX"), "the error box")
        check(not saver_covers_screen(s), "the saver window came up")
        rc = answer_box(s, p)
        check(rc == 0, f"exit code {rc}")
    finally:
        s.close()


def case_preview(opts):
    """/p <id> fills the host window and reacts to no input; a second
    preview ends at once with -1; killing the host ends the preview."""
    s = Session(opts)
    try:
        s.write_ini("")
        host, wid = s.host_window(200, 150)
        p = s.start("/p", str(wid))

        def filled():
            shot = s.screenshot(wid)
            pixels = [shot.pixel(x, y) for y in range(shot.height) for x in range(shot.width)]
            return HOST_COLOR not in pixels and BLACK in pixels and WHITE in pixels
        wait_for(filled, "the preview to fill its host window")

        s.xdotool("mousemove", "100", "75")
        s.xdotool("mousemove", "110", "80")
        s.xdotool("click", "1")
        s.xdotool("key", "a")
        time.sleep(0.5)
        check(p.poll() is None, "input ended the preview")

        rc, _, _ = s.run("/p", str(wid), timeout=10)
        check(rc == 255, f"second preview: exit {rc}")
        check(p.poll() is None, "the second preview ended the first")

        host.kill()
        host.wait()
        check(wait_exit(p, 15) == 0, f"preview after its host died: exit {p.returncode}")
    finally:
        s.close()


CASES = {name[len("case_"):]: fn for name, fn in globals().items() if name.startswith("case_")}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--qlx", required=True)
    parser.add_argument("--helper", required=True)
    parser.add_argument("--assets", required=True)
    parser.add_argument("case", choices=sorted(CASES))
    opts = parser.parse_args()
    try:
        CASES[opts.case](opts)
    except Failure as e:
        print(f"FAIL {opts.case}: {e}", file=sys.stderr)
        return 1
    print(f"ok {opts.case}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
