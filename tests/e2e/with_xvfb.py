#!/usr/bin/env python3
"""Runs one command with DISPLAY set to a private Xvfb server, for tests
that need a real X server but no window of the program itself:

    with_xvfb.py [--tcp] COMMAND [ARG...]

--tcp: the command reaches the server over TCP on localhost, as it would
a remote one. The command's exit code is the script's."""

import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xsession import Session  # noqa: E402


def main():
    args = sys.argv[1:]
    tcp = bool(args) and args[0] == "--tcp"
    if tcp:
        args = args[1:]
    if not args:
        print(__doc__, file=sys.stderr)
        return 2
    session = Session(qlx=None, assets=None, prefix="qlx-xvfb-", tcp=tcp)
    try:
        env = dict(session.env)
        env.pop("QT_QPA_PLATFORM", None)
        return subprocess.run(args, env=env).returncode
    finally:
        session.close()


if __name__ == "__main__":
    sys.exit(main())
