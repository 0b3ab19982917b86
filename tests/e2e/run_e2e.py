#!/usr/bin/env python3
"""End-to-end tests of the qlx program: the real binary on its own Xvfb
server, driven with xdotool, judged by exit codes and screenshots.

Usage: run_e2e.py --qlx BIN --helper BIN --assets DIR CASE
Each CASE is one CTest entry, so a failure names what broke.
"""

import functools
import os
import shutil
import sys
import time

import xsession
from xsession import BLACK, HOST_COLOR, WHITE, answer_box, check, wait_exit

SCREEN_W, SCREEN_H = 1024, 768

wait_for = functools.partial(xsession.wait_for, timeout=15, interval=0.3)


class Session(xsession.Session):
    """The shared session at the screen size these cases measure, with the
    X11 helper for what xdotool cannot do."""

    def __init__(self, opts, with_display=True):
        super().__init__(opts.qlx, opts.assets, SCREEN_W, SCREEN_H, display=with_display)
        self.helper = opts.helper

    def cursor_pixels(self):
        r = self.tool(self.helper, "cursor")
        check(r.returncode == 0, f"cursor query failed: {r.stderr.strip()}")
        return int(r.stdout)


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
    finally:
        s.close()
    # Configure mode: no arguments, /c, /c:1234, a bare word, an empty word
    # open the options dialog; Alt+F4 leaves it with 0 and writes nothing.
    s = Session(opts)
    try:
        ini = os.path.join(s.config, "qlx", "QLX.ini")
        for args in ([], ["/c"], ["-C"], ["/c:1234"], ["s"], [""]):
            p = s.start(*args)
            wait_for(lambda: s.shown("^内容設定$") or p.poll() is not None,
                     f"the options dialog of qlx {args}")
            check(p.poll() is None, f"qlx {args} ended with {p.returncode}")
            time.sleep(0.5)
            s.xdotool("key", "alt+F4")
            check(wait_exit(p) == 0, f"qlx {args}: exit {p.returncode}")
            check(p.stdout.read() == b"", f"qlx {args} printed something")
            check(not os.path.exists(ini), f"qlx {args} wrote the settings without OK")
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
            wait_for(lambda: s.shown("確認"), f"the confirmation box ({mode})")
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
        wait_for(lambda: s.shown("QLX"), "the error box")
        check(not saver_covers_screen(s), "the saver window came up")
        rc = answer_box(s, p)
        check(rc == 0, f"exit code {rc}")
    finally:
        s.close()


def case_preview_without_window(opts):
    """/p with a window that does not exist (0, or an id nobody has) shows
    the error box and ends with 0; it never covers the screen."""
    for wid in ("0", "123456789"):
        s = Session(opts)
        try:
            s.write_ini("")
            p = s.start("/p", wid)
            wait_for(lambda: s.tool("xdotool", "search", "--onlyvisible", "--class", "qlx")
                     .stdout.strip() != "", "the error box")
            check(not saver_covers_screen(s), "the preview covered the screen")
            rc = answer_box(s, p)
            check(rc == 0, f"/p {wid}: exit code {rc}")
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


def main():
    parser = xsession.argument_parser()
    parser.add_argument("--helper", required=True)
    return xsession.run_case(globals(), parser)


if __name__ == "__main__":
    sys.exit(main())
