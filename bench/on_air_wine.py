#!/usr/bin/env python3
"""On air under Wine, timed: from the capability-access record written (as
Windows writes it when a program starts using the camera) to the lamp's
first report, for the real tavirel.exe /on-air with an emulated lamp.

    bench/on_air_wine.py [--build build/win64] [--native build/dev] [--rounds 20]

ROUNDS and IDLE_SECONDS in the environment change the defaults (as the shell
benchmarks take them); the Wine prefix is TAVIREL_WINE_TEMPLATE's when set
(tests/wine/wine_prefix.py), else one made for the run.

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
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "wine"))
sys.path.insert(0, os.path.join(ROOT, "tests"))
from checks import Failure, wait_for  # noqa: E402
import on_air_tests  # noqa: E402
import run_wine_suite as suite  # noqa: E402
import wine_prefix  # noqa: E402

APP = on_air_tests.OUTSIDE_STORE
IDLE_SECONDS = float(os.environ.get("IDLE_SECONDS", 10))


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


def bench_row(*fields):
    """States a figure the one way every benchmark does (bench/lib/report.sh)."""
    subprocess.run(["bash", "-c", 'source "$0" && bench_row "$@"', os.path.join(ROOT, "bench", "lib", "report.sh"),
                    *fields], check=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "win64"))
    parser.add_argument("--native", default=os.path.join(ROOT, "build", "dev"))
    parser.add_argument("--rounds", type=int, default=int(os.environ.get("ROUNDS", 20)))
    args = parser.parse_args()
    try:
        template = wine_prefix.Template()
    except (OSError, subprocess.SubprocessError) as failure:
        print(f"benchmark failed: the Wine prefix could not be made: {failure}")
        return 1
    with template:
        return measure(suite.LampWineRun(template, os.path.abspath(args.build), os.path.abspath(args.native)),
                       args.rounds)


def measure(run, rounds):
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
        for _ in range(rounds):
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

        def median_ms(values):
            return f"{statistics.median(values) * 1000:.1f}"

        def worst(values):
            return f"worst {max(values) * 1000:.1f} ms"

        bench_row(f"tavirel.exe /on-air under Wine: record written -> first report (median of {rounds}, "
                  f"{worst(first)})", median_ms(first), "ms", "-", "-", "<= 1000")
        bench_row(f"tavirel.exe /on-air under Wine: record written -> red on complete (median of {rounds}, "
                  f"{worst(whole)})", median_ms(whole), "ms", "-", "-", "-")
        bench_row(f"tavirel.exe /on-air under Wine: idle wake-ups per second ({busy} while going on and off "
                  f"air {rounds} times)", f"{idle_on_air:.1f}", "/s", "without /on-air", f"{idle_plain:.1f}", "-")
        return 0
    except Failure as failure:
        print(f"benchmark failed: {failure}")
        return 1
    finally:
        run.close()


if __name__ == "__main__":
    sys.exit(main())
