#!/usr/bin/env python3
"""One Wine prefix, made and booted once, copied for every Wine session.

Making a prefix (wineboot --init) is the slowest part of a Wine suite and
the same every time, so scripts/test.sh makes one before the Wine suites
and names it in TAVIREL_WINE_TEMPLATE; each suite copies it for each of its
sessions and never runs a program in the template itself, so no suite sees
what another did. A suite run on its own, with no template named, makes
its own and removes it at the end.

    wine_prefix.py make DIR     makes a template in DIR (an empty or new folder)
    wine_prefix.py copy DIR     copies the named template's plain prefix to
                                DIR, or makes a fresh prefix there when none
                                is named

A template holds two prefixes: DIR/plain, as wineboot --init leaves it, and
DIR/hidraw, the same with winebus set for hidraw (the emulated lamps' bus;
see lamp_session.py). Only sessions inside the emulation get the second:
elsewhere Wine would see this machine's own HID devices.
"""
import os
import shutil
import subprocess
import sys
import tempfile

WINE = "/usr/lib/wine/wine64"
WINESERVER = "/usr/lib/wine/wineserver"
TEMPLATE_VARIABLE = "TAVIREL_WINE_TEMPLATE"

# Wine's winebus starts its hidraw (udev) bus only when its SDL bus is off;
# input devices are not wanted either.
WINEBUS_KEY = r"HKLM\System\CurrentControlSet\Services\winebus"
WINEBUS_VALUES = [("Enable SDL", "0"), ("DisableInput", "1")]
# Wine's Mono and Gecko installers are not wanted (no .NET, no HTML here).
DLL_OVERRIDES = "mscoree,mshtml="


def _in_prefix(path, *commands):
    """Runs each Wine command line in the prefix at path, then ends its
    wineserver, so that the prefix can be copied whole."""
    env = dict(os.environ, WINEPREFIX=path, WINEDEBUG="-all", WINEDLLOVERRIDES=DLL_OVERRIDES)
    env.pop("DISPLAY", None)
    try:
        for command, must_pass in commands:
            subprocess.run([WINE, *command], env=env, capture_output=True, timeout=300, check=must_pass)
    finally:
        subprocess.run([WINESERVER, "-k"], env=env, capture_output=True, timeout=30)
        subprocess.run([WINESERVER, "-w"], env=env, capture_output=True, timeout=30)


def make_plain(path):
    _in_prefix(path, (["wineboot", "--init"], False))


def make(path):
    """Fills path with a template: its plain prefix, and the hidraw one made
    from a copy of it."""
    make_plain(os.path.join(path, "plain"))
    hidraw = os.path.join(path, "hidraw")
    copy(os.path.join(path, "plain"), hidraw)
    _in_prefix(hidraw, *((["reg", "add", WINEBUS_KEY, "/v", name, "/t", "REG_DWORD", "/d", value, "/f"], True)
                         for name, value in WINEBUS_VALUES))


def copy(prefix, path):
    """A copy of a prefix at path (which may exist, empty)."""
    shutil.copytree(prefix, path, dirs_exist_ok=True, symlinks=True)


class Template:
    """The template named in TAVIREL_WINE_TEMPLATE, or one made here and
    removed at close()."""

    def __init__(self):
        named = os.environ.get(TEMPLATE_VARIABLE)
        self.owned = not named
        if named:
            if not all(os.path.isfile(os.path.join(named, kind, "system.reg")) for kind in ("plain", "hidraw")):
                raise OSError(f"{TEMPLATE_VARIABLE}={named} is no Wine prefix (wine_prefix.py make DIR)")
            self.path = named
        else:
            self.path = tempfile.mkdtemp(prefix="tavirel-wine-template-")
            try:
                make(self.path)
            except BaseException:
                self.close()
                raise

    def copy_to(self, path, hidraw=False):
        """A fresh prefix at path: the plain one, or with hidraw the one set
        for the emulated bus."""
        copy(os.path.join(self.path, "hidraw" if hidraw else "plain"), path)

    def close(self):
        if self.owned:
            shutil.rmtree(self.path, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()


def main(argv):
    if len(argv) != 3 or argv[1] not in ("make", "copy"):
        print(__doc__.strip().split("\n\n")[2], file=sys.stderr)
        return 2
    what, path = argv[1], argv[2]
    os.makedirs(path, exist_ok=True)
    try:
        if what == "make":
            make(path)
        elif os.environ.get(TEMPLATE_VARIABLE):
            with Template() as template:
                template.copy_to(path)
        else:
            make_plain(path)
    except (OSError, subprocess.SubprocessError) as error:
        print(f"wine_prefix.py {what} {path}: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
