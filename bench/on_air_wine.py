#!/usr/bin/env python3
"""On air under Wine, timed: from the capability-access record written (as
Windows writes it when a program starts using the camera) to the lamp's
first report, for the real tavirel.exe /on-air with an emulated lamp.

    bench/on_air_wine.py [--build build/win64] [--native build/dev] [--rounds 20]

The record is written by consent_probe.exe, which stays running, so a write
costs no program start (the clock starts before the line is sent, so the
pipe is counted against the program). The lamp's log is watched every 0.5 ms.
Prints the median and worst of the rounds, to the first report (the info
read that opens every command) and to the last of the on-air command's
writes, then the wake-ups of the tavirel.exe process while nothing happens,
with /on-air and without (its threads' context switches over 10 s, from
/proc): the watch sleeps in the kernel until the registry changes.
"""
import argparse
import os
import statistics
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "wine"))
sys.path.insert(0, os.path.join(ROOT, "tests"))
from checks import Failure, wait_for  # noqa: E402
import on_air_tests  # noqa: E402
import run_wine_suite as suite  # noqa: E402

APP = on_air_tests.OUTSIDE_STORE
IDLE_SECONDS = 10.0


def wait_for_transfers(bus, lamp, count, deadline=10.0):
    """Seconds until the lamp's log holds count lines, looking every 0.5 ms."""
    path = os.path.join(bus.logs, os.path.basename(lamp) + ".log")
    start = time.monotonic()
    while True:
        try:
            with open(path) as f:
                if len(f.read().splitlines()) >= count:
                    return time.monotonic()
        except FileNotFoundError:
            pass
        if time.monotonic() - start > deadline:
            raise Failure(f"the lamp did not get {count} transfers")
        time.sleep(0.0005)


def context_switches(pid):
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/status") as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        total += int(line.split()[1])
        except FileNotFoundError:
            pass  # a thread that ended meanwhile
    return total


def wakeups_per_second(pid):
    with open(f"/proc/{pid}/comm") as f:
        name = f.read().strip()
    if "tavirel" not in name:
        raise Failure(f"process {pid} is {name!r}, not tavirel.exe")
    before = context_switches(pid)
    time.sleep(IDLE_SECONDS)
    return (context_switches(pid) - before) / IDLE_SECONDS


def restart(run, *options):
    run.program.kill()
    run.program.wait(timeout=10)
    wait_for("the icon to go", lambda: run.screen.tray() is None)
    count = len(run.bus.transfers(run.lamp))
    run.program = run.wine.start(os.path.join(run.build, "shell", "tavirel.exe"), *options)
    wait_for_transfers(run.bus, run.lamp, count + 1)  # the start's info read
    suite.expect_picture(run.screen, "off")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "win64"))
    parser.add_argument("--native", default=os.path.join(ROOT, "build", "dev"))
    parser.add_argument("--rounds", type=int, default=20)
    args = parser.parse_args()
    run = suite.LampWineRun(os.path.abspath(args.build), os.path.abspath(args.native))
    try:
        run.start()
        records = on_air_tests.ConsentRecords(run, suite)
        run.helpers.append(records)
        records.send("forget")
        suite.expect_picture(run.screen, "off")
        idle_plain = wakeups_per_second(run.program.pid)
        restart(run, "/on-air")
        idle_on_air = wakeups_per_second(run.program.pid)

        first, whole = [], []
        busy_before = context_switches(run.program.pid)
        for _ in range(args.rounds):
            count = len(run.bus.transfers(run.lamp))
            start = time.monotonic()
            records.use("webcam", APP)
            # The info read, then the prefix and the two writes of red on.
            first.append(wait_for_transfers(run.bus, run.lamp, count + 1) - start)
            whole.append(wait_for_transfers(run.bus, run.lamp, count + 5) - start)
            count += 5
            records.stop("webcam", APP)
            wait_for_transfers(run.bus, run.lamp, count + 3)  # put back: all off

        # The same counter while the program works: it does count.
        busy = context_switches(run.program.pid) - busy_before

        def ms(values):
            return f"median {statistics.median(values) * 1000:.1f} ms, worst {max(values) * 1000:.1f} ms"

        print(f"record written -> first report at the lamp ({args.rounds} rounds): {ms(first)}")
        print(f"record written -> red on complete ({args.rounds} rounds):       {ms(whole)}")
        print(f"tavirel.exe idle, wake-ups per second: {idle_plain:.1f} without /on-air, "
              f"{idle_on_air:.1f} with /on-air ({busy} while going on and off air {args.rounds} times)")
        return 0
    except Failure as failure:
        print(f"benchmark failed: {failure}")
        return 1
    finally:
        run.close()


if __name__ == "__main__":
    sys.exit(main())
