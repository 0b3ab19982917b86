#!/usr/bin/env python3
"""The options dialog end to end: the real qlx on its own Xvfb server.

    optdlg_e2e.py --qlx BIN --assets DIR save
        /c opens the dialog centred by its client size (no window manager
        draws a frame); clicks pick the frog, a density, the basic tab and
        the circuit; OK writes every key and ends with exit code 0, keeping
        the keys the dialog does not own.

    optdlg_e2e.py --qlx BIN --assets DIR readonly
        With the settings folder and file read-only, OK shows the error box,
        the dialog stays, the file keeps every byte; Alt+F4 then ends the
        program with exit code 0, still without writing.

    optdlg_e2e.py --qlx BIN --assets DIR --shots FOLDER
        Not a test: a picture of the dialog for every scene and for the
        random tab, to look at.
"""

import functools
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import xsession  # noqa: E402
from xsession import Failure, check, describe  # noqa: E402

AQUA = (0, 255, 255)
TITLE = "内容設定"
CLIENT = (385, 357)

wait_for = functools.partial(xsession.wait_for, interval=0.2)


def ini_values(text):
    """{(section, key): value} of an INI text, first occurrence winning."""
    values, section = {}, None
    for line in text.splitlines():
        line = line.strip()
        if line.startswith("[") and line.endswith("]"):
            section = line[1:-1]
        elif "=" in line and section is not None:
            key, value = line.split("=", 1)
            values.setdefault((section, key), value)
    return values


class Session(xsession.Session):
    def __init__(self, opts):
        super().__init__(opts.qlx, opts.assets, prefix="qlx-optdlg-")
        self.ini = os.path.join(self.config, "qlx", "QLX.ini")

    def open_dialog(self, preexec_fn=None):
        p = self.spawn([self.qlx, "/c"], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                       preexec_fn=preexec_fn)
        wait_for(lambda: self.shown(f"^{TITLE}$") or p.poll() is not None, "the dialog")
        check(p.poll() is None, f"qlx /c ended at once: {describe(p)}")
        # Let the first frame be drawn before anything looks at it.
        time.sleep(0.8)
        return p

    def window(self, name):
        r = self.tool("xdotool", "search", "--onlyvisible", "--name", f"^{name}$")
        ids = r.stdout.split()
        check(ids, f"no window {name}")
        return ids[0]

    def geometry(self, wid):
        info = self.tool("xwininfo", "-id", wid).stdout

        def field(name):
            return int(info.split(name)[1].split()[0])
        return (field("Absolute upper-left X:"), field("Absolute upper-left Y:"),
                field("Width:"), field("Height:"))

    def click(self, x, y):
        self.xdotool("mousemove", str(x), str(y))
        time.sleep(0.1)
        self.xdotool("click", "1")
        time.sleep(0.3)


def page_origin(session, left, top):
    """Where the active tab's page starts on the screen, found by the aqua
    title label that sits at 32, 29 on every group tab."""
    shot = session.screenshot()
    for y in range(top + 8, top + 8 + 169):
        for x in range(left + 8, left + 8 + 369):
            if shot.pixel(x, y) == AQUA:
                return x - 32, y - 29
    raise Failure("no group tab title on the page")


def check_centred(session, wid):
    left, top, width, height = session.geometry(wid)
    check((width, height) == CLIENT, f"dialog size {width}x{height}")
    # Nothing frames it here, so its outer size is its client size.
    expected = ((session.width - width) // 2, (session.height - height - 40) // 2)
    check((left, top) == expected, f"dialog at {left},{top}, expected {expected}")
    return left, top


def case_save(opts):
    s = Session(opts)
    try:
        s.write_ini("[MAIN_SEL]\nMSEL=2\n[SUB_SEL]\nSSEL2=2\n[CAL_USA_BACK]\nCUB=Red\n"
                    "[MINE]\nkept=yes\n")
        p = s.open_dialog()
        left, top = check_centred(s, s.window(TITLE))
        px, py = page_origin(s, left, top)

        # Character tab: the frog, then one more step of density.
        s.click(px + 16 + 16 + 30, py + 5 + 56 + 8)           # rb21
        s.click(px + 184 + 8 + 60, py + 5 + 40 + 10)          # cbx21 opens
        s.xdotool("key", "Down")
        s.xdotool("key", "Return")
        time.sleep(0.3)
        # The basic tab (the first tab sits at the page's left), the circuit.
        s.click(px + 20, py - 10)
        s.click(px + 16 + 16 + 30, py + 5 + 88 + 8)           # rb12
        s.click(left + 16 + 176, top + 312 + 16)              # ＯＫ
        try:
            code = p.wait(20)
        except subprocess.TimeoutExpired:
            raise Failure("OK did not end the program")
        check(code == 0, f"OK ended with {describe(p)}")

        with open(s.ini, encoding="utf-8") as f:
            values = ini_values(f.read())
        expected = {
            ("PATH", "PT"): opts.assets, ("MINE", "kept"): "yes",
            ("PASS", "PS"): "NO", ("MAIN_SEL", "MSEL"): "1", ("RAND_MODE", "RANDM"): "OFF",
            ("SUB_SEL", "SSEL1"): "2", ("SUB_SEL", "SSEL2"): "1", ("SUB_SEL", "SSEL3"): "1",
            ("SUB_SEL", "SSEL4"): "1", ("CAL_KERO_MITUDO", "CKM"): "3",
            ("CAL_USA_BACK", "CUB"): "Red", ("SCHEMATIC_COLOR", "SC"): "Green",
            ("SCHEMATIC_BACK", "SB"): "Black", ("OLD_COMP_SOUND", "OCS"): "ON",
            ("OTHER_ROGO_ROUND", "ORR"): "OFF", ("RAMDOM CEKED", "RS2"): "ON",
        }
        for key, value in expected.items():
            check(values.get(key) == value, f"{key}: {values.get(key)!r}, expected {value!r}")
        # Every key but the password value (the password is off), PT and MINE.
        check(len(values) == 32, f"{len(values)} keys in the file")
    finally:
        s.close()


def as_other_user():
    """Root writes into read-only folders; the program then runs as nobody."""
    if os.geteuid() != 0:
        return None

    def drop():
        os.setgid(65534)
        os.setgroups([])
        os.setuid(65534)
    return drop


def case_readonly(opts):
    s = Session(opts)
    try:
        s.write_ini("[MAIN_SEL]\nMSEL=3\n[MINE]\nkept=yes\n")
        with open(s.ini, "rb") as f:
            before = f.read()
        for folder in (s.tmp, s.config, s.runtime):
            os.chmod(folder, 0o755)
        os.chmod(s.ini, 0o444)
        os.chmod(os.path.dirname(s.ini), 0o555)
        p = s.open_dialog(preexec_fn=as_other_user())
        left, top = check_centred(s, s.window(TITLE))

        s.click(left + 16 + 176, top + 312 + 16)              # ＯＫ
        wait_for(lambda: s.shown("^qlx$") or p.poll() is not None, "the error box")
        check(p.poll() is None, f"a failed save ended the program: {describe(p)}")
        check(s.shown(f"^{TITLE}$"), "the dialog closed on a failed save")
        with open(s.ini, "rb") as f:
            check(f.read() == before, "the failed save changed the file")
        check(sorted(os.listdir(os.path.dirname(s.ini))) == ["QLX.ini"],
              "something was left beside the file")

        for _ in range(20):
            if not s.shown("^qlx$"):
                break
            s.xdotool("key", "Return")
            time.sleep(0.3)
        check(not s.shown("^qlx$"), "the error box did not go away")
        check(p.poll() is None, "closing the error box ended the program")

        s.xdotool("key", "alt+F4")
        try:
            code = p.wait(20)
        except subprocess.TimeoutExpired:
            raise Failure("Alt+F4 did not end the dialog")
        check(code == 0, f"Alt+F4 ended with {describe(p)}")
        with open(s.ini, "rb") as f:
            check(f.read() == before, "leaving without OK changed the file")
    finally:
        s.close()


SHOTS = [
    ("basic-oldcomputer", "[MAIN_SEL]\nMSEL=1\n[OLD_COMP_MODE]\nOCM=3\n"),
    ("basic-circuit", "[MAIN_SEL]\nMSEL=1\n[SUB_SEL]\nSSEL1=2\n[SCHEMATIC_COLOR]\nSC=Pink\n"),
    ("character-frog", "[MAIN_SEL]\nMSEL=2\n"),
    ("character-rabbit", "[MAIN_SEL]\nMSEL=2\n[SUB_SEL]\nSSEL2=2\n[CAL_USA_BACK]\nCUB=Aqua\n"),
    ("multiply-refined", "[MAIN_SEL]\nMSEL=3\n[MALT_NEKO_TYPE]\nMNT=OFF\n"),
    ("multiply-vulgar", "[MAIN_SEL]\nMSEL=3\n[SUB_SEL]\nSSEL3=2\n[MALT_UNKO_SOUND]\nMUS=OFF\n"),
    ("other-logo", "[MAIN_SEL]\nMSEL=4\n[OTHER_ROGO_ROUND]\nORR=WILD\n"),
    ("other-face", "[MAIN_SEL]\nMSEL=4\n[SUB_SEL]\nSSEL4=2\n"),
    ("random", "[RAND_MODE]\nRANDM=ON\n[RAMDOM CEKED]\nRC2=OFF\nRS1=OFF\n"),
    ("random-none", "[RAND_MODE]\nRANDM=ON\n[MAIN_SEL]\nMSEL=2\n[RAMDOM CEKED]\nRB1=OFF\n"
                    "RB2=OFF\nRC1=OFF\nRC2=OFF\nRZ1=OFF\nRZ2=OFF\nRS1=OFF\nRS2=OFF\n"),
]


def take_shots(opts, folder):
    os.makedirs(folder, exist_ok=True)
    for name, ini in SHOTS:
        s = Session(opts)
        try:
            s.write_ini(ini)
            p = s.open_dialog()
            s.screenshot(s.window(TITLE)).save_png(os.path.join(folder, f"{name}.png"))
            s.xdotool("key", "alt+F4")
            p.wait(20)
        finally:
            s.close()
        print(os.path.join(folder, f"{name}.png"))


def main():
    parser = xsession.argument_parser()
    parser.add_argument("case", nargs="?", choices=["save", "readonly"])
    parser.add_argument("--shots")
    opts = parser.parse_args()
    for tool in ("Xvfb", "xdotool", "import"):
        if not shutil.which(tool):
            print(f"{tool} is missing", file=sys.stderr)
            return 1
    if opts.shots:
        take_shots(opts, opts.shots)
        return 0
    case = {"save": case_save, "readonly": case_readonly}[opts.case]
    return xsession.outcome(case, opts, opts.case)


if __name__ == "__main__":
    sys.exit(main())
