#!/usr/bin/env python3
"""The real lampctl.exe (win64) against emulated lamps, through Wine's own HID
stack: SetupAPI finds them, hid.dll and winebus carry the feature reports to
the emulated hidraw nodes, and each lamp's log shows every byte it received.

    tests/wine/lampctl_lamp_suite.py [--build build/win64] [--native build/dev]

One Wine session on one emulated bus for the whole suite. The bus holds, in
this order: another interface of the lamp's vendor and product (usage 1, not
the lamp's control interface), a lamp of layout word 0 and a lamp of layout
word 4; Wine's own virtual mouse and keyboard come after them. Expected
reports are written out byte for byte. Ends with "N passed, N failed".
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from checks import TestList, check  # noqa: E402
from lamp_session import MarkedTransfers, run_on_one_bus, suite_builds  # noqa: E402

LAMP_IDS = "vid_0fc5&pid_b080"  # how Wine names the lamp's interfaces


def report(*first):
    """A 16-byte feature write as the lamp's log shows it: the given leading
    bytes, zeros after."""
    data = list(first) + [0] * (16 - len(first))
    return "set 16: " + " ".join(str(b) for b in data) + " ok"


INFO_READ = "get 16: 104 ok"
PREFIX = [report(101, 20, 7, 0), report(102, 12, 0, 7)]

# Per layout word, the writes of every command with Auto Off (the prefix) and
# without it. Layout 0: green 0x01, red 0x02, yellow 0x04; layout 4: green
# 0x01, red 0x04, yellow 0x02.
COMMANDS = {
    0: [
        ("green", "on", [report(102, 20, 1, 0), report(102, 12, 1, 0)]),
        ("green", "blink", [report(102, 12, 1, 0), report(102, 20, 0, 1)]),
        ("green", "off", [report(102, 20, 1, 0), report(102, 12, 0, 1)]),
        ("red", "on", [report(102, 20, 2, 0), report(102, 12, 2, 0)]),
        ("red", "blink", [report(102, 12, 2, 0), report(102, 20, 0, 2)]),
        ("red", "off", [report(102, 20, 2, 0), report(102, 12, 0, 2)]),
        ("yellow", "on", [report(102, 20, 4, 0), report(102, 12, 4, 0)]),
        ("yellow", "blink", [report(102, 12, 4, 0), report(102, 20, 0, 4)]),
        ("yellow", "off", [report(102, 20, 4, 0), report(102, 12, 0, 4)]),
        ("all", "off", []),
    ],
    4: [
        ("green", "on", [report(102, 20, 1, 0), report(102, 12, 1, 0)]),
        ("green", "blink", [report(102, 12, 1, 0), report(102, 20, 0, 1)]),
        ("green", "off", [report(102, 20, 1, 0), report(102, 12, 0, 1)]),
        ("red", "on", [report(102, 20, 4, 0), report(102, 12, 4, 0)]),
        ("red", "blink", [report(102, 12, 4, 0), report(102, 20, 0, 4)]),
        ("red", "off", [report(102, 20, 4, 0), report(102, 12, 0, 4)]),
        ("yellow", "on", [report(102, 20, 2, 0), report(102, 12, 2, 0)]),
        ("yellow", "blink", [report(102, 12, 2, 0), report(102, 20, 0, 2)]),
        ("yellow", "off", [report(102, 20, 2, 0), report(102, 12, 0, 2)]),
        ("all", "off", []),
    ],
}


def listed_paths(stdout):
    """The PATH column of lampctl list's table (a heading, then a row a lamp;
    Windows paths hold no spaces)."""
    lines = stdout.splitlines()
    if not lines or lines[0].split() != ["INDEX", "MAKER", "MODEL", "SERIAL", "PORT", "PATH"]:
        return None
    return [line.split()[-1] for line in lines[1:]]


def expected_writes(action, writes, auto_off):
    # On and Blink clear the lamp first when Auto Off is on; Off never does;
    # All Off is the clearing itself.
    if writes == []:
        return PREFIX
    return (PREFIX if auto_off and action != "off" else []) + writes


class Suite(MarkedTransfers):
    def __init__(self, bus, lampctl, adapter_check):
        self.bus, self.lampctl, self.adapter_check = bus, lampctl, adapter_check
        # Plugged before Wine boots: winebus then finds them by enumeration. A
        # device added while winebus is still starting can fall between its
        # enumeration and its udev monitor and never be seen.
        self.other = bus.device(0x0FC5, 0xB080, 0xFF00, 1)
        self.lamp0 = bus.lamp(0, 0xB080)
        self.lamp4 = bus.lamp(4, 0xB080)
        self.nodes = [self.other, self.lamp0, self.lamp4]
        self.wine = self.paths = None

    def attach(self, wine):
        self.wine = wine
        self.paths = wine.wait_for_interfaces(3, LAMP_IDS)

    def path_of(self, node):
        """The Windows path of a node: its serial (TB1, TB2, ...) is in it."""
        serial = "tb%d&" % (int(node[len("/dev/hidraw"):]) + 1)
        found = [p for p in self.paths if serial in p.lower()]
        check(len(found) == 1, f"no single interface path for {node} in {self.paths}")
        return found[0]

    def run(self, *args):
        return self.wine.run(self.lampctl, *args)


def tests(s):
    found = TestList()

    @found.add
    def the_lamps_are_listed_before_wines_own_devices_and_in_plugging_order():
        listed = s.wine.interfaces()
        mine = [s.path_of(node) for node in s.nodes]
        check(listed[:3] == mine, f"SetupAPI lists {listed}")
        check(any("vid_845e" in p.lower() for p in listed[3:]), f"no Wine device after them: {listed}")

    for layout in (0, 4):
        for auto_off in (True, False):
            def every_command(layout=layout, auto_off=auto_off):
                node = s.lamp0 if layout == 0 else s.lamp4
                device = [] if layout == 0 else ["--device", s.path_of(s.lamp4)]
                flag = [] if auto_off else ["--no-auto-off"]
                for colour, action, writes in COMMANDS[layout]:
                    s.mark()
                    result = s.run(*device, *flag, colour, action)
                    check(result.returncode == 0 and result.stderr == "",
                          f"{colour} {action}: exit {result.returncode}, stderr {result.stderr!r}")
                    want = [INFO_READ] + expected_writes(action, writes, auto_off)
                    got = s.since_mark(node)
                    check(got == want, f"{colour} {action}: lamp got {got}, want {want}")
                    s.expect_transfers({node: want})
            every_command.__name__ = (f"every_command_on_layout_{layout}_"
                                      f"{'with' if auto_off else 'without'}_auto_off")
            found.append(every_command)

    @found.add
    def status_reads_the_info_report_and_writes_nothing():
        s.bus.info_reply(s.lamp4, [4, 0, 0x11, 0x22, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xA5])
        s.mark()
        result = s.run("--device", s.path_of(s.lamp4), "status")
        want = (f"lamp     {s.path_of(s.lamp4)}\nvendor   0x0fc5\nproduct  0xb080\nlayout   0x0004\n"
                "info     04 00 11 22 00 00 00 00 00 00 00 00 00 00 00 a5\n")
        check(result.returncode == 0 and result.stdout == want,
              f"exit {result.returncode}, stdout {result.stdout!r}")
        s.expect_transfers({s.lamp4: [INFO_READ]})
        s.mark()
        # Without --device it first asks for a tray program; none runs here.
        result = s.run("status")
        check(result.returncode == 0 and
              result.stdout.startswith(f"tray     not running\nlamp     {s.path_of(s.lamp0)}\n"),
              f"status without --device: {result.stdout!r}")
        s.expect_transfers({s.lamp0: [INFO_READ]})

    @found.add
    def list_names_both_lamps_in_order_and_not_the_other_interface():
        s.mark()
        result = s.run("list")
        want = [s.path_of(s.lamp0), s.path_of(s.lamp4)]
        check(result.returncode == 0 and listed_paths(result.stdout) == want, f"list: {result.stdout!r}")
        s.expect_transfers({})

    @found.add
    def the_adapter_skips_an_interface_whose_path_cannot_be_fetched():
        # win32_adapter_check runs the adapter with the n-th device-path fetch
        # of each search failing. The bus lists the other interface, then
        # lamp 0, then lamp 4: the second fetch is lamp 0's.
        lamp0, lamp4 = s.path_of(s.lamp0), s.path_of(s.lamp4)
        s.mark()
        result = s.wine.run(s.adapter_check)
        check(result.stdout == f"found {lamp0}\nlisted {lamp0}\nlisted {lamp4}\n",
              f"without a failure: {result.stdout!r}")
        result = s.wine.run(s.adapter_check, 2)
        check(result.stdout == f"found {lamp4}\nlisted {lamp4}\n",
              f"with lamp 0's path fetch failing: {result.stdout!r}")
        s.expect_transfers({})

    @found.add
    def device_refuses_the_other_interface_of_the_lamp_and_what_is_no_hid_interface():
        s.mark()
        # The lamp's other interface; then paths that are no HID interface at
        # all (a file, a device, a pipe), which are never opened.
        for path in (s.path_of(s.other), "C:\\windows\\win.ini", "NUL", "\\\\.\\pipe\\tavirel",
                     "\\\\?\\hid"):
            result = s.run("--device", path, "red", "on")
            check(result.returncode == 1 and result.stderr == f"lampctl: no lamp at {path}: not a lamp\n",
                  f"{path}: exit {result.returncode}, stderr {result.stderr!r}")
        s.expect_transfers({})

    @found.add
    def a_lamp_refusing_the_info_read_takes_the_default_led_bits():
        s.bus.refuse_info(s.lamp4)
        try:
            s.mark()
            result = s.run("--device", s.path_of(s.lamp4), "status")
            check(result.returncode == 0 and "layout   0x0000\ninfo     (read failed)\n" in result.stdout,
                  f"status: exit {result.returncode}, {result.stdout!r}")
            s.expect_transfers({s.lamp4: ["get 16: 104 refused"]})
            s.mark()
            result = s.run("--device", s.path_of(s.lamp4), "red", "on")
            check(result.returncode == 0, f"red on: exit {result.returncode}, {result.stderr!r}")
            # Red is 0x02 by default, not the 0x04 of this lamp's layout word.
            s.expect_transfers({s.lamp4: ["get 16: 104 refused", report(101, 20, 7, 0),
                                          report(102, 12, 0, 7), report(102, 20, 2, 0),
                                          report(102, 12, 2, 0)]})
        finally:
            s.bus.refuse_info(s.lamp4, False)

    @found.add
    def a_write_failing_mid_command_ends_it_with_exit_1():
        s.bus.fail_write(s.lamp0, 3)
        s.mark()
        result = s.run("yellow", "blink")
        check(result.returncode == 1 and
              result.stderr == "lampctl: writing to the lamp failed (was it pulled out?)\n",
              f"exit {result.returncode}, stderr {result.stderr!r}")
        s.expect_transfers({s.lamp0: [INFO_READ, report(101, 20, 7, 0), report(102, 12, 0, 7),
                                      report(102, 12, 4, 0)[:-2] + "refused"]})

    @found.add
    def a_pulled_lamp_is_gone_and_comes_back_when_put_back():
        lamp0 = s.path_of(s.lamp0)
        s.bus.unplug(s.lamp0)
        try:
            s.wine.wait_for_interfaces(2, LAMP_IDS)
            s.mark()
            result = s.run("--device", lamp0, "red", "on")
            # Gone from the bus: Windows says the path names nothing.
            check(result.returncode == 1 and result.stderr == f"lampctl: no lamp at {lamp0}: no such device\n",
                  f"pulled, --device: exit {result.returncode}, stderr {result.stderr!r}")
            result = s.run("list")
            check(result.returncode == 0 and listed_paths(result.stdout) == [s.path_of(s.lamp4)],
                  f"pulled, list: {result.stdout!r}")
            # The next lamp takes its place.
            result = s.run("green", "on")
            check(result.returncode == 0, f"pulled, green on: exit {result.returncode}")
            s.expect_transfers({s.lamp4: [INFO_READ] + PREFIX + [report(102, 20, 1, 0),
                                                                 report(102, 12, 1, 0)]})
        finally:
            s.bus.replug(s.lamp0)
        # Wine numbers the re-added device anew, so its path may differ in
        # the instance part; its serial is the same.
        s.paths = s.wine.wait_for_interfaces(3, LAMP_IDS)
        s.mark()
        result = s.run("red", "on")
        check(result.returncode == 0, f"put back, red on: exit {result.returncode}, {result.stderr!r}")
        s.expect_transfers({s.lamp0: [INFO_READ] + PREFIX + [report(102, 20, 2, 0), report(102, 12, 2, 0)]})

    @found.add
    def a_lamp_at_the_first_index_is_found():
        # With the other interface pulled, the first lamp is the first
        # interface SetupAPI lists.
        s.bus.unplug(s.other)
        s.paths = s.wine.wait_for_interfaces(2, LAMP_IDS)
        try:
            s.mark()
            result = s.run("list")
            want = [s.path_of(s.lamp0), s.path_of(s.lamp4)]
            check(result.returncode == 0 and listed_paths(result.stdout) == want, f"list: {result.stdout!r}")
            result = s.run("yellow", "on")
            check(result.returncode == 0, f"yellow on: exit {result.returncode}, {result.stderr!r}")
            s.expect_transfers({s.lamp0: [INFO_READ] + PREFIX + [report(102, 20, 4, 0), report(102, 12, 4, 0)]})
        finally:
            s.bus.replug(s.other)
            s.paths = s.wine.wait_for_interfaces(3, LAMP_IDS)

    @found.add
    def a_malformed_command_line_touches_no_lamp():
        s.mark()
        result = s.run("blu", "on")
        check(result.returncode == 2 and
              result.stderr == "lampctl: unknown colour 'blu' (green, red, yellow or all)\n",
              f"exit {result.returncode}, stderr {result.stderr!r}")
        s.expect_transfers({})

    @found.add
    def with_every_lamp_pulled_there_is_no_lamp():
        for node in (s.lamp0, s.lamp4):
            s.bus.unplug(node)
        s.wine.wait_for_interfaces(1, LAMP_IDS)
        s.mark()
        # status still says, first, that no tray program runs.
        for args, stdout in ((["red", "on"], ""), (["all", "off"], ""), (["status"], "tray     not running\n"),
                             (["list"], "")):
            result = s.run(*args)
            check(result.returncode == 1 and result.stderr == "lampctl: no lamp found\n" and
                  result.stdout == stdout, f"{' '.join(args)}: exit {result.returncode}, "
                                           f"stdout {result.stdout!r}, stderr {result.stderr!r}")
        s.expect_transfers({})

    @found.add
    def the_other_interface_was_never_read_or_written():
        check(s.bus.transfers(s.other) == [], f"it got {s.bus.transfers(s.other)}")

    return found


def main():
    build, native = suite_builds(__doc__.splitlines()[0])
    lampctl = os.path.join(build, "cli", "lampctl.exe")
    probe = os.path.join(build, "tests", "wine", "wine_probe.exe")
    adapter_check = os.path.join(build, "tests", "wine", "win32_adapter_check.exe")

    return run_on_one_bus("lampctl.exe lamp suite", native, probe, lambda bus: Suite(bus, lampctl, adapter_check), tests)


if __name__ == "__main__":
    sys.exit(main())
