#!/usr/bin/env python3
"""The password prompt end to end: the real qlx on its own Xvfb server.

Usage: e2e_prompt.py --qlx BIN --make-hash BIN --assets DIR

With the password switched on, a mouse move brings up the prompt instead of
ending the saver; a wrong password is answered by the box and the saver runs
on; the right one, typed over the marked wrong text and confirmed with two
Enters, ends the saver with exit code 0.
"""

import functools
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import xsession  # noqa: E402
from xsession import Failure, check, describe, open_prompt  # noqa: E402

RIGHT = "kero8"
WRONG = "kero9"

wait_for = functools.partial(xsession.wait_for, interval=0.2)


class Session(xsession.Session):
    """The shared session; windows are looked for by their whole name."""

    def __init__(self, opts):
        super().__init__(opts.qlx, opts.assets, prefix="qlx-passout-")

    def shown(self, title):
        return super().shown(f"^{title}$")


def make_hash(program, password):
    r = subprocess.run([program], input=password + "\n", capture_output=True, text=True,
                       timeout=60)
    check(r.returncode == 0 and r.stdout.startswith("$argon2id$"),
          f"make_hash failed: {r.stderr.strip()}")
    return r.stdout.strip()


def check_prompt_placement(session):
    """The prompt is above the full-screen saver, centred across and 20
    pixels above the middle by its outer size: 390 x 103, as nothing frames
    a window over the saver."""
    r = session.tool("xwininfo", "-root", "-children")
    check(r.returncode == 0, f"xwininfo: {r.stderr.strip()}")
    # xwininfo lists the root's children from the top of the stack down.
    order = [line.split('"')[1] for line in r.stdout.splitlines() if line.count('"') >= 2]
    check("PassOutForm" in order and "MainForm" in order, f"windows: {order}")
    check(order.index("PassOutForm") < order.index("MainForm"),
          f"the prompt is not above the saver: {order}")
    line = next(l for l in r.stdout.splitlines() if '"PassOutForm"' in l)
    geometry = line.split(")")[-1].split()[0]  # 390x103+317+312
    size, left, top = geometry.split("+")[0], *geometry.split("+")[1:3]
    check(size == "390x103", f"prompt size {size}")
    check((int(left), int(top)) == ((1024 - 390) // 2, (768 - 103 - 40) // 2),
          f"prompt at {left},{top}")


def run(opts):
    stored = make_hash(opts.make_hash, RIGHT)
    s = Session(opts)
    try:
        s.write_ini(f"[PASS]\nPS=YES\n[PASSW]\nPSW={stored}\n")
        s.xdotool("mousemove", "500", "400")
        saver = s.start("/s")
        wait_for(lambda: s.shown("MainForm") or saver.poll() is not None, "the saver window")
        check(saver.poll() is None, f"the saver ended at start: {describe(saver)}")
        # The window must be up and its first (still) mouse event past.
        time.sleep(1.0)
        check(not s.shown("PassOutForm"), "the prompt showed without input")

        # A move brings the prompt instead of ending the saver.
        open_prompt(s, saver)
        check_prompt_placement(s)

        # A wrong password, Enter to OK, Enter to press it: the box answers.
        s.enter_password(WRONG)
        wait_for(lambda: s.shown("確認") or saver.poll() is not None, "the wrong-password box")
        check(saver.poll() is None, f"a wrong password ended the saver: {describe(saver)}")
        s.close_box("確認")
        check(s.shown("PassOutForm"), "the prompt closed after a wrong password")
        time.sleep(0.5)
        check(saver.poll() is None, f"the saver ended after the box: {describe(saver)}")

        # The wrong text is marked: typing replaces it. Two Enters accept.
        s.enter_password(RIGHT)
        try:
            code = saver.wait(30)
        except subprocess.TimeoutExpired:
            raise Failure("the right password did not end the saver"
                          + (" (a box is showing)" if s.shown("確認") else ""))
        check(code == 0, f"the saver ended with {describe(saver)}")
    finally:
        s.close()


def main():
    parser = xsession.argument_parser()
    parser.add_argument("--make-hash", required=True)
    opts = parser.parse_args()
    for tool in ("Xvfb", "xdotool"):
        if not shutil.which(tool):
            print(f"{tool} is missing", file=sys.stderr)
            return 1
    return xsession.outcome(run, opts)


if __name__ == "__main__":
    sys.exit(main())
