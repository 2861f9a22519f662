#!/usr/bin/env python3
"""On air under Wine: the real tavirel.exe started with /on-air against an
emulated lamp, while consent_probe.exe writes the capability-access records
as Windows writes them when a program starts and stops using the camera or
the microphone (HKCU\\...\\CapabilityAccessManager\\ConsentStore).

These tests run at the end of run_wine_suite.py's run with a lamp, in its
Wine session (no second prefix, bus or screen). Alone, for work on them:

    tests/wine/on_air_tests.py [--build build/win64] [--native build/dev]

Every expected list of lamp transfers is exact, so a command run too often,
or at a change that should not act, fails the test; nothing waits a fixed
time.
"""
import argparse
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from checks import Failure, Results, TestList, check, end_by_closing_stdin, eventually, wait_for  # noqa: E402

# A program outside the store, as Windows names it (its path, '#' for '\'),
# and a store app.
OUTSIDE_STORE = r"NonPackaged\C:#Program Files#Meeting Room#meeting.exe"
STORE_APP = "Microsoft.WindowsSoundRecorder_8wekyb3d8bbwe"

TIP = "Varnor Lamp Ctrl"
# Wine's ANSI code page here is 1252, which has the em dash.
ON_AIR_TIP = "Varnor Lamp Ctrl \u2014 on air"
# How long the pointer rests on the icon while its tip is looked for (the
# shell shows a tip only after its hover delay, half a second by default).
TIP_REST = 3.0


class ConsentRecords:
    """consent_probe.exe, kept running: one line in, "ok" out once written."""

    def __init__(self, run, suite):
        exe = os.path.join(run.build, "tests", "wine", "consent_probe.exe")
        self.process = subprocess.Popen([suite.WINE, exe], env=run.env, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)

    def send(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()
        reply = self.process.stdout.readline().strip()
        check(reply == "ok", f"consent_probe {line!r}: {reply or 'no answer'}")

    def use(self, capability, app):
        self.send(f"use {capability} {app}")

    def stop(self, capability, app):
        self.send(f"stop {capability} {app}")

    def close(self):
        end_by_closing_stdin(self.process)


def on_air_tests(run, suite):
    """run: a started LampWineRun whose program has ended or may be ended;
    suite: the run_wine_suite module (its checks, waits, menu and reports)."""
    screen, bus, lamp = run.screen, run.bus, run.lamp
    exe_path = os.path.join(run.build, "shell", "tavirel.exe")
    exe = os.path.basename(exe_path)
    wire, INFO_READ = suite.wire, suite.INFO_READ
    tests = TestList()
    watch = suite.LampWatch(run)
    mark, since_mark = watch.mark, watch.since_mark
    hovers = {"count": 0}
    records = {}

    def expect_transfers(what, want):
        try:
            got = wait_for(f"{len(want)} transfers after {what}",
                           lambda: since_mark() if len(since_mark()) >= len(want) else None)
        except Failure as failure:
            raise Failure(f"{failure}; the lamp got {since_mark()}, want {want}") from None
        check(got == want, f"{what}: lamp got {got}, want {want}")

    def command(operation, auto_off=True):
        """The transfers of one command: the info read, then the writes."""
        reports = {
            "red-on": ["102 20 4 0 16", "102 12 4 0 16"],
            "green-on": ["102 20 1 0 16", "102 12 1 0 16"],
            "yellow-blink": ["102 12 2 0 16", "102 20 0 2 16"],
            "red-off": ["102 20 4 0 16", "102 12 0 4 16"],
            "all-off": [],
        }[operation]
        prefix = suite.PREFIX if auto_off or operation == "all-off" else []
        return [INFO_READ] + [wire(p) for p in prefix + reports]

    def consent():
        if "writer" not in records:
            records["writer"] = ConsentRecords(run, suite)
            run.helpers.append(records["writer"])
        return records["writer"]

    def start(*options):
        if run.program and run.program.poll() is None:
            suite.choose(screen, exe, "terminate")
            wait_for("the program to end", lambda: run.program.poll() is not None)
            wait_for("the icon to go", lambda: screen.tray() is None)
        mark()
        run.program = run.wine.start(exe_path, *options)

    def shown_tip():
        """The tip the shell shows while the pointer rests on the icon."""
        tray = screen.tray()
        if not tray:
            return None
        x, y = tray["x"] + tray["h"] // 2, tray["y"] + tray["h"] // 2
        # A small move each time, so the shell sees the pointer hover; then
        # the pointer rests there while the tip is looked for, since a tip
        # shows only after the pointer has rested for the hover delay.
        hovers["count"] += 1
        screen.run("xdotool", "mousemove", str(x), str(y + hovers["count"] % 2))

        def tip_on_show():
            code, out = run.probe("tooltip")
            tips = [line[4:] for line in out.splitlines() if line.startswith("tip=")]
            return tips[0] if code == 0 and tips else None
        return eventually(tip_on_show, TIP_REST)

    def expect_tip(want):
        # The pointer leaves first: a tip still on show from before would
        # not be redrawn.
        screen.run("xdotool", "mousemove", "0", "0")
        wait_for("the tip to go", lambda: run.probe("tooltip")[0] != 0)
        wait_for(f"the tip {want!r} (shows {shown_tip()!r})", lambda: shown_tip() == want)
        screen.run("xdotool", "mousemove", "0", "0")

    @tests.add
    def on_air_starts_quietly_with_no_consent_store():
        consent().send("forget")
        start("/on-air")
        expect_transfers("the start", [INFO_READ])
        suite.expect_picture(screen, "off")
        expect_tip(TIP)

    @tests.add
    def on_air_a_program_outside_the_store_using_the_camera_turns_red():
        # The records' keys did not exist when the program started.
        mark()
        consent().use("webcam", OUTSIDE_STORE)
        expect_transfers("the camera in use", command("red-on"))
        suite.expect_picture(screen, "red")
        expect_tip(ON_AIR_TIP)

    @tests.add
    def on_air_the_camera_idle_again_puts_unknown_lights_out():
        mark()
        consent().stop("webcam", OUTSIDE_STORE)
        expect_transfers("the camera idle", command("all-off"))
        suite.expect_picture(screen, "off")
        expect_tip(TIP)

    @tests.add
    def on_air_a_use_message_posted_by_another_program_changes_nothing():
        # The watch's message (WM_APP + 1) as it once carried "camera, in
        # use": the program must look at the records, which say idle.
        mark()
        code, _ = run.probe("post", "0x8001", "0", "1")
        check(code == 0, "the message could not be posted")
        # Posted after it, so handled after it: its transfers come alone.
        run.probe("command", "32779")  # ID_GREEN_ON
        expect_transfers("a posted use message, then green-on", command("green-on"))
        suite.expect_picture(screen, "green")
        expect_tip(TIP)

    @tests.add
    def on_air_menu_works_on_air_and_what_was_lit_before_comes_back():
        mark()
        suite.choose(screen, exe, "green-on")
        expect_transfers("green-on", command("green-on"))
        mark()
        consent().use("microphone", STORE_APP)
        expect_transfers("the microphone in use", command("red-on"))
        suite.expect_picture(screen, "red")
        mark()
        suite.choose(screen, exe, "yellow-blink")
        expect_transfers("yellow-blink on air", command("yellow-blink"))
        suite.expect_picture(screen, "yellow")
        # Two devices in use are one "on air": the first going idle changes
        # nothing, the last puts back green (lit before going on air).
        mark()
        consent().use("webcam", OUTSIDE_STORE)
        consent().stop("microphone", STORE_APP)
        consent().stop("webcam", OUTSIDE_STORE)
        want = command("all-off") + command("green-on", auto_off=False)
        expect_transfers("both idle", want)
        suite.expect_picture(screen, "green")
        check(since_mark() == want, f"after both idle the lamp got {since_mark()}")

    @tests.add
    def on_air_a_deleted_key_made_again_is_watched_again():
        # Green is lit from before; each use is red on, each end puts green
        # back. A key deleted under the watch - one device's, then the whole
        # store - and made again by the next record is watched again at once.
        put_back = command("all-off") + command("green-on", auto_off=False)
        for deleted, capability, app in (("delete microphone", "microphone", STORE_APP),
                                         ("delete webcam", "webcam", OUTSIDE_STORE),
                                         ("forget", "webcam", OUTSIDE_STORE),
                                         (None, "microphone", STORE_APP)):
            if deleted:
                consent().send(deleted)
            mark()
            consent().use(capability, app)
            expect_transfers(f"the {capability} in use after {deleted or 'forget'}", command("red-on"))
            mark()
            consent().stop(capability, app)
            expect_transfers(f"the {capability} idle after {deleted or 'forget'}", put_back)

    @tests.add
    def on_air_a_key_deleted_while_it_is_read_reads_as_idle():
        # The watch may read a device's records just as their key goes: the
        # reading must end, and find nothing in use. The program's own reader
        # meets the key deleted under its open handle, a record in use below
        # it; the watch sees the same deletion and puts green back.
        mark()
        consent().use("webcam", OUTSIDE_STORE)
        expect_transfers("the camera in use", command("red-on"))
        mark()
        reader = os.path.join(run.build, "tests", "wine", "consent_probe.exe")
        try:
            result = run.wine.run(reader, "read-deleted", "webcam", timeout=30)
        except subprocess.TimeoutExpired:
            raise Failure("a key deleted under the reader was still being read after 30 s") from None
        check(result.returncode == 0 and result.stdout == "ok idle\n",
              f"reading a key deleted under it: exit {result.returncode}, {result.stdout!r}, want 'ok idle'")
        expect_transfers("the camera's key deleted", command("all-off") + command("green-on", auto_off=False))

    @tests.add
    def on_air_options_choose_the_commands_and_the_device():
        start("/on-air:yellow-blink", "/Off-Air:green on", "-watch=microphone")
        expect_transfers("the start", [INFO_READ])
        mark()
        # The camera is not watched: had its use counted, the microphone
        # going idle would not take the lamp off air.
        consent().use("webcam", OUTSIDE_STORE)
        consent().use("microphone", STORE_APP)
        expect_transfers("the microphone in use", command("yellow-blink"))
        suite.expect_picture(screen, "yellow")
        mark()
        consent().stop("microphone", STORE_APP)
        expect_transfers("the microphone idle", command("green-on"))
        suite.expect_picture(screen, "green")
        consent().stop("webcam", OUTSIDE_STORE)

    @tests.add
    def on_air_bad_words_are_refused_in_a_box_and_nothing_starts():
        start('/on-air:blu on')
        caption = "Tavirel"
        out = suite.shown_box(run, caption)
        check("text=/on-air: " in out and "'blu'" in out and "Usage: tavirel.exe /on-air" in out,
              f"the box reads:\n{out}")
        suite.press_ok(run, caption, out)
        wait_for("the program to end", lambda: run.program.poll() is not None)
        check(run.program.returncode == 2, f"exit status {run.program.returncode}, want 2")
        check(screen.tray() is None, "a tray icon appeared")
        check(since_mark() == [], f"the lamp got {since_mark()}")

    return tests


def main():
    import run_wine_suite as suite

    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(suite.ROOT, "build", "win64"))
    parser.add_argument("--native", default=os.path.join(suite.ROOT, "build", "dev"))
    args = parser.parse_args()
    results = Results()
    started = time.monotonic()
    run = suite.LampWineRun(os.path.abspath(args.build), os.path.abspath(args.native))
    suite.run_group("tavirel.exe on air", run, lambda run: on_air_tests(run, suite), results)
    print(f"On-air tests took {time.monotonic() - started:.0f} s")
    return results.finish()


if __name__ == "__main__":
    sys.exit(main())
