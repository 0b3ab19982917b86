#!/usr/bin/env python3
"""A screen locker that runs saver modules runs ours: xsecurelock with the
README's settings (its xscreensaver module reading ~/.xscreensaver) on a
private Xvfb server, as an unprivileged user made for this test. Locked,
our scene fills the screen; when the locker ends, our process ends.

Usage: locker_e2e.py --qlx BIN --assets DIR
Needs root and the xsecurelock package; without either it exits 77.
"""

import os
import signal
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
sys.path.insert(0, HERE)
import xsession  # noqa: E402
from xsession import Failure, check, wait_for  # noqa: E402
from daemon_e2e import (HEIGHT, SKIP, WIDTH, TestUser, cannot_run, outcome,  # noqa: E402
                        qlx_processes, scene_fills_screen, sweep_stale_users)


def test(opts):
    if cannot_run(("xsecurelock", "useradd")):
        return SKIP

    sweep_stale_users()
    session = xsession.Session(opts.qlx, opts.assets, WIDTH, HEIGHT, prefix="qlx-locker-")
    user = None
    try:
        user = TestUser()
        bindir = user.install(opts)
        program = os.path.join(bindir, "qlx")
        # The README's line, byte for byte.
        subprocess.run(["sh", "-c", "printf 'mode:\\tone\\nselected:\\t0\\n"
                        "programs:\\tqlx --root\\\\n\\n' > ~/.xscreensaver"],
                       env={"HOME": user.home, "PATH": "/usr/bin:/bin"}, check=True)
        user.give(user.home)

        env = user.environment(bindir, session)
        # The README names /usr/bin, where the package puts qlx.
        env["XSECURELOCK_SAVER"] = "saver_xscreensaver"
        env["XSECURELOCK_XSCREENSAVER_PATH"] = bindir
        locker = user.run(["xsecurelock"], env, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE)
        state = {}

        def running():
            if locker.poll() is not None:
                raise Failure(f"xsecurelock ended with {locker.returncode}: "
                              f"{locker.stderr.read().decode(errors='replace')[-1500:]}")
            state["procs"] = qlx_processes(user, program)
            return state["procs"] and scene_fills_screen(session.screenshot())
        wait_for(running, "our scene to fill the locked screen", timeout=20)
        procs = state["procs"]
        check(len(procs) == 1, f"{len(procs)} saver processes")
        pid, window = next(iter(procs.items()))
        check(window.strip() != "", "the saver got no host window")

        locker.send_signal(signal.SIGTERM)
        wait_for(lambda: not os.path.exists(f"/proc/{pid}") or
                 open(f"/proc/{pid}/stat").read().split()[2] == "Z",
                 "our process to end with the locker", timeout=10)
    finally:
        if user:
            user.remove()
        session.close()
    return 0


def main():
    return outcome(test, xsession.argument_parser().parse_args(), "locker")


if __name__ == "__main__":
    sys.exit(main())
