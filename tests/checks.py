"""What the Python test suites share, each name with one meaning (the shell
suites' tests/checks.sh says the same in its words):

  check(condition, message)       raises Failure(message) unless condition holds
  wait_for(what, probe, timeout)  polls probe() until it returns something
                                  truthy and returns that; past the deadline it
                                  raises Failure naming what it waited for
  eventually(probe, timeout)      polls the same way, and returns probe()'s last
                                  value instead of raising, for a named
                                  expectation to judge
  TestList                        a group's test functions in the order
                                  written; @tests.add adds one
  Results                         the suite's tally: run() a test function,
                                  expect() a value already known; finish()
                                  prints "N passed, N failed" and gives the
                                  exit status

Every wait is bounded by its timeout and polls at a fixed step.
"""
import subprocess
import sys
import time

WAIT = 20.0  # seconds
STEP = 0.05


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_for(what, probe, timeout=WAIT):
    value = eventually(probe, timeout)
    if not value:
        raise Failure(f"timed out waiting for {what}")
    return value


def end_by_closing_stdin(process, timeout=10):
    """Ends a helper that takes commands on its stdin: the input closes, the
    helper leaves by itself; past the deadline it is killed."""
    if process.poll() is None:
        process.stdin.close()
        try:
            process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait(timeout=timeout)


def eventually(probe, timeout=WAIT):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = probe()
        if value:
            return value
        time.sleep(STEP)
    return probe()


class TestList(list):
    def add(self, test):
        self.append(test)
        return test


class Results:
    """One line per test or expectation, "ok   NAME" or "FAIL NAME", and the
    closing count the scripts/test.sh summary reads."""

    def __init__(self):
        self.passed = 0
        self.failed = 0

    def expect(self, name, ok, detail=""):
        """Counts one named expectation; returns ok, so a caller can stop."""
        if ok:
            self.passed += 1
            print(f"ok   {name}", flush=True)
        else:
            self.failed += 1
            print(f"FAIL {name}" + (f"\n     {detail}" if detail else ""), flush=True)
        return ok

    def run(self, name, test, failures=(Failure,)):
        """Runs test(); a Failure (or one of failures) fails it, with its
        message. The time it took follows the name."""
        start = time.monotonic()
        try:
            test()
        except failures as failure:
            self.failed += 1
            print(f"FAIL {name}: {failure}", flush=True)
            return False
        self.passed += 1
        print(f"ok   {name} ({time.monotonic() - start:.1f} s)", flush=True)
        return True

    def fail(self, name, why):
        """A failure outside any one test (a suite that could not start)."""
        self.failed += 1
        print(f"FAIL {name}: {why}", flush=True)

    def finish(self):
        print(f"{self.passed} passed, {self.failed} failed")
        sys.stdout.flush()
        return 0 if self.passed and not self.failed else 1
