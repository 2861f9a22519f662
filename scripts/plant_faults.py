#!/usr/bin/env python3
"""Plants single faults in core files, one at a time, and runs the fast unit tests.

Each fault is one small change of the kind a slip of the hand makes: an
inverted condition (== and !=, && and ||, a dropped !), a limit off by one
(< and <=, > and >=, a number in a comparison one more), a dropped statement
(an assignment or a call on a line of its own) and swapped operands (a - b).
For each file the candidates are found, and at most --per-file of them, spread
evenly over the file, are planted one after the other. A fault that does not
compile is not counted; one that makes a unit test fail (or hang past
--test-seconds) is caught; one that passes every unit test is missed.

Everything happens in a copy of the tree (the files git knows, as they are
now in the worktree) under a temporary folder with its own build; the
worktree itself is only read. The copy is removed at the end unless --keep.

    scripts/plant_faults.py                       # the default files
    scripts/plant_faults.py --per-file 8 signals/config/signals_config.cpp
    scripts/plant_faults.py --list                # the faults, planted nowhere
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent

# The newest core files: the signals, the session's rules and its carried
# state, the options, the webhook's routes and bodies, the feed's verdict.
DEFAULT_FILES = [
    "signals/config/signals_config.cpp",
    "lamp/session/session_carry.cpp",
    "options/command_line.cpp",
    "signals/webhook/routes.cpp",
    "lamp/session/signals.cpp",
    "signals/webhook/request_body.cpp",
    "signals/webhook/listen_address.cpp",
    "signals/cctray/feed_verdict.cpp",
    "lamp/duration.cpp",
    "text/outside_text.cpp",
]

# The fast unit tests: GoogleTest programs that need no broker, X or Wine.
UNIT_TESTS = [
    "tests/core/core_tests",
    "tests/handover/handover_protocol_test",
    "tests/shell/shell_tests",
    "tests/mqtt/mqtt_messages_tests",
    "tests/mqtt/mqtt_option_checks_tests",
    "tests/signals/cctray_tests",
    "tests/signals/signals_config_tests",
    "tests/webhook/webhook_tests",
]

# (kind, pattern, replacement); each match on a line is one candidate.
# Binary operators are written with a space on each side (clang-format), which
# keeps template brackets, ->, << and >> out of the comparisons.
OPERATORS = [
    ("inverted condition", re.compile(r" == "), " != "),
    ("inverted condition", re.compile(r" != "), " == "),
    ("inverted condition", re.compile(r" && "), " || "),
    ("inverted condition", re.compile(r" \|\| "), " && "),
    ("inverted condition", re.compile(r"(?<=[(\s])!(?=[\w(])"), ""),
    ("off by one", re.compile(r" < "), " <= "),
    ("off by one", re.compile(r" <= "), " < "),
    ("off by one", re.compile(r" > "), " >= "),
    ("off by one", re.compile(r" >= "), " > "),
    ("off by one", re.compile(r"(?<=[<>=] )(\d+)\b"), lambda m: str(int(m.group(1)) + 1)),
    ("swapped operands", re.compile(r"\b([A-Za-z_][\w.]*(?:\(\))?) - ([A-Za-z_][\w.]*(?:\(\))?)"), r"\2 - \1"),
]

# A statement on a line of its own that can go without breaking the build: an
# assignment to a field or variable, or a call whose result is dropped.
DROPPABLE = re.compile(r"^\s*(?:[\w.\->\[\]]+\s*(?:=|\+=|-=|\|=)\s*[^=].*|[\w.\->:]+\(.*\));\s*$")
NOT_DROPPABLE = re.compile(r"^\s*(?:return|auto|const|using|static|int|bool|std::|unsigned|char|case|default)\b")


def code_part(line):
    """The line without a trailing // comment and with string literals blanked."""
    line = re.sub(r'"(?:\\.|[^"\\])*"', lambda m: '"' + " " * (len(m.group(0)) - 2) + '"', line)
    cut = line.find("//")
    return line if cut < 0 else line[:cut]


def candidates(text):
    """Every single fault the operators find in a source text: (line index, kind, new line)."""
    found = []
    lines = text.split("\n")
    in_block_comment = False
    for index, line in enumerate(lines):
        stripped = line.strip()
        if in_block_comment:
            in_block_comment = "*/" not in stripped
            continue
        if stripped.startswith("/*"):
            in_block_comment = "*/" not in stripped
            continue
        if not stripped or stripped.startswith(("#", "//", "*")):
            continue
        code = code_part(line)
        for kind, pattern, replacement in OPERATORS:
            for match in pattern.finditer(code):
                new = match.expand(replacement) if isinstance(replacement, str) else replacement(match)
                mutated = line[: match.start()] + new + line[match.end() :]
                if mutated != line:
                    found.append((index, kind, mutated))
        if DROPPABLE.match(code) and not NOT_DROPPABLE.match(code) and code.count("(") == code.count(")"):
            found.append((index, "dropped statement", ""))
    return found


def spread(items, count):
    """At most count items, evenly spaced, the first and the last included."""
    if len(items) <= count:
        return items
    if count == 1:
        return items[:1]
    return [items[round(i * (len(items) - 1) / (count - 1))] for i in range(count)]


def run(command, cwd=None, timeout=None):
    return subprocess.run(command, cwd=cwd, timeout=timeout, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)


def copy_tree(destination):
    """The files git knows, as they are in the worktree now (uncommitted changes too)."""
    listed = run(["git", "ls-files", "-z", "--cached", "--others", "--exclude-standard"], cwd=ROOT).stdout
    for name in filter(None, listed.split("\0")):
        source = ROOT / name
        if not source.is_file():
            continue
        target = destination / name
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copy2(source, target)


def build(build_dir, targets, jobs):
    return run(["cmake", "--build", str(build_dir), "-j", str(jobs), "--target", *targets]).returncode == 0


def unit_tests_pass(build_dir, tests, seconds):
    for test in tests:
        try:
            result = run([str(build_dir / test), "--gtest_brief=1"], cwd=build_dir, timeout=seconds)
        except subprocess.TimeoutExpired:
            return False
        if result.returncode != 0:
            return False
    return True


def tests_of(build_dir, source, tests):
    """The unit-test programs that link the source file's object (ninja's own graph)."""
    mine = []
    for test in tests:
        # Every input, sources included, down the whole graph.
        inputs = run(["ninja", "-C", str(build_dir), "-t", "inputs", Path(test).name]).stdout
        if any(line.endswith("/" + source) for line in inputs.splitlines()):
            mine.append(test)
    return mine


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("files", nargs="*", default=DEFAULT_FILES)
    parser.add_argument("--per-file", type=int, default=17, help="faults planted per file at most (17)")
    parser.add_argument("--seconds", type=int, default=3600, help="stop planting after this long (3600)")
    parser.add_argument("--test-seconds", type=int, default=120, help="a test run longer than this counts as caught")
    parser.add_argument("--jobs", type=int, default=8)
    parser.add_argument("--list", action="store_true", help="print the faults that would be planted, and stop")
    parser.add_argument("--keep", action="store_true", help="keep the copy and its build")
    parser.add_argument("--verbose", action="store_true", help="print each fault and its outcome")
    options = parser.parse_args()

    plans = {}
    for name in options.files:
        text = (ROOT / name).read_text()
        plans[name] = (text, spread(candidates(text), options.per_file))
    if options.list:
        for name, (text, faults) in plans.items():
            lines = text.split("\n")
            for index, kind, new in faults:
                print(f"{name}:{index + 1}: {kind}: {lines[index].strip()!r} -> {new.strip()!r}")
        return 0

    work = Path(tempfile.mkdtemp(prefix="tavirel-faults."))
    started = time.monotonic()
    try:
        tree = work / "tree"
        build_dir = work / "build"
        copy_tree(tree)
        configured = run(["cmake", "-S", str(tree), "-B", str(build_dir), "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Debug",
                          "-DTAVIREL_BUILD_BENCHMARKS=OFF"])
        if configured.returncode != 0:
            print(configured.stdout, file=sys.stderr)
            return 1
        targets = [Path(test).name for test in UNIT_TESTS]
        if not build(build_dir, targets, options.jobs) or not unit_tests_pass(build_dir, UNIT_TESTS, options.test_seconds):
            print("the unit tests do not pass on the unchanged tree; nothing planted", file=sys.stderr)
            return 1

        print(f"{'file':45} {'caught':>6} {'missed':>6} {'planted':>7} {'no build':>8}")
        totals = [0, 0, 0]
        for name, (text, faults) in plans.items():
            path = tree / name
            tests = tests_of(build_dir, name, UNIT_TESTS)
            caught = missed = broken = 0
            lines = text.split("\n")
            for index, kind, new in faults:
                if time.monotonic() - started > options.seconds:
                    break
                mutated = lines[:index] + ([new] if new else []) + lines[index + 1 :]
                path.write_text("\n".join(mutated))
                if not tests or not build(build_dir, [Path(t).name for t in tests], options.jobs):
                    broken += 1
                    outcome = "no build"
                elif unit_tests_pass(build_dir, tests, options.test_seconds):
                    missed += 1
                    outcome = "MISSED"
                else:
                    caught += 1
                    outcome = "caught"
                if options.verbose:
                    print(f"  {outcome:8} {name}:{index + 1}: {kind}: {lines[index].strip()!r} -> {new.strip()!r}",
                          flush=True)
            path.write_text(text)
            print(f"{name:45} {caught:6} {missed:6} {caught + missed:7} {broken:8}", flush=True)
            totals = [totals[0] + caught, totals[1] + missed, totals[2] + broken]
        print(f"{'all':45} {totals[0]:6} {totals[1]:6} {totals[0] + totals[1]:7} {totals[2]:8}")
        if time.monotonic() - started > options.seconds:
            print(f"stopped after {options.seconds} s; later faults not planted", file=sys.stderr)
        return 0
    finally:
        if options.keep:
            print(f"kept {work}", file=sys.stderr)
        else:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
