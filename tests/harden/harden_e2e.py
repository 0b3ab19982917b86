#!/usr/bin/env python3
"""The saver against a hostile desktop: the real qlx on its own Xvfb server,
with other X clients that try to take its input, hide it or cover it, and
with files that are not what they seem.

Usage: harden_e2e.py --qlx BIN --probe BIN --make-hash BIN --assets DIR CASE
Each CASE is one CTest entry.
"""

import functools
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import xsession  # noqa: E402
from xsession import Failure, check, describe, open_prompt, stderr_of  # noqa: E402

PASSWORD = "kero8"
ALREADY_GRABBED = 1

wait_for = functools.partial(xsession.wait_for, timeout=20, interval=0.2)


class Session(xsession.Session):
    def __init__(self, opts, **kwargs):
        super().__init__(opts.qlx, opts.assets, prefix="qlx-harden-", **kwargs)
        self.opts = opts

    def shown(self, title):
        return super().shown(f"^{title}$")

    def probe(self, *args, timeout=20):
        r = self.tool(self.opts.probe, *args, timeout=timeout)
        check(r.returncode == 0, f"x11_probe {' '.join(args)}: {r.stdout} {r.stderr}")
        return r.stdout.strip()

    def grabs(self):
        """What another program gets when it asks for the keyboard and the
        pointer: (keyboard status, pointer status), 0 when it got them."""
        words = self.probe("grab").split()
        return int(words[1]), int(words[3])

    def window_id(self, title):
        r = self.tool("xdotool", "search", "--name", f"^{title}$")
        ids = r.stdout.split()
        check(ids, f"no window {title}")
        return ids[0]

    def stack(self):
        """Names of the root's children from the top of the stack down."""
        r = self.tool("xwininfo", "-root", "-children")
        check(r.returncode == 0, f"xwininfo: {r.stderr.strip()}")
        return [line.split('"')[1] for line in r.stdout.splitlines()
                if line.count('"') >= 2 and "(has no name)" not in line]

    def viewable(self, wid):
        r = self.tool("xwininfo", "-id", str(wid))
        return "IsViewable" in r.stdout


def make_hash(opts):
    r = subprocess.run([opts.make_hash], input=PASSWORD + "\n", capture_output=True,
                       text=True, timeout=60)
    check(r.returncode == 0, f"make_hash failed: {r.stderr.strip()}")
    return r.stdout.strip()


def start_saver(s, ini=""):
    s.write_ini(ini)
    s.xdotool("mousemove", "500", "400")
    p = s.start("/s")
    wait_for(lambda: s.shown("MainForm") or p.poll() is not None, "the saver window")
    check(p.poll() is None, f"the saver ended at start: {describe(p)}")
    # The window must be up and its first (still) mouse event past.
    time.sleep(1.0)
    return p


def answer_box(s, proc, key="Return"):
    return xsession.answer_box(s, proc, key, tries=15)


# ---------------------------------------------------------------- cases

def case_grabs(opts):
    """From the first frame to the end nobody else gets the keyboard or the
    pointer, nor a shortcut grabbed on the root window, while the prompt is
    up as well; the prompt still gets the keys typed into it."""
    s = Session(opts)
    try:
        p = start_saver(s, f"[PASS]\nPS=YES\n[PASSW]\nPSW={make_hash(opts)}\n")
        check(s.grabs() == (ALREADY_GRABBED, ALREADY_GRABBED),
              f"another client got input while the saver runs: {s.grabs()}")
        hotkey = s.spawn([opts.probe, "hotkey", "3"], stdout=subprocess.PIPE, text=True)
        check(hotkey.stdout.readline().strip() == "ready", "the hotkey client did not start")
        s.xdotool("key", "F12")
        time.sleep(0.3)

        open_prompt(s, p)
        check(s.grabs() == (ALREADY_GRABBED, ALREADY_GRABBED),
              f"another client got input while the prompt is up: {s.grabs()}")
        s.xdotool("key", "F12")
        fired = hotkey.communicate(timeout=10)[0]
        check("fired" not in fired, "a shortcut grabbed on the root window fired")

        s.enter_password(PASSWORD)
        try:
            code = p.wait(30)
        except subprocess.TimeoutExpired:
            raise Failure("the prompt did not get the password typed into it")
        check(code == 0, f"the saver ended with {describe(p)}")
    finally:
        s.close()


def case_grab_retry(opts):
    """Another program that holds the grabs when the saver starts lets go a
    moment later: the saver takes them then."""
    s = Session(opts)
    try:
        holder = s.spawn([opts.probe, "hold", "1.5"], stdout=subprocess.PIPE, text=True)
        check(holder.stdout.readline().strip() == "held", "the other client did not grab")
        p = start_saver(s)
        holder.wait(10)
        wait_for(lambda: s.grabs() == (ALREADY_GRABBED, ALREADY_GRABBED),
                 "the saver to take the grabs", timeout=5)
        s.xdotool("mousemove", "520", "420")
        check(xsession.wait_exit(p) == 0, f"the saver ended with {describe(p)}")
    finally:
        s.close()


def case_keeps_on_top(opts):
    """Unmapped by another client, the saver maps itself again; covered by
    another client's window, it raises itself above it again, keeping its
    own prompt on top; and it takes back the grabs the unmapping ended."""
    s = Session(opts)
    try:
        p = start_saver(s, f"[PASS]\nPS=YES\n[PASSW]\nPSW={make_hash(opts)}\n")
        saver = s.window_id("MainForm")
        s.probe("unmap", saver)
        wait_for(lambda: s.viewable(saver), "the saver to map itself again", timeout=5)
        wait_for(lambda: s.grabs() == (ALREADY_GRABBED, ALREADY_GRABBED),
                 "the saver to take its grabs back", timeout=5)

        cover = s.spawn([opts.probe, "cover", "30"], stdout=subprocess.PIPE, text=True)
        check(cover.stdout.readline().strip() == "covered", "the cover did not come up")
        wait_for(lambda: s.stack().index("MainForm") < s.stack().index("Cover"),
                 "the saver to rise above the cover", timeout=5)

        open_prompt(s, p)
        cover2 = s.spawn([opts.probe, "cover", "30"], stdout=subprocess.PIPE, text=True)
        check(cover2.stdout.readline().strip() == "covered", "the second cover did not come up")

        def order_ok():
            st = s.stack()
            covers = [i for i, name in enumerate(st) if name == "Cover"]
            return (st.index("PassOutForm") < st.index("MainForm") < min(covers))
        wait_for(order_ok, "the prompt over the saver over the covers", timeout=5)
        check(p.poll() is None, f"the saver ended: {describe(p)}")
    finally:
        s.close()


def case_display_loss(opts):
    """The X server dies while the prompt's entry holds text: the program
    ends at once with exit code 1, not with a crash."""
    s = Session(opts)
    try:
        p = start_saver(s, f"[PASS]\nPS=YES\n[PASSW]\nPSW={make_hash(opts)}\n")
        open_prompt(s, p)
        s.xdotool("type", "--delay", "50", "abc")
        time.sleep(0.3)
        s.xvfb.kill()
        s.xvfb.wait()
        s.xvfb = None
        try:
            code = p.wait(15)
        except subprocess.TimeoutExpired:
            raise Failure("the program ran on without its display")
        check(code == 1, f"losing the display ended with {describe(p)}")
    finally:
        s.close()


def case_preview_not_a_host(opts):
    """/p with the root window, or with another client's window as large as
    the screen, is refused like a window that does not exist: the error box,
    then exit code 0; the screen is never covered."""
    s = Session(opts)
    try:
        s.write_ini("")
        root = s.probe("root")
        cover = s.spawn([opts.probe, "cover", "60"], stdout=subprocess.PIPE, text=True)
        check(cover.stdout.readline().strip() == "covered", "the big window did not come up")
        big = s.window_id("Cover")
        for wid in (root, big):
            p = s.start("/p", wid)
            wait_for(lambda: s.tool("xdotool", "search", "--onlyvisible", "--class", "qlx")
                     .stdout.strip() != "" or p.poll() is not None, "the error box")
            check(p.poll() is None, f"/p {wid} ended without its box: {describe(p)}")
            check(not s.shown("MainForm"), f"/p {wid} made a saver window")
            code = answer_box(s, p)
            check(code == 0, f"/p {wid}: {describe(p)}")
    finally:
        s.close()


def case_unverifiable_password(opts):
    """A stored password that cannot be checked is said on standard error,
    in one line that does not hold the value; the saver still closes."""
    s = Session(opts)
    try:
        p = start_saver(s, "[PASS]\nPS=YES\n[PASSW]\nPSW=ABCD\n")
        s.xdotool("mousemove", "520", "420")
        check(xsession.wait_exit(p) == 0, f"the saver ended with {describe(p)}")
        err = stderr_of(p)
        lines = [line for line in err.splitlines() if "password" in line]
        check(len(lines) == 1, f"stderr: {err!r}")
        check("ABCD" not in err, "the stored value was written out")
    finally:
        s.close()


def case_special_files(opts):
    """A FIFO as the settings file, a picture, the window icon or a sound,
    and a sound that is /dev/zero: nothing hangs, nothing keeps the process
    alive."""
    # Settings file: read as missing, so the missing-folder box comes up.
    s = Session(opts)
    try:
        ini = os.path.join(s.config, "qlx", "QLX.ini")
        os.mkfifo(ini)
        p = s.start("/s")
        wait_for(lambda: s.shown("確認") or p.poll() is not None, "the missing-folder box")
        check(answer_box(s, p) == 1, f"FIFO settings: {describe(p)}")
    finally:
        s.close()

    # Picture: the frog's first picture is a FIFO; the open fails at once.
    s = Session(opts)
    try:
        folder = os.path.join(s.tmp, "assets")
        shutil.copytree(opts.assets, folder)
        os.remove(os.path.join(folder, "kero1_b.png"))
        os.mkfifo(os.path.join(folder, "kero1_b.png"))
        s.write_ini("[MAIN_SEL]\nMSEL=2\n", folder)
        p = s.start("/s")
        wait_for(lambda: s.shown("QLX") or p.poll() is not None, "the error box")
        check(answer_box(s, p) == 0, f"FIFO picture: {describe(p)}")
    finally:
        s.close()

    # Sounds: the frog's drum loop is a FIFO, then /dev/zero; the saver
    # runs, and ends as soon as the mouse moves.
    for kind in ("fifo", "zero"):
        s = Session(opts)
        try:
            folder = os.path.join(s.tmp, "assets")
            shutil.copytree(opts.assets, folder)
            drum = os.path.join(folder, "TAIKO.wav")
            os.remove(drum)
            if kind == "fifo":
                os.mkfifo(drum)
                # The window icon as well.
                os.remove(os.path.join(folder, "QLX_ICON_64.png"))
                os.mkfifo(os.path.join(folder, "QLX_ICON_64.png"))
            else:
                os.symlink("/dev/zero", drum)
            s.write_ini("[MAIN_SEL]\nMSEL=2\n[CAL_KERO_SOUND]\nCKS=OFF\n", folder)
            s.xdotool("mousemove", "500", "400")
            p = s.start("/s")
            wait_for(lambda: s.shown("MainForm") or p.poll() is not None, "the saver window")
            time.sleep(1.5)
            check(p.poll() is None, f"{kind} sound: the saver ended: {describe(p)}")
            s.xdotool("mousemove", "520", "420")
            try:
                code = p.wait(5)
            except subprocess.TimeoutExpired:
                raise Failure(f"{kind} sound: the process stayed after the saver closed")
            check(code == 0, f"{kind} sound: {describe(p)}")
        finally:
            s.close()


def main():
    parser = xsession.argument_parser()
    parser.add_argument("--probe", required=True)
    parser.add_argument("--make-hash", required=True)
    for tool in ("Xvfb", "xdotool", "xwininfo"):
        if not shutil.which(tool):
            print(f"{tool} is missing", file=sys.stderr)
            return 1
    return xsession.run_case(globals(), parser)


if __name__ == "__main__":
    sys.exit(main())
