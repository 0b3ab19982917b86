#!/usr/bin/env python3
"""The real screen-saver daemon runs our saver: Debian's xscreensaver on a
private Xvfb server, as an unprivileged user made for this test (the daemon
refuses to run savers as root), with a configuration that names qlx.
Activated from its command tool, our scene fills the screen; deactivated,
our process ends. The user, its files and every process it started are
gone afterwards.

Usage: daemon_e2e.py --qlx BIN --assets DIR [--screenshot PNG] [--keep-log FILE]
Needs root (to make the user) and the xscreensaver package; without either
it reports why and exits 77, which CTest counts as skipped.
"""

import os
import pwd
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
import xsession  # noqa: E402
from xsession import BLACK, WHITE, Failure, check, wait_for  # noqa: E402

SKIP = 77
WIDTH, HEIGHT = 1024, 768


def scene_fills_screen(shot):
    """The default scene (old computer, density 1) on 1024 x 768: the white
    margin of its picture in row 0 and the last column, its black panel at
    the left edge; neither the daemon's black blank nor Xvfb's weave."""
    return (all(p == WHITE for p in shot.row(0) + shot.column(WIDTH - 1))
            and shot.pixel(0, 300) == BLACK)


class TestUser:
    """An unprivileged user with a home folder of its own, and everything
    it runs; remove() leaves nothing behind."""

    def __init__(self):
        self.name = "qlxdaemon%d" % os.getpid()
        self.home = tempfile.mkdtemp(prefix="qlx-daemon-home-")
        os.chmod(self.home, 0o755)
        r = subprocess.run(["useradd", "--no-create-home", "--home-dir", self.home,
                            "--shell", "/usr/sbin/nologin", "--user-group", self.name],
                           capture_output=True, text=True)
        if r.returncode != 0:
            shutil.rmtree(self.home, ignore_errors=True)
            raise Failure(f"useradd failed: {r.stderr.strip()}")
        entry = pwd.getpwnam(self.name)
        self.uid, self.gid = entry.pw_uid, entry.pw_gid

    def install(self, opts):
        """The user's own copy of the program and its pictures, with the
        settings to find them: the build tree may not be readable by anybody
        else. Returns the folder the program is in."""
        bindir = os.path.join(self.home, "bin")
        os.makedirs(bindir)
        shutil.copy2(opts.qlx, os.path.join(bindir, "qlx"))
        module = os.path.join(os.path.dirname(opts.qlx), "qlx-sound.so")
        if os.path.exists(module):
            shutil.copy2(module, bindir)
        assets = os.path.join(self.home, "assets")
        shutil.copytree(opts.assets, assets)
        os.makedirs(os.path.join(self.home, ".config", "qlx"))
        os.makedirs(os.path.join(self.home, "run"), mode=0o700)
        with open(os.path.join(self.home, ".config", "qlx", "QLX.ini"), "w") as f:
            f.write(f"[PATH]\nPT={assets}\n")
        return bindir

    def environment(self, bindir, session):
        """What the user's session would hand its programs, on session's display."""
        return {
            "PATH": bindir + ":/usr/bin:/bin",
            "HOME": self.home,
            "USER": self.name,
            "LOGNAME": self.name,
            "DISPLAY": session.env["DISPLAY"],
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_CONFIG_DIRS": os.path.join(self.home, "no-system"),
            "XDG_RUNTIME_DIR": os.path.join(self.home, "run"),
            "SDL_AUDIODRIVER": "dummy",
            "QT_QPA_PLATFORM": "xcb",
            "LANG": "C.UTF-8",
        }

    def give(self, path):
        for root, dirs, files in os.walk(path):
            os.chown(root, self.uid, self.gid)
            for f in files:
                os.chown(os.path.join(root, f), self.uid, self.gid)

    def run(self, argv, env, **args):
        return subprocess.Popen(argv, env=env, user=self.uid, group=self.gid, extra_groups=[],
                                cwd=self.home, **args)

    def pids(self):
        """Every process of the user now running."""
        found = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                if os.stat(f"/proc/{entry}").st_uid == self.uid:
                    found.append(int(entry))
            except FileNotFoundError:
                pass
        return found

    def remove(self):
        for sig in (signal.SIGTERM, signal.SIGKILL):
            for pid in self.pids():
                try:
                    os.kill(pid, sig)
                except ProcessLookupError:
                    pass
            deadline = time.monotonic() + 3
            while self.pids() and time.monotonic() < deadline:
                time.sleep(0.1)
        subprocess.run(["userdel", self.name], capture_output=True)
        if self.home:
            shutil.rmtree(self.home, ignore_errors=True)


def sweep_stale_users():
    """Users an earlier run made and could not remove (it was killed):
    named after a process that no longer exists."""
    for entry in pwd.getpwall():
        number = entry.pw_name[len("qlxdaemon"):]
        if not entry.pw_name.startswith("qlxdaemon") or not number.isdigit():
            continue
        if os.path.exists(f"/proc/{number}"):
            continue
        stale = TestUser.__new__(TestUser)
        stale.name, stale.uid, stale.gid = entry.pw_name, entry.pw_uid, entry.pw_gid
        stale.home = entry.pw_dir if entry.pw_dir.startswith(
            os.path.join(tempfile.gettempdir(), "qlx-daemon-home-")) else None
        stale.remove()


def cannot_run(tools):
    """Says SKIP, and why, where this machine cannot run the test."""
    if os.geteuid() != 0:
        print("SKIP: making the test user needs root", file=sys.stderr)
        return True
    for tool in tools:
        if not shutil.which(tool):
            print(f"SKIP: {tool} is not installed (scripts/setup installs it)", file=sys.stderr)
            return True
    return False


def outcome(test, opts, name):
    """Runs test(opts) as xsession.outcome does, passing SKIP on to CTest."""
    result = {}

    def body(o):
        result["code"] = test(o)
    code = xsession.outcome(body, opts, name)
    if code == 0 and result.get("code") == SKIP:
        return SKIP
    return code


def qlx_processes(user, program):
    """Our saver's processes among the user's: their pids and the host
    window each was given."""
    found = {}
    for pid in user.pids():
        try:
            if os.readlink(f"/proc/{pid}/exe") != program:
                continue
            with open(f"/proc/{pid}/environ", "rb") as f:
                env = dict(v.split(b"=", 1) for v in f.read().split(b"\0") if b"=" in v)
        except OSError:
            continue
        found[pid] = env.get(b"XSCREENSAVER_WINDOW", b"").decode()
    return found


def test(opts):
    if cannot_run(("xscreensaver", "xscreensaver-command", "useradd")):
        return SKIP

    sweep_stale_users()
    session = xsession.Session(opts.qlx, opts.assets, WIDTH, HEIGHT, prefix="qlx-daemon-")
    user = None
    log = ""
    try:
        user = TestUser()
        bindir = user.install(opts)
        program = os.path.join(bindir, "qlx")
        # The daemon's settings as the README writes them (our program found
        # through PATH), and for a quick test no locking, fading or power
        # saving.
        with open(os.path.join(user.home, ".xscreensaver"), "w") as f:
            f.write("mode:\tone\nselected:\t0\nprograms:\tqlx --root\\n\n"
                    "timeout:\t1:00:00\ncycle:\t0:00:00\nlock:\tFalse\n"
                    "fade:\tFalse\nunfade:\tFalse\nsplash:\tFalse\n"
                    "dpmsEnabled:\tFalse\ngrabDesktopImages:\tFalse\n")
        user.give(user.home)

        env = user.environment(bindir, session)
        daemon_log = os.path.join(user.home, "daemon.log")
        daemon = user.run(["xscreensaver", "--no-splash", "--verbose", "--log", daemon_log],
                          env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        def command(*args):
            p = user.run(["xscreensaver-command", *args], env, stdout=subprocess.PIPE,
                         stderr=subprocess.STDOUT, text=True)
            try:
                out, _ = p.communicate(timeout=10)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
                return 1, "timed out"
            return p.returncode, out

        def ready():
            check(daemon.poll() is None, f"the daemon ended with {daemon.returncode}")
            return command("-time")[0] == 0
        wait_for(ready, "the daemon to answer", timeout=20)

        rc, out = command("-activate")
        check(rc == 0, f"xscreensaver-command -activate: {out.strip()}")
        state = {}

        def running():
            state["procs"] = qlx_processes(user, program)
            return state["procs"] and scene_fills_screen(session.screenshot())
        wait_for(running, "our scene to fill the screen", timeout=20)
        if opts.screenshot:
            session.screenshot().save_png(opts.screenshot)
        procs = state["procs"]
        check(len(procs) == 1, f"{len(procs)} saver processes")
        pid, window = next(iter(procs.items()))
        check(window.startswith("0x"), f"the saver got no host window ({window!r})")

        rc, out = command("-deactivate")
        check(rc == 0, f"xscreensaver-command -deactivate: {out.strip()}")
        wait_for(lambda: not os.path.exists(f"/proc/{pid}") or
                 open(f"/proc/{pid}/stat").read().split()[2] == "Z",
                 "our process to end", timeout=10)
        wait_for(lambda: not scene_fills_screen(session.screenshot()),
                 "the screen to come back", timeout=10)
        if opts.keep_log:
            shutil.copy(daemon_log, opts.keep_log)
        command("-exit")
        try:
            daemon.wait(10)
        except subprocess.TimeoutExpired:
            pass
    except Failure:
        try:
            with open(os.path.join(user.home, "daemon.log"), errors="replace") as f:
                log = f.read()[-3000:]
        except (OSError, AttributeError):
            pass
        if log:
            print("daemon log (end):\n" + log, file=sys.stderr)
        raise
    finally:
        if user:
            user.remove()
        session.close()
    return 0


def main():
    parser = xsession.argument_parser()
    parser.add_argument("--screenshot", help="where to keep the screen while our saver runs")
    parser.add_argument("--keep-log", help="where to keep the daemon's log")
    return outcome(test, parser.parse_args(), "daemon")


if __name__ == "__main__":
    sys.exit(main())
