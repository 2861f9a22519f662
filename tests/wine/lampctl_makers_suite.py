#!/usr/bin/env python3
"""The real lampctl.exe (win64) against other makers' lamps through Wine's own
HID stack: feature-report makers (ThingM blink(1), Agile BlinkStick, told by
its serial, HidD_SetFeature) and output-report makers (Luxafor Flag, Kuando
Busylight, Embrava Blynclight, WriteFile), beside our own lamp.

    tests/wine/lampctl_makers_suite.py [--build build/win64] [--native build/dev]

One Wine session on one emulated bus (tests/umockdev/emulations.h): our lamp
first, then a blink(1), a Flag, a Busylight, a Blynclight and a BlinkStick. Wine reports its own strings for them (the
manufacturer reads "hidraw", the product the kernel's "Manufacturer Product"
name), so the Flag is told by its product string as it is on Windows.
Expected reports are written out byte for byte. Ends with "N passed, N failed".
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from checks import TestList, check  # noqa: E402
from lamp_session import MarkedTransfers, run_on_one_bus, suite_builds  # noqa: E402
from lampctl_lamp_suite import listed_paths  # noqa: E402

OUR_LAMP = "vid_0fc5&pid_b080"
BLINK1 = "vid_27b8&pid_01ed"
FLAG = "vid_04d8&pid_f372"
OMEGA = "vid_27bb&pid_3bcd"
BLYNCLIGHT = "vid_2c0d&pid_0001"
BLINKSTICK = "vid_20a0&pid_41e5"


def blink1(r, g, b):
    """blink(1)'s 'n' (110) "set RGB colour now" for every LED: 8 bytes, id 1."""
    return f"set 8: 1 110 {r} {g} {b} 0 0 0 ok"


def flag(r, g, b):
    """The Flag's "solid" for all six LEDs: report id 0 then 8 bytes."""
    return f"out 9: 0 1 255 {r} {g} {b} 0 0 0 ok"


def busylight(r, g, b, blink=False):
    """The Busylight's program: the report id 0, step 0 jumping to itself
    with the colour in percent and its times, six zero steps, zeros, three
    0xff and the sum of the 62 bytes before, high byte first."""
    pct = [v * 100 // 255 for v in (r, g, b)]
    times = [5, 5] if blink else [10, 0]
    data = [16, 1, *pct, *times, 0] + [0] * 51 + [255, 255, 255]
    total = sum(data)
    return "out 65: " + " ".join(str(v) for v in [0] + data + [total >> 8, total & 0xFF]) + " ok"


def blynclight(r, g, b, blink=False):
    """The Blynclight's report: id 0, red, blue, green, the light control
    (1 dark, 0 steady, 20 flashing at medium speed), no sound, 0xff 0xff."""
    control = 1 if (r, g, b) == (0, 0, 0) else 20 if blink else 0
    return f"out 9: 0 {r} {b} {g} {control} 0 0 255 255 ok"


def blinkstick(r, g, b):
    """The first BlinkStick's feature report 1: red, green, blue. A blink is
    steady here: nothing holds the lamp to time it."""
    return f"set 4: 1 {r} {g} {b} ok"


# Commands whose report does not depend on what the lamp showed before.
COMMANDS = [
    (("green", "on"), (0, 255, 0)),
    (("red", "blink"), (255, 0, 0)),
    (("--no-auto-off", "yellow", "on"), (255, 255, 0)),
    (("all", "off"), (0, 0, 0)),
]


class Suite(MarkedTransfers):
    def __init__(self, bus, lampctl):
        self.bus, self.lampctl = bus, lampctl
        # Plugged before Wine boots, as in the lamp suite.
        self.ours = bus.lamp(0, 0xB080)
        self.blink1 = bus.emulate("blink1")
        self.flag = bus.emulate("luxafor-flag")
        self.omega = bus.emulate("busylight-omega")
        self.blynclight = bus.emulate("blynclight")
        self.blinkstick = bus.emulate("blinkstick")
        self.nodes = [self.ours, self.blink1, self.flag, self.omega, self.blynclight, self.blinkstick]
        self.ids = {self.ours: OUR_LAMP, self.blink1: BLINK1, self.flag: FLAG, self.omega: OMEGA,
                    self.blynclight: BLYNCLIGHT, self.blinkstick: BLINKSTICK}
        self.wine = None
        self.paths = {}

    def attach(self, wine):
        self.wine = wine
        for node, ids in self.ids.items():
            found = wine.wait_for_interfaces(1, ids)
            self.paths[node] = found[0]

    def run(self, *args):
        return self.wine.run(self.lampctl, *args)


def tests(s):
    found = TestList()

    def every_command(node, encode):
        for args, rgb in COMMANDS:
            s.mark()
            result = s.run("--device", s.paths[node], *args)
            check(result.returncode == 0 and result.stderr == "",
                  f"{' '.join(args)}: exit {result.returncode}, stderr {result.stderr!r}")
            s.expect_transfers({node: [encode(*rgb)]})

    @found.add
    def blink1_takes_a_feature_report_per_command():
        every_command(s.blink1, blink1)

    @found.add
    def the_flag_takes_an_output_report_per_command():
        every_command(s.flag, flag)

    @found.add
    def the_blynclight_takes_an_output_report_per_command_and_flashes_by_itself():
        for args, rgb in COMMANDS:
            s.mark()
            result = s.run("--device", s.paths[s.blynclight], *args)
            check(result.returncode == 0 and result.stderr == "",
                  f"{' '.join(args)}: exit {result.returncode}, stderr {result.stderr!r}")
            s.expect_transfers({s.blynclight: [blynclight(*rgb, blink="blink" in args)]})

    @found.add
    def the_blinkstick_is_told_by_its_serial_and_takes_feature_report_1():
        every_command(s.blinkstick, blinkstick)

    @found.add
    def the_busylight_takes_a_64_byte_program_per_command():
        for args, rgb, blink, warned in ((("red", "on"), (255, 0, 0), False, True),
                                         (("green", "blink"), (0, 255, 0), True, True),
                                         (("all", "off"), (0, 0, 0), False, False)):
            s.mark()
            result = s.run("--device", s.paths[s.omega], *args)
            warning = ("lampctl: the Kuando Busylight Omega goes dark about 15s after its last report; "
                       "to keep it lit, run the tray program or tavireld, or use --for DURATION\n")
            check(result.returncode == 0 and result.stderr == (warning if warned else ""),
                  f"{' '.join(args)}: exit {result.returncode}, stderr {result.stderr!r}")
            s.expect_transfers({s.omega: [busylight(*rgb, blink=blink)]})

    @found.add
    def status_names_each_makers_lamp_and_sends_nothing():
        for node, ids, model in ((s.blink1, "0x27b8\nproduct  0x01ed", "ThingM blink(1)"),
                                 (s.flag, "0x04d8\nproduct  0xf372", "Luxafor Flag")):
            s.mark()
            result = s.run("--device", s.paths[node], "status")
            want = f"lamp     {s.paths[node]}\nvendor   {ids}\nmodel    {model}\n"
            check(result.returncode == 0 and result.stdout == want,
                  f"status: exit {result.returncode}, {result.stdout!r}, want {want!r}")
            s.expect_transfers({})

    def first_listed(nodes):
        """Of these nodes, the one whose interface SetupAPI lists first (it
        orders by instance id, where the serial stands: the Flag has none)."""
        listed = s.wine.interfaces()
        return min(nodes, key=lambda node: listed.index(s.paths[node]))

    def expect_only(node, rgb):
        """node got the command of that colour, as its maker sends it, and
        no other lamp got anything."""
        got = s.since_mark(node)
        if node == s.ours:
            check(len(got) == 5 and got[0] == "get 16: 104 ok", f"our lamp got {got}")
        else:
            encode = {s.blink1: blink1, s.flag: flag, s.omega: busylight, s.blynclight: blynclight,
                      s.blinkstick: blinkstick}[node]
            check(got == [encode(*rgb)], f"{node} got {got}")
        others = [n for n in s.nodes if n != node and s.since_mark(n)]
        check(others == [], f"also written to: {others}")

    @found.add
    def list_names_every_lamp_of_every_maker_in_setupapis_order():
        listed = s.wine.interfaces()
        want = [p for p in listed if p in s.paths.values()]
        result = s.run("list")
        check(result.returncode == 0 and listed_paths(result.stdout) == want,
              f"list: {result.stdout!r}, want {want!r}")

    @found.add
    def without_a_device_the_first_lamp_listed_is_the_one_driven():
        first = first_listed(s.nodes)
        s.mark()
        result = s.run("red", "on")
        check(result.returncode == 0, f"red on: exit {result.returncode}, {result.stderr!r}")
        expect_only(first, (255, 0, 0))

    @found.add
    def with_the_first_lamp_pulled_the_next_one_listed_is_driven():
        first = first_listed(s.nodes)
        ids = s.ids
        s.bus.unplug(first)
        try:
            s.wine.wait_for_interfaces(0, ids[first])
            rest = [n for n in s.nodes if n != first]
            second = first_listed(rest)
            s.mark()
            result = s.run("green", "on")
            check(result.returncode == 0, f"green on: exit {result.returncode}, {result.stderr!r}")
            expect_only(second, (0, 255, 0))
        finally:
            s.bus.replug(first)
            s.paths[first] = s.wine.wait_for_interfaces(1, ids[first])[0]

    return found


def main():
    build, native = suite_builds(__doc__.splitlines()[0])
    lampctl = os.path.join(build, "cli", "lampctl.exe")
    probe = os.path.join(build, "tests", "wine", "wine_probe.exe")

    return run_on_one_bus("lampctl.exe makers suite", native, probe, lambda bus: Suite(bus, lampctl), tests)


if __name__ == "__main__":
    sys.exit(main())
