#!/usr/bin/env python3
"""The Debian package: built by scripts/package from the build at hand, its
control fields, its contents, and the program run from an extracted copy.

Usage: package_test.py --qlx BIN --assets DIR --source ROOT --build DIR

The run puts the extracted /usr and /etc over the machine's own in a
private mount namespace (root only), so the program finds its pictures
through the installed system settings file exactly as after
`apt install ./qlx_*.deb`, with a new user's empty settings folder; the
machine itself is never changed.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
import xsession  # noqa: E402
from xsession import BLACK, WHITE, Failure, check, wait_exit, wait_for  # noqa: E402

ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
# The libraries the program links, by their Debian package, and the font
# its forms ask for.
NEEDED = ("libc6", "libstdc++6", "libqt6core6", "libqt6gui6", "libqt6widgets6", "libx11-6",
          "libpng16-16", "libsodium23", "libsdl2-mixer-2.0-0", "fonts-ipafont-gothic")


def run(argv, **args):
    r = subprocess.run(argv, capture_output=True, text=True, **args)
    check(r.returncode == 0, f"{' '.join(argv)}: {r.stderr.strip()}")
    return r.stdout


def build_package(opts, out):
    env = dict(os.environ, QLX_BUILD_DIR=opts.build)
    lines = run([os.path.join(opts.source, "scripts", "package"), "--no-setup", out],
                env=env).split()
    check(lines and lines[-1].endswith(".deb") and os.path.isfile(lines[-1]),
          f"scripts/package made no package: {lines}")
    return lines[-1]


def control_fields(deb):
    fields = {}
    for name in ("Package", "Version", "Architecture", "Maintainer", "Installed-Size",
                 "Depends", "Section", "Description"):
        fields[name] = run(["dpkg-deb", "-f", deb, name]).strip()
    return fields


def check_control(deb):
    f = control_fields(deb)
    check(f["Package"] == "qlx", f"Package: {f['Package']}")
    check(os.path.basename(deb) == f"qlx_{f['Version']}_{f['Architecture']}.deb",
          f"file name {os.path.basename(deb)} does not match the fields")
    arch = run(["dpkg", "--print-architecture"]).strip()
    check(f["Architecture"] == arch, f"Architecture: {f['Architecture']}")
    check(f["Maintainer"] and f["Description"] and f["Section"], "a required field is empty")
    check(f["Installed-Size"].isdigit() and int(f["Installed-Size"]) > 100,
          f"Installed-Size: {f['Installed-Size']}")
    depends = [d.strip().split()[0] for d in f["Depends"].split(",")]
    for name in NEEDED:
        check(name in depends, f"Depends lacks {name}: {f['Depends']}")
    check(not [d for d in depends if d.endswith("-dev")], f"Depends names -dev packages: {depends}")
    # Every name is a real package of this distribution.
    for name in depends:
        r = subprocess.run(["dpkg-query", "-W", name], capture_output=True)
        check(r.returncode == 0, f"Depends names {name}, which no package here is called")


def check_contents(deb, assets):
    listing = run(["dpkg-deb", "-c", deb]).splitlines()
    files = {}
    for line in listing:
        parts = line.split(None, 5)
        check(parts[1] == "root/root", f"not owned by root: {line}")
        files[parts[5].split(" -> ")[0].lstrip(".")] = parts[0]
    expected = {"/usr/bin/qlx": "-rwxr-xr-x",
                "/etc/xdg/qlx/QLX.ini": "-rw-r--r--",
                "/usr/share/applications/qlx.desktop": "-rw-r--r--",
                "/usr/share/xscreensaver/config/qlx.xml": "-rw-r--r--"}
    for size in ICON_SIZES:
        expected[f"/usr/share/icons/hicolor/{size}x{size}/apps/qlx.png"] = "-rw-r--r--"
    for name in os.listdir(assets):
        if not name.startswith("."):
            expected[f"/usr/share/qlx/{name}"] = "-rw-r--r--"
    for path, mode in expected.items():
        check(path in files, f"{path} is not in the package")
        check(files[path] == mode, f"{path}: {files[path]}, expected {mode}")
    plain = {p for p, m in files.items() if not m.startswith("d")}
    # The program's own loadable modules, wherever the library folder is.
    modules = {p for p in plain if p.startswith("/usr/lib/") and "/qlx/" in p
               and p.endswith(".so") and files[p] == "-rw-r--r--"}
    check(plain - modules == set(expected),
          f"unexpected files: {sorted(plain - modules - set(expected))}")
    conffiles = run(["dpkg-deb", "--info", deb, "conffiles"]).split()
    check(conffiles == ["/etc/xdg/qlx/QLX.ini"], f"conffiles: {conffiles}")


def check_extracted(root):
    with open(os.path.join(root, "etc/xdg/qlx/QLX.ini")) as f:
        ini = f.read()
    check("[PATH]\nPT=/usr/share/qlx\n" in ini, f"system settings file: {ini!r}")

    with open(os.path.join(root, "usr/share/applications/qlx.desktop"), encoding="utf-8") as f:
        entry = dict(line.split("=", 1) for line in f.read().splitlines() if "=" in line)
    check(entry.get("Exec") == "qlx /c", f"Exec={entry.get('Exec')}")
    check(entry.get("Icon") == "qlx" and entry.get("Type") == "Application", "Icon or Type")
    check("Settings" in entry.get("Categories", "").split(";"), "not in the settings menu")
    if shutil.which("desktop-file-validate"):
        run(["desktop-file-validate", os.path.join(root, "usr/share/applications/qlx.desktop")])

    saver = ET.parse(os.path.join(root, "usr/share/xscreensaver/config/qlx.xml")).getroot()
    check(saver.tag == "screensaver" and saver.get("name") == "qlx", "daemon description name")
    check(saver.find("command").get("arg") == "--root", "daemon description command")

    for size in ICON_SIZES:
        with open(os.path.join(root, f"usr/share/icons/hicolor/{size}x{size}/apps/qlx.png"),
                  "rb") as f:
            head = f.read(24)
        check(head[:8] == b"\x89PNG\r\n\x1a\n", f"{size}x{size} icon is no PNG")
        check(int.from_bytes(head[16:20], "big") == size and
              int.from_bytes(head[20:24], "big") == size, f"{size}x{size} icon has another size")


def check_installed_runs(root, opts):
    """With the package in place: a new user's first `qlx /s` shows the
    scene, not the missing-folder box, and writes nothing; a scene whose
    sound is switched on is heard. One pixel of mouse movement ends each."""
    if os.geteuid() != 0:
        print("note: not root, so the extracted copy was not run", file=sys.stderr)
        return
    s = xsession.Session(os.path.join(root, "usr/bin/qlx"), None, 1024, 768, audio="disk",
                         prefix="qlx-package-")
    try:
        # A new user: the settings folder exists but holds no file, and the
        # system folders are the standard ones.
        s.env.pop("XDG_CONFIG_DIRS", None)
        mount = ("mount -t overlay overlay -o lowerdir=\"$1/usr\":/usr /usr && "
                 "mount -t overlay overlay -o lowerdir=\"$1/etc\":/etc /etc && "
                 "shift && exec \"$@\"")

        def saver(shown, what):
            s.xdotool("mousemove", "500", "400")
            p = s.spawn(["unshare", "--mount", "--propagation", "private", "sh", "-c", mount,
                         "sh", root, "/usr/bin/qlx", "/s"],
                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)

            def ready():
                if p.poll() is not None:
                    raise Failure(f"qlx /s ended with {p.returncode}: "
                                  f"{p.stderr.read().decode(errors='replace')}")
                return shown()
            wait_for(ready, what, timeout=15)
            check(not s.shown("確認"), "a box came up")
            s.xdotool("mousemove", "501", "400")
            code = wait_exit(p, 10)
            check(code == 0, f"exit {code}: {p.stderr.read().decode(errors='replace')}")

        def old_computer():
            shot = s.screenshot()
            return (all(px == WHITE for px in shot.row(0) + shot.column(1023))
                    and shot.pixel(0, 300) == BLACK)
        saver(old_computer, "the scene of the installed copy")
        check(not os.listdir(os.path.join(s.config, "qlx")), "the first start wrote settings")

        # The frogs' drum loop: the audio module must be found where the
        # package put it.
        with open(os.path.join(s.config, "qlx", "QLX.ini"), "w") as f:
            f.write("[MAIN_SEL]\nMSEL=2\n[CAL_KERO_SOUND]\nCKS=OFF\n")
        modules = [os.path.join(d, f)[len(root):] for d, _, fs in os.walk(root)
                   for f in fs if f.endswith(".so")]
        saver(lambda: any(s.audio_bytes()),
              f"the installed copy's sound (audio module packaged as {modules})")
    finally:
        s.close()


def test(opts):
    work = tempfile.mkdtemp(prefix="qlx-package-test-")
    try:
        deb = build_package(opts, os.path.join(work, "out"))
        check_control(deb)
        check_contents(deb, opts.assets)
        root = os.path.join(work, "root")
        run(["dpkg-deb", "-x", deb, root])
        check_extracted(root)
        check_installed_runs(root, opts)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    parser = xsession.argument_parser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--build", required=True)
    opts = parser.parse_args()
    return xsession.outcome(test, opts, "package")


if __name__ == "__main__":
    sys.exit(main())
