#!/usr/bin/env python3
"""tavirel.exe /lamp:SELECTOR and a lamp plugged back in, run for real under
Wine on an emulated bus: the tray drives the lamp chosen (another maker's
too) by its id, and once it holds something a returning lamp must show again
(a lamp chosen, a command or a signal handed over) it hears of HID interfaces
coming and going (RegisterDeviceNotification, WM_DEVICECHANGE from Wine's
plug-and-play) and sends the lamp plugged back what it shows. A plain start
hears of nothing and sends nothing unasked.

    tests/wine/lamp_return_suite.py [--build build/win64] [--native build/dev]

One Wine session on one emulated bus: the lamp's other interface, a lamp of
layout word 4 (serial TB2), and a blink(1) plugged in once Wine runs. A lamp
is plugged back as after a knocked cable (lamp_bus plug-back-anew): dark, at
the next node, under a new path. Ends with "N passed, N failed".
"""
import json
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import lamp_session  # noqa: E402
import run_wine_suite as suite  # noqa: E402
from checks import TestList, check, wait_for  # noqa: E402

INFO_READ = suite.INFO_READ
BLINK1 = "vid_27b8&pid_01ed"
# Layout word 4: green 0x01, red 0x04, yellow 0x02; Auto Off first.
RED_ON = [suite.wire(p) for p in suite.PREFIX + ["102 20 4 0 16", "102 12 4 0 16"]]
RED_BLINK = [suite.wire(p) for p in suite.PREFIX + ["102 12 4 0 16", "102 20 0 4 16"]]


def shown_again(*light):
    """What a lamp plugged back gets to show one light again: the look that
    finds it, every light out, then that light without Auto Off, each
    command an exchange of its own (its info read first)."""
    return ([INFO_READ, INFO_READ] + [suite.wire(p) for p in suite.PREFIX] + [INFO_READ]
            + [suite.wire(p) for p in light])


# Longer than a watching tray takes to show a lamp again (within a second):
# how long a lamp plugged back must stay untouched by a tray that is not.
QUIET = 2.0


class ReturnRun(suite.LampWineRun):
    """The lamp run's session, the tray started by each test as it needs."""

    def start(self):
        self.open_session()
        self.blink1 = self.bus.emulate("blink1")
        self.wine.wait_for_interfaces(1, BLINK1)
        # The nodes each test reads: the lamp's moves as it is plugged back.
        self.lamp_node = self.lamp

    def launch_tray(self, *args):
        self.stop_tray()
        self.program = self.wine.start(self.exe_path, *args)

    def stop_tray(self):
        if self.program and self.program.poll() is None:
            self.program.kill()
            self.program.wait(timeout=10)

    def plug_back(self):
        """The lamp out and back in at its next node; Wine lists it again
        under a new path before this returns."""
        before = self.wine.lamp_interfaces(self.LAMP_IDS)
        self.bus.unplug(self.lamp)
        self.wine.wait_for_interfaces(1, self.LAMP_IDS)
        return before

    def plugged_back(self, before):
        """Plugs the lamp back; returns when its node appeared."""
        self.lamp = self.bus.plug_back_anew(self.lamp)
        appeared = time.monotonic()
        after = self.wine.wait_for_interfaces(2, self.LAMP_IDS)
        # Wine names an interface by its serial and its place among its
        # maker's: the same lamp back at the same place keeps its path.
        self.paths_kept = sorted(after) == sorted(before)
        return appeared


def tests(run):
    watch = suite.LampWatch(run)
    found = TestList()

    def got(node, since=0):
        return run.bus.transfers(node)[since:]

    def shows_again(what, want, plugged_at):
        wait_for(f"the lamp plugged back to get {what}", lambda: got(run.lamp) == want, timeout=10)
        return time.monotonic() - plugged_at

    def tray_up():
        wait_for("the tray to answer", lambda: watch.handover_probe("status").returncode == 0)

    def hand_over(what, args, want, status=0):
        """lampctl.exe args, handed to the tray: exit status, and what the lamp got."""
        watch.mark()
        result = watch.lampctl(*args)
        check(result.returncode == status, f"lampctl.exe {' '.join(args)}: exit {result.returncode}, "
                                           f"{result.stderr!r}")
        if want:
            watch.expect_transfers(what, want)
        else:
            check(watch.since_mark() == [], f"{what}: lamp got {watch.since_mark()}")

    def pulled_and_shows_again(what, want, while_out=lambda: None):
        before = run.plug_back()
        while_out()
        took = shows_again(what, want, run.plugged_back(before))
        print(f"    shown again {took:.2f} s after its node appeared (Wine kept its path: {run.paths_kept})")

    @found.add
    def a_plain_start_leaves_a_lamp_plugged_back_dark():
        run.launch_tray()
        watch.mark()
        watch.expect_transfers("the start", [INFO_READ])
        suite.choose(run.screen, run.exe, "red-on")
        watch.expect_transfers("Red On from the menu", [INFO_READ, INFO_READ] + RED_ON)
        before = run.plug_back()
        run.plugged_back(before)
        time.sleep(QUIET)
        check(got(run.lamp) == [], f"the lamp plugged back got {got(run.lamp)}")
        check(run.bus.transfers(run.other) == [], f"the other interface got {run.bus.transfers(run.other)}")

    @found.add
    def after_a_hand_over_the_plain_tray_shows_the_lamp_plugged_back_its_signal():
        # The tray of the test before, which has had no hand-over yet.
        tray_up()
        hand_over("the signal", ["red", "blink", "--for", "10m"], [INFO_READ] + RED_BLINK)
        pulled_and_shows_again("the signal's red blink", shown_again("102 12 4 0 16", "102 20 0 4 16"))
        watch.tray_says("picture=red auto-off=1")

    @found.add
    def a_lamp_chosen_by_serial_shows_a_signal_set_while_it_was_out():
        watch.mark()
        run.launch_tray("/lamp:serial:TB2")
        watch.expect_transfers("the start", [INFO_READ])
        tray_up()
        hand_over("the signal", ["red", "on", "--for", "10m"], [INFO_READ] + RED_ON)
        # While it is out the timed state changes, which the lamp cannot take.
        pulled_and_shows_again("the yellow set while it was out", shown_again("102 20 2 0 16", "102 12 2 0 16"),
                               lambda: hand_over("yellow while out", ["yellow", "on", "--for", "10m"], [], 1))
        watch.tray_says("picture=yellow auto-off=1")
        check(run.bus.transfers(run.other) == [], f"the other interface got {run.bus.transfers(run.other)}")

    @found.add
    def a_lamp_of_another_maker_chosen_by_slash_lamp_takes_the_commands():
        records = watch.lampctl("--json", "list")
        lamps = json.loads(records.stdout)["lamps"]
        blink1 = [lamp for lamp in lamps if lamp["maker"] == "ThingM"]
        check(len(blink1) == 1, f"lampctl.exe list: {lamps}")
        since = len(got(run.blink1))
        run.launch_tray(f"/lamp:{blink1[0]['index']}")
        tray_up()
        result = watch.lampctl("green", "on")
        check(result.returncode == 0, f"lampctl.exe green on: exit {result.returncode}, {result.stderr!r}")
        wait_for("the blink(1) to go green", lambda: "set 8: 1 110 0 255 0 0 0 0 ok" in got(run.blink1, since))
        watch.tray_says("picture=green auto-off=1")

    @found.add
    def a_selector_that_matches_no_lamp_is_refused_in_a_box_and_nothing_starts():
        for args, want, status in ((["/lamp:serial:ZZ99"], "no lamp matches 'serial:ZZ99'; attached: ", 1),
                                   (["/lamp:"], "option '/lamp' needs a lamp (N, serial:S, port:P, all, or a "
                                                "device path)", 2),
                                   (["/lamp:all"], "holds one lamp, and the selectors chose 2", 2)):
            watch.mark()
            run.launch_tray(*args)
            out = suite.shown_box(run, "Tavirel")
            check(f"text={want}" in out, f"{args}: the box reads:\n{out}")
            suite.press_ok(run, "Tavirel", out)
            wait_for("the program to end", lambda: run.program.poll() is not None)
            check(run.program.returncode == status, f"{args}: exit status {run.program.returncode}, want {status}")
            check(watch.since_mark() == [], f"{args}: the lamp got {watch.since_mark()}")

    return found


def main():
    build, native = lamp_session.suite_builds(__doc__.splitlines()[0])
    return suite.run_one_group("tavirel.exe and a lamp plugged back",
                               lambda template: ReturnRun(template, build, native), tests)

if __name__ == "__main__":
    sys.exit(main())
