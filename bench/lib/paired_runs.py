#!/usr/bin/env python3
"""Times two commands as whole processes, run in turn pair by pair.

Running all of one command and then all of the other lets load that comes and
goes on a shared machine fall on one side only; taking them in turn puts both
under the same load. The order within a pair alternates too (A B, B A, ...),
so neither always runs on caches the other just warmed.

Prints each command's median wall and processor (user + system) time and the
ratios on stderr, and one line on stdout for the calling script:
    A_WALL_MS B_WALL_MS A_CPU_MS B_CPU_MS
Every run must exit 0: a failing command would be timed doing something else.

Usage: paired_runs.py [--runs N] [--warmup N] [--timeout SECONDS] 'COMMAND A' 'COMMAND B'
"""

import argparse
import os
import shlex
import statistics
import sys
import time


def run_once(argv):
    """Wall and processor seconds of one run of argv, its output thrown away."""
    actions = [(os.POSIX_SPAWN_OPEN, fd, os.devnull, os.O_RDWR, 0) for fd in (0, 1, 2)]
    start = time.perf_counter()
    pid = os.posix_spawnp(argv[0], argv, os.environ, file_actions=actions)
    _, status, usage = os.wait4(pid, 0)
    wall = time.perf_counter() - start
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        sys.exit(f"paired_runs: '{shlex.join(argv)}' exited {code}")
    return wall, usage.ru_utime + usage.ru_stime


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=300, help="pairs counted (default 300)")
    parser.add_argument("--warmup", type=int, default=20, help="pairs run first, not counted (default 20)")
    parser.add_argument("--timeout", type=float, default=300, help="bound on the whole call, seconds (default 300)")
    parser.add_argument("a")
    parser.add_argument("b")
    args = parser.parse_args()
    commands = (shlex.split(args.a), shlex.split(args.b))

    deadline = time.monotonic() + args.timeout
    samples = ([], [])
    for i in range(args.warmup + args.runs):
        if time.monotonic() > deadline:
            sys.exit(f"paired_runs: {args.timeout:.0f} s bound reached after {i} pairs")
        order = (0, 1) if i % 2 == 0 else (1, 0)
        for which in order:
            figures = run_once(commands[which])
            if i >= args.warmup:
                samples[which].append(figures)

    wall = [statistics.median(s[0] for s in side) * 1e3 for side in samples]
    cpu = [statistics.median(s[1] for s in side) * 1e3 for side in samples]
    pair_ratio = statistics.median(a[0] / b[0] for a, b in zip(*samples))
    for name, w, c in zip((args.a, args.b), wall, cpu):
        print(f"{name}: median {w:.2f} ms wall, {c:.2f} ms processor", file=sys.stderr)
    print(f"{args.runs} pairs; ratio of the medians: wall {wall[0] / wall[1]:.3f}, processor {cpu[0] / cpu[1]:.3f}; "
          f"median of the pairs' wall ratios {pair_ratio:.3f}", file=sys.stderr)
    print(f"{wall[0]:.3f} {wall[1]:.3f} {cpu[0]:.3f} {cpu[1]:.3f}")


if __name__ == "__main__":
    main()
