#!/usr/bin/env python3
"""Setting the password end to end: the real qlx on its own Xvfb server.

Usage: passset_e2e.py --qlx BIN --assets DIR [--shot PNG]

/c opens the options dialog with the password off; ticking the box brings up
the setting form, the same password typed into both entries (two Enters in
the confirmation entry) sets it, and OK writes the switch on with a hash,
never the password itself. /s with that file then asks for it: a wrong one
leaves the saver running, the right one ends it with exit code 0.
--shot saves a picture of the setting form over the dialog.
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

PASSWORD = "Kero8#q"
WRONG = "kero8#q"
TITLE = "内容設定"

wait_for = functools.partial(xsession.wait_for, interval=0.2)


class Session(xsession.Session):
    """The shared session; windows are looked for by their whole name."""

    def __init__(self, opts):
        super().__init__(opts.qlx, opts.assets, prefix="qlx-passset-")
        self.ini = os.path.join(self.config, "qlx", "QLX.ini")

    def shown(self, title):
        return super().shown(f"^{title}$")

    def origin(self, title):
        """The top left corner of a window (nothing frames it here)."""
        r = self.tool("xdotool", "search", "--onlyvisible", "--name", f"^{title}$")
        ids = r.stdout.split()
        check(ids, f"no window {title}")
        info = self.tool("xwininfo", "-id", ids[0]).stdout

        def field(name):
            return int(info.split(name)[1].split()[0])
        return field("Absolute upper-left X:"), field("Absolute upper-left Y:")

    def click(self, x, y):
        self.xdotool("mousemove", str(x), str(y))
        time.sleep(0.1)
        self.xdotool("click", "1")


def ini_values(text):
    """{key: value} of an INI text, first occurrence winning."""
    values = {}
    for line in text.splitlines():
        if "=" in line and not line.startswith("["):
            key, value = line.split("=", 1)
            values.setdefault(key.strip(), value.strip())
    return values


def set_password(s, opts):
    """Ticks the box, sets the password in the form, presses OK."""
    dialog = s.start("/c")
    wait_for(lambda: s.shown(TITLE) or dialog.poll() is not None, "the dialog")
    check(dialog.poll() is None, f"qlx /c ended at once: {describe(dialog)}")
    time.sleep(0.8)
    left, top = s.origin(TITLE)

    s.click(left + 64 + 8, top + 248 + 8)  # ckpas
    wait_for(lambda: s.shown("PassSetForm") or dialog.poll() is not None, "the setting form")
    check(dialog.poll() is None, f"the dialog ended: {describe(dialog)}")
    time.sleep(0.5)
    # The focus starts in the first entry; Enter moves on to the
    # confirmation, Enter there to 設定, and one more presses it.
    s.xdotool("type", "--delay", "50", PASSWORD)
    s.xdotool("key", "Return")
    s.xdotool("type", "--delay", "50", PASSWORD)
    s.xdotool("key", "Return")
    if opts.shot:
        time.sleep(0.3)
        s.screenshot().save_png(opts.shot)
    s.xdotool("key", "Return")
    # Hashing takes a moment; the form closes once the hash is made.
    wait_for(lambda: not s.shown("PassSetForm") or dialog.poll() is not None,
             "the setting form to close")
    check(not s.shown("確認"), "the setting form refused the password")
    check(dialog.poll() is None, f"the dialog ended with the form: {describe(dialog)}")

    s.click(left + 16 + 176, top + 312 + 16)  # ＯＫ
    try:
        code = dialog.wait(15)
    except subprocess.TimeoutExpired:
        raise Failure("OK did not end the program")
    check(code == 0, f"OK ended with {describe(dialog)}")

    with open(s.ini, encoding="utf-8") as f:
        text = f.read()
    values = ini_values(text)
    check(values.get("PS") == "YES", f"PS: {values.get('PS')!r}")
    check(values.get("PSW", "").startswith("$argon2id$"), f"PSW: {values.get('PSW')!r}")
    check(PASSWORD not in text, "the password itself is in the settings file")


def unlock_saver(s):
    """The saver asks for the password: a wrong one keeps it, the right one ends it."""
    s.xdotool("mousemove", "500", "400")
    saver = s.start("/s")
    wait_for(lambda: s.shown("MainForm") or saver.poll() is not None, "the saver window")
    check(saver.poll() is None, f"the saver ended at start: {describe(saver)}")
    time.sleep(1.0)
    open_prompt(s, saver)

    s.enter_password(WRONG)
    wait_for(lambda: s.shown("確認") or saver.poll() is not None, "the wrong-password box")
    check(saver.poll() is None, f"a wrong password ended the saver: {describe(saver)}")
    s.close_box("確認")
    time.sleep(0.5)
    check(saver.poll() is None, f"the saver ended after the box: {describe(saver)}")

    # The wrong text is marked after the box: typing replaces it.
    s.enter_password(PASSWORD)
    try:
        code = saver.wait(15)
    except subprocess.TimeoutExpired:
        raise Failure("the password set in the dialog did not end the saver"
                      + (" (a box is showing)" if s.shown("確認") else ""))
    check(code == 0, f"the saver ended with {describe(saver)}")


def run(opts):
    s = Session(opts)
    try:
        s.write_ini("[MAIN_SEL]\nMSEL=2\n")
        set_password(s, opts)
        unlock_saver(s)
    finally:
        s.close()


def main():
    parser = xsession.argument_parser()
    parser.add_argument("--shot", help="save a picture of the setting form here")
    opts = parser.parse_args()
    for tool in ("Xvfb", "xdotool", "xwininfo"):
        if not shutil.which(tool):
            print(f"{tool} is missing", file=sys.stderr)
            return 1
    return xsession.outcome(run, opts)


if __name__ == "__main__":
    sys.exit(main())
