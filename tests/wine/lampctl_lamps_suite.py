#!/usr/bin/env python3
"""lampctl.exe (win64) choosing among several emulated lamps under Wine, by
serial above all: Wine's HID stack gives each lamp's serial through
HidD_GetSerialNumberString, reads a lamp without one as "0000", names no
location (so no port), and gives a lamp plugged back a new path.

    tests/wine/lampctl_lamps_suite.py [--build build/win64] [--native build/dev]

One Wine session on one emulated bus: lamps with serials AB12 (layout 0) and
CD34 (layout 4), and two lamps without a serial (of the other product id).
Ends with "N passed, N failed".
"""
import json
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from checks import TestList, check  # noqa: E402
from lamp_session import MarkedTransfers, run_on_one_bus, suite_builds  # noqa: E402
from lampctl_lamp_suite import INFO_READ, PREFIX, listed_paths, report  # noqa: E402

VENDOR = "vid_0fc5&pid_"  # every lamp's interfaces, of either product id


def red_on(layout):
    red = 4 if layout == 4 else 2
    return [INFO_READ] + PREFIX + [report(102, 20, red, 0), report(102, 12, red, 0)]


class Suite(MarkedTransfers):
    def __init__(self, bus, lampctl):
        self.bus, self.lampctl = bus, lampctl
        # Plugged before Wine boots, so winebus finds them by enumeration.
        self.ab = bus.lamp(0, 0xB080, "AB12", "1-1")
        self.cd = bus.lamp(4, 0xB080, "CD34", "1-2")
        self.bare1 = bus.lamp(0, 0xA080, "", "1-3")
        self.bare2 = bus.lamp(0, 0xA080, "", "1-4")
        self.nodes = [self.ab, self.cd, self.bare1, self.bare2]
        self.layouts = {self.ab: 0, self.cd: 4, self.bare1: 0, self.bare2: 0}
        self.wine = None

    def attach(self, wine):
        self.wine = wine
        self.lamps()

    def lamps(self):
        return self.wine.wait_for_interfaces(4, VENDOR)

    def run(self, *args):
        return self.wine.run(self.lampctl, *args)

    def listing(self):
        """lampctl --json list's lamps, by serial (the two without one under
        "0000", in list order)."""
        result = self.run("--json", "list")
        check(result.returncode == 0, f"list: exit {result.returncode}, {result.stderr!r}")
        return json.loads(result.stdout)["lamps"]


def tests(s):
    found = TestList()

    @found.add
    def list_gives_each_serial_wines_0000_for_none_and_no_port():
        s.mark()
        lamps = s.listing()
        check(sorted(lamp["serial"] for lamp in lamps) == ["0000", "0000", "AB12", "CD34"], f"{lamps}")
        check(all(lamp["port"] is None for lamp in lamps), f"Wine names no location: {lamps}")
        check([lamp["index"] for lamp in lamps] == [0, 1, 2, 3], f"{lamps}")
        by_serial = {lamp["serial"]: lamp for lamp in lamps}
        check(by_serial["AB12"]["id"] == "AB12" and by_serial["CD34"]["id"] == "CD34", f"{lamps}")
        # The serial the two share names neither: each is its path.
        check(all(lamp["id"] == lamp["path"] for lamp in lamps if lamp["serial"] == "0000"), f"{lamps}")
        result = s.run("list")
        check(listed_paths(result.stdout) == [lamp["path"] for lamp in lamps], f"list: {result.stdout!r}")
        check(all(re.split(" {2,}", line)[4] == "-" for line in result.stdout.splitlines()[1:]),
              f"no port shown: {result.stdout!r}")
        s.expect_transfers({})

    @found.add
    def a_lamp_by_serial_gets_the_command_and_no_other_lamp_does():
        for serial, node in (("CD34", s.cd), ("AB12", s.ab)):
            s.mark()
            result = s.run("--lamp", f"serial:{serial}", "red", "on")
            check(result.returncode == 0 and result.stderr == "", f"{serial}: exit {result.returncode}, "
                                                                   f"{result.stderr!r}")
            s.expect_transfers({node: red_on(s.layouts[node])})

    @found.add
    def two_lamps_by_serial_and_every_lamp():
        s.mark()
        result = s.run("--lamp", "serial:AB12,serial:CD34", "red", "on")
        check(result.returncode == 0, f"exit {result.returncode}, {result.stderr!r}")
        s.expect_transfers({s.ab: red_on(0), s.cd: red_on(4)})
        s.mark()
        result = s.run("--all", "red", "on")
        check(result.returncode == 0, f"--all: exit {result.returncode}, {result.stderr!r}")
        s.expect_transfers({node: red_on(s.layouts[node]) for node in s.nodes})
        # Wine's made-up serial names both lamps without one.
        s.mark()
        result = s.run("--lamp", "serial:0000", "red", "on")
        check(result.returncode == 0, f"serial:0000: exit {result.returncode}, {result.stderr!r}")
        s.expect_transfers({s.bare1: red_on(0), s.bare2: red_on(0)})

    @found.add
    def by_index_and_by_path_as_list_shows_them():
        lamps = s.listing()
        for lamp in lamps:
            node = {"AB12": s.ab, "CD34": s.cd}.get(lamp["serial"])
            if node is None:
                continue
            for selector in (str(lamp["index"]), lamp["path"]):
                s.mark()
                result = s.run("--lamp", selector, "red", "on")
                check(result.returncode == 0, f"{selector}: exit {result.returncode}, {result.stderr!r}")
                s.expect_transfers({node: red_on(s.layouts[node])})

    @found.add
    def a_serial_that_matches_no_lamp_is_one_line_and_nothing_written():
        s.mark()
        lamps = s.listing()
        result = s.run("--lamp", "serial:CD34,serial:ZZ99", "red", "on")
        attached = ", ".join(
            f"{lamp['index']} " + (f"serial:{lamp['serial']} ({lamp['path']})" if lamp["id"] != lamp["path"]
                                   else lamp["path"]) for lamp in lamps)
        want = f"lampctl: no lamp matches 'serial:ZZ99'; attached: {attached}\n"
        check(result.returncode == 1 and result.stderr == want,
              f"exit {result.returncode}, stderr {result.stderr!r}, want {want!r}")
        s.expect_transfers({})

    @found.add
    def a_lamp_plugged_back_has_a_new_path_and_the_same_serial():
        before = {lamp["serial"]: lamp["path"] for lamp in s.listing() if lamp["serial"] != "0000"}
        s.bus.unplug(s.ab)
        s.wine.wait_for_interfaces(3, VENDOR)
        s.mark()
        result = s.run("--lamp", "serial:AB12", "red", "on")
        check(result.returncode == 1 and result.stderr.startswith("lampctl: no lamp matches 'serial:AB12'"),
              f"pulled: exit {result.returncode}, {result.stderr!r}")
        s.bus.replug(s.ab)
        s.lamps()
        after = {lamp["serial"]: lamp["path"] for lamp in s.listing() if lamp["serial"] != "0000"}
        check(after["AB12"] != before["AB12"] and after["CD34"] == before["CD34"],
              f"paths before {before}, after {after}")
        result = s.run("--lamp", "serial:AB12", "red", "on")
        check(result.returncode == 0, f"put back: exit {result.returncode}, {result.stderr!r}")
        s.expect_transfers({s.ab: red_on(0)})

    return found


def main():
    build, native = suite_builds(__doc__.splitlines()[0])
    lampctl = os.path.join(build, "cli", "lampctl.exe")
    probe = os.path.join(build, "tests", "wine", "wine_probe.exe")

    return run_on_one_bus("lampctl.exe lamps suite", native, probe, lambda bus: Suite(bus, lampctl), tests)


if __name__ == "__main__":
    sys.exit(main())
