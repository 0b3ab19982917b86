#!/usr/bin/env python3
"""Hosted mode end to end: the real qlx inside a window of another program,
as screen-saver daemons and lockers run it, on a private Xvfb server.

Usage: hosted_e2e.py --qlx BIN --helper BIN --assets DIR CASE
"""

import os
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
sys.path.insert(0, os.path.join(HERE, "..", "frog"))
import xsession  # noqa: E402
from xsession import BLACK, HOST_COLOR, WHITE, Failure, check, wait_for  # noqa: E402
from frog_e2e import Grid, board_problems  # noqa: E402

# Density 3 with the drum loop on: the full-screen saver's 20 x 15 checkerboard
# of frogs (a preview would draw a small grid, and silently).
FROGS = "[MAIN_SEL]\nMSEL=2\n[SUB_SEL]\nSSEL2=1\n[CAL_KERO_MITUDO]\nCKM=3\n[CAL_KERO_SOUND]\nCKS=OFF\n"


class Session(xsession.Session):
    def __init__(self, opts, audio="dummy"):
        super().__init__(opts.qlx, opts.assets, 1024, 768, audio=audio, prefix="qlx-hosted-")
        self.helper = opts.helper
        # No installation's settings file on this machine may answer for us.
        self.env["XDG_CONFIG_DIRS"] = os.path.join(self.tmp, "no-system")

    def hosted(self, args, window=None, **popen_args):
        env = dict(self.env)
        if window is not None:
            env["XSCREENSAVER_WINDOW"] = window
        p = subprocess.Popen([self.qlx, *args], env=env, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, **popen_args)
        self.procs.append(p)
        return p

    def box_shown(self):
        return self.shown("確認") or self.shown("QLX")


def frog_board(session, wid, width, height):
    state = {}

    def shown():
        shot = session.screenshot(wid)
        if (shot.width, shot.height) != (width, height):
            state["problems"] = [f"host is {shot.width} x {shot.height}"]
            return False
        state["problems"] = board_problems(shot, Grid(width, height))
        return not state["problems"]
    try:
        wait_for(shown, f"the frog board at {width} x {height}", timeout=10)
    except Failure:
        raise Failure("; ".join(state.get("problems", [])[:6]) or "no frog board")


def ends_within(proc, seconds, what):
    started = time.monotonic()
    try:
        code = proc.wait(seconds)
    except subprocess.TimeoutExpired:
        raise Failure(f"still running {seconds} s after {what}")
    return code, time.monotonic() - started


# ---------------------------------------------------------------- cases

def case_window(opts):
    """XSCREENSAVER_WINDOW with an empty command line: the saver's own
    drawing at the host's size, with sound; input does nothing; a resize
    lays the scene out again; SIGTERM ends it within a second."""
    s = Session(opts, audio="disk")
    try:
        s.write_ini(FROGS)
        host, wid = s.host_window(400, 300)
        p = s.hosted([], window=hex(wid))
        frog_board(s, wid, 400, 300)

        s.xdotool("mousemove", "100", "75")
        s.xdotool("mousemove", "130", "90")
        s.xdotool("click", "1")
        s.xdotool("key", "a")
        time.sleep(0.5)
        check(p.poll() is None, "input ended the hosted saver")
        check(not s.box_shown(), "a box or prompt came up")

        s.xdotool("windowsize", str(wid), "480", "360")
        frog_board(s, wid, 480, 360)
        check(any(s.audio_bytes()), "the drum loop was not heard")

        p.send_signal(signal.SIGTERM)
        code, _ = ends_within(p, 1.0, "SIGTERM")
        check(code == -signal.SIGTERM, f"exit {code} after SIGTERM")
        check(host.poll() is None, "the host window went with us")
    finally:
        s.close()


def case_window_gone(opts):
    """--window-id ID in decimal; the host destroying its window ends us."""
    s = Session(opts)
    try:
        s.write_ini("")
        host, wid = s.host_window(320, 240)
        p = s.hosted(["--window-id", str(wid)])

        def drawn():
            shot = s.screenshot(wid)
            pixels = {shot.pixel(x, y) for y in range(0, shot.height, 4)
                      for x in range(0, shot.width, 4)}
            return HOST_COLOR not in pixels and BLACK in pixels
        wait_for(drawn, "the scene in the host window", timeout=10)
        host.kill()
        host.wait()
        code, _ = ends_within(p, 2.0, "the host window went away")
        check(code == 0, f"exit {code} after the host window went away")
    finally:
        s.close()


def case_root(opts):
    """--root without a host window draws on the whole screen, takes no
    input, and SIGINT ends it within a second even when the starting shell
    left SIGINT ignored."""
    s = Session(opts)
    try:
        s.write_ini("")
        s.xdotool("mousemove", "500", "400")
        p = s.hosted(["--root"],
                     preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_IGN))

        # The old computer scene on 1024 x 768 leaves rows 0-2 and the last
        # column white and fills the rest with its black panel.
        def covered():
            shot = s.screenshot()
            return (all(px == WHITE for px in shot.row(0) + shot.column(1023))
                    and shot.pixel(0, 300) == BLACK)
        wait_for(covered, "the scene to fill the screen", timeout=10)
        s.xdotool("mousemove", "510", "420")
        s.xdotool("key", "space")
        time.sleep(0.5)
        check(p.poll() is None, "input ended the hosted saver")

        p.send_signal(signal.SIGINT)
        code, _ = ends_within(p, 1.0, "SIGINT")
        check(code == -signal.SIGINT, f"exit {code} after SIGINT")
    finally:
        s.close()


def case_errors(opts):
    """Missing folder and missing file: the texts on standard error, exit
    code 1, and never a box."""
    s = Session(opts)
    try:
        host, wid = s.host_window(320, 240)
        empty = os.path.join(s.tmp, "empty")
        os.makedirs(empty)
        cases = [
            ("no folder", None, ["ＱＬＸ　スクリーンセーバー", "イニシャルファイルがありません。",
                                 "再インストールしてください。 "]),
            ("no file", empty, ["指定のファイルがありません : " + os.path.join(empty, "")]),
        ]
        for name, folder, lines in cases:
            ini = os.path.join(s.config, "qlx", "QLX.ini")
            if folder is None:
                if os.path.exists(ini):
                    os.remove(ini)
            else:
                s.write_ini(FROGS, folder)
            p = s.hosted([], window=str(wid))
            try:
                out, err = p.communicate(timeout=10)
            except subprocess.TimeoutExpired:
                raise Failure(f"{name}: the hosted saver did not end")
            err = err.decode(errors="replace")
            check(p.returncode == 1, f"{name}: exit {p.returncode}")
            for line in lines:
                check(line in err, f"{name}: {line!r} not on standard error: {err!r}")
            check(not s.box_shown(), f"{name}: a box came up")
        # A window that does not exist is an error too, never a stray window.
        s.write_ini("")
        p = s.hosted(["--window-id", "0x7fffff0"])
        out, err = p.communicate(timeout=10)
        check(p.returncode == 0 and err.strip(), f"missing window: exit {p.returncode}, {err!r}")
        check(not s.box_shown(), "missing window: a box came up")
    finally:
        s.close()


def main():
    parser = xsession.argument_parser()
    parser.add_argument("--helper", required=True)
    return xsession.run_case(globals(), parser)


if __name__ == "__main__":
    sys.exit(main())
