"""What the end-to-end scripts share: a private Xvfb server with its own
settings and runtime folders, the qlx processes started on it, xdotool,
screenshots and waiting with deadlines.

Standard library only; the scripts elsewhere in tests/ put this folder on
sys.path from their own location.
"""

import argparse
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

WHITE = (255, 255, 255)
BLACK = (0, 0, 0)
# The X11 helper's stand-in host window: a colour that no scene and no still
# picture uses.
HOST_COLOR = (0x12, 0x34, 0x56)


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_for(predicate, what, timeout=20, interval=0.25):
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


def stderr_of(proc):
    """All the program wrote on standard error; it must have ended. Kept, as
    the pipe gives it only once."""
    if not hasattr(proc, "err_text"):
        proc.err_text = proc.stderr.read().decode(errors="replace")
    return proc.err_text


def describe(proc):
    """What the program said, for a failure message."""
    if proc.poll() is None:
        return "still running"
    return f"exit code {proc.returncode}; stderr: {stderr_of(proc).strip()!r}"


def answer_box(session, proc, key="Return", tries=10):
    """Presses key for the box in front and returns the exit code. The box
    may take a moment to accept keys after it maps, so the key is repeated
    until the program ends."""
    for _ in range(tries):
        session.xdotool("key", key)
        try:
            return proc.wait(1.0)
        except subprocess.TimeoutExpired:
            pass
    raise Failure("the box did not answer the key")


def open_prompt(session, proc):
    """Moves the pointer over the saver proc, which must then ask for the
    password rather than end."""
    session.xdotool("mousemove", "501", "400")
    wait_for(lambda: session.shown("PassOutForm") or proc.poll() is not None, "the prompt",
             interval=0.2)
    check(proc.poll() is None, f"the saver ended past the password: {describe(proc)}")
    time.sleep(0.5)


def argument_parser():
    """The options every script takes: the program under test and the
    folder of its pictures."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--qlx", required=True)
    parser.add_argument("--assets", required=True)
    return parser


def outcome(test, opts, name=None):
    """Runs test(opts) and reports it as CTest reads it: "ok" and 0, or the
    failure on stderr and 1."""
    label = f" {name}" if name else ""
    try:
        test(opts)
    except Failure as e:
        print(f"FAIL{label}: {e}", file=sys.stderr)
        return 1
    print(f"ok{label}")
    return 0


def run_case(namespace, parser):
    """Runs the case named on the command line, one of the case_ functions
    in namespace (a script's globals())."""
    cases = {name[len("case_"):]: fn for name, fn in namespace.items()
             if name.startswith("case_")}
    parser.add_argument("case", choices=sorted(cases))
    opts = parser.parse_args()
    return outcome(cases[opts.case], opts, opts.case)


class Picture:
    """Packed 8-bit RGB, as `import ... rgb:-` writes it."""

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

    def lit(self, left, top, width, height):
        """How many pixels of the rectangle are not black."""
        count = 0
        for y in range(top, top + height):
            row = self.data[(y * self.width + left) * 3:(y * self.width + left + width) * 3]
            count += sum(1 for i in range(0, len(row), 3) if row[i:i + 3] != b"\0\0\0")
        return count

    def save_png(self, path):
        raw = b"".join(b"\0" + self.data[y * self.width * 3:(y + 1) * self.width * 3]
                       for y in range(self.height))

        def chunk(kind, body):
            return (struct.pack(">I", len(body)) + kind + body +
                    struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))
        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n")
            f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)))
            f.write(chunk(b"IDAT", zlib.compress(raw, 6)))
            f.write(chunk(b"IEND", b""))


class Session:
    """One Xvfb server with a private configuration and runtime folder, and
    every process started on it, all gone again with close().

    audio "dummy" keeps SDL quiet; "disk" makes SDL write what it plays to
    the file self.audio, read back with audio_bytes(). display=False starts
    no server at all, for command lines that must end without a window.
    tcp=True makes clients reach the server over TCP on localhost, as a
    remote display is reached.
    """

    def __init__(self, qlx, assets, width=1024, height=768, display=True,
                 audio="dummy", prefix="qlx-e2e-", tcp=False):
        self.qlx, self.assets = qlx, assets
        self.tcp = tcp
        self.width, self.height = width, height
        self.tmp = tempfile.mkdtemp(prefix=prefix)
        self.config = os.path.join(self.tmp, "config")
        self.runtime = os.path.join(self.tmp, "run")
        os.makedirs(os.path.join(self.config, "qlx"))
        os.makedirs(self.runtime, mode=0o700)
        self.procs = []
        self.xvfb = None
        self.helper = None  # the X11 helper, for scripts that take --helper
        self.env = dict(os.environ)
        for name in ("DISPLAY", "WAYLAND_DISPLAY"):
            self.env.pop(name, None)
        self.env.update({
            "XDG_CONFIG_HOME": self.config,
            # An installed copy's system settings must not leak into a test.
            "XDG_CONFIG_DIRS": os.path.join(self.tmp, "xdg-system"),
            "XDG_RUNTIME_DIR": self.runtime,
            "SDL_AUDIODRIVER": audio,
            "QT_QPA_PLATFORM": "xcb",
        })
        self.audio = None
        if audio == "disk":
            self.audio = os.path.join(self.tmp, "audio.raw")
            # SDL 2 reads the first name, SDL 3 the second.
            self.env["SDL_DISKAUDIOFILE"] = self.audio
            self.env["SDL_DISK_AUDIO_FILE"] = self.audio
            # The disk driver keeps real time only with its default delay.
            self.env.pop("SDL_DISKAUDIODELAY", None)
        if display:
            self._start_xvfb()

    def _start_xvfb(self):
        # -noreset: between two steps of a case no client may be connected,
        # and the server must not reset its state then.
        read_fd, write_fd = os.pipe()
        listen = ["-listen", "tcp"] if self.tcp else ["-nolisten", "tcp"]
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0",
             f"{self.width}x{self.height}x24", "-noreset", *listen],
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
        self.env["DISPLAY"] = ("localhost:" if self.tcp else ":") + number.strip().decode()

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
        """QLX.ini with the picture folder (the assets unless given) and text."""
        folder = self.assets if folder is None else folder
        with open(os.path.join(self.config, "qlx", "QLX.ini"), "w", encoding="utf-8") as f:
            f.write(f"[PATH]\nPT={folder}\n" + text)

    def spawn(self, argv, **popen_args):
        """Starts any program on the display; close() ends it if it still runs."""
        p = subprocess.Popen(list(argv), env=self.env, **popen_args)
        self.procs.append(p)
        return p

    def start(self, *args):
        return self.spawn([self.qlx, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    def run(self, *args, timeout=20):
        p = self.start(*args)
        try:
            out, err = p.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            p.kill()
            raise Failure(f"qlx {' '.join(args)} did not end")
        return p.returncode, out.decode(errors="replace"), err.decode(errors="replace")

    def audio_bytes(self):
        """All the sound played so far (audio="disk" only)."""
        try:
            with open(self.audio, "rb") as f:
                return f.read()
        except FileNotFoundError:
            return b""

    # ---- X tools

    def tool(self, *args, timeout=20):
        return subprocess.run(list(args), env=self.env, capture_output=True, text=True,
                              timeout=timeout)

    def xdotool(self, *args):
        r = self.tool("xdotool", *args)
        check(r.returncode == 0, f"xdotool {' '.join(args)}: {r.stderr.strip()}")
        return r.stdout

    def shown(self, name):
        """Whether a visible window's name matches the pattern name."""
        r = self.tool("xdotool", "search", "--onlyvisible", "--name", name)
        return r.returncode == 0 and r.stdout.strip() != ""

    def host_window(self, width, height):
        """A window of the X11 helper in HOST_COLOR, standing in for a host
        that embeds us: the helper process and the window's id."""
        color = "%02x%02x%02x" % HOST_COLOR
        p = self.spawn([self.helper, "window", str(width), str(height), color],
                       stdout=subprocess.PIPE, text=True)
        line = p.stdout.readline()
        check(line.strip().isdigit(), "the host window did not come up")
        return p, int(line)

    def enter_password(self, text):
        """Types text into the prompt's entry, then Enter to OK and Enter to
        press it."""
        self.xdotool("type", "--delay", "50", text)
        self.xdotool("key", "Return")
        self.xdotool("key", "Return")

    def close_box(self, title):
        """Presses Return until the box titled title goes; it may take a
        moment to accept keys after it maps."""
        for _ in range(20):
            if not self.shown(title):
                break
            self.xdotool("key", "Return")
            time.sleep(0.3)
        check(not self.shown(title), "the box did not go away")

    def screenshot(self, window="root"):
        r = subprocess.run(["import", "-window", str(window), "-depth", "8", "rgb:-"],
                           env=self.env, capture_output=True, timeout=30)
        check(r.returncode == 0, f"import failed: {r.stderr.decode(errors='replace')}")
        if window == "root":
            width, height = self.width, self.height
        else:
            info = self.tool("xwininfo", "-id", str(window)).stdout
            width = int(info.split("Width:")[1].split()[0])
            height = int(info.split("Height:")[1].split()[0])
        check(len(r.stdout) == width * height * 3, "unexpected screenshot size")
        return Picture(width, height, r.stdout)
