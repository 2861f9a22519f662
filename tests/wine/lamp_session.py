"""A Wine session on an emulated HID bus: the Windows programs reach emulated
lamps through Wine's own HID stack (SetupAPI, hid.dll, hidclass, winebus.sys
over hidraw), and every feature report a lamp receives is logged.

    with wine_prefix.Template() as template, LampBus(native_build) as bus, WineSession(bus, template, probe) as wine:
        lamp = bus.lamp(layout=4)               # "/dev/hidraw0"
        wine.wait_for_interfaces(1)
        wine.run(lampctl_exe, "red", "on")
        bus.transfers(lamp)                     # ["get 16: 104 ok", "set 16: 101 ... ok", ...]

The bus is tests/umockdev's LampTestbed, driven through its lamp_bus helper
(built by the dev preset); the Wine side is started inside the emulation, so
wineserver, winedevice.exe and every program inherit it. Every process is
ended by its pid or through its own wineserver, and every folder is removed.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from checks import Failure, Results, check, end_by_closing_stdin, wait_for  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wine_prefix  # noqa: E402
from wine_prefix import WINE, WINESERVER  # noqa: E402

class SessionError(Failure):
    pass


def windows_path(path):
    # Wine maps the Unix root to drive Z:.
    return "Z:" + path.replace("/", "\\")


class LampBus:
    """tests/umockdev/lamp_bus: devices plugged in and pulled out on demand."""

    def __init__(self, native_build):
        self.helper = os.path.join(native_build, "tests", "umockdev", "lamp_bus")
        self.logs = tempfile.mkdtemp(prefix="tavirel-bus-")
        self.process = subprocess.Popen([self.helper, self.logs], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True)
        self.env = {}
        for line in self.process.stdout:
            line = line.strip()
            if line == "ready":
                break
            if line.startswith("env "):
                name, _, value = line[4:].partition("=")
                self.env[name] = value
        if "UMOCKDEV_DIR" not in self.env:
            self.close()
            raise SessionError("lamp_bus did not start (is umockdev installed?)")

    def command(self, *words):
        self.process.stdin.write(" ".join(str(w) for w in words) + "\n")
        self.process.stdin.flush()
        reply = self.process.stdout.readline().strip()
        if not reply.startswith("ok "):
            raise SessionError(f"lamp_bus {' '.join(map(str, words))}: {reply or 'no answer'}")
        return reply[3:]

    def lamp(self, layout=0, product=0xB080, serial=None, port=None):
        """serial "" is a lamp without one; None, the testbed's own (TBn)."""
        words = ["lamp", layout, product]
        if serial is not None:
            words += [serial or "-"] + ([port] if port else [])
        return self.command(*words)

    def device(self, vendor, product, usage_page, usage):
        return self.command("device", vendor, product, usage_page, usage)

    def emulate(self, name):
        """Another maker's lamp (tests/umockdev/emulations.h): "blink1", "luxafor-flag"."""
        return self.command("emulate", name)

    def unplug(self, node):
        self.command("unplug", node)

    def replug(self, node):
        self.command("replug", node)

    def plug_back_anew(self, node):
        """An unplugged lamp back as after a knocked cable: the same lamp
        (serial, port, layout), dark, at the next node, which is returned."""
        return self.command("plug-back-anew", node)

    def info_reply(self, node, reply):
        self.command("info", node, *reply)

    def refuse_info(self, node, refuse=True):
        self.command("refuse-info", node, int(refuse))

    def fail_write(self, node, nth):
        """The nth write to the lamp from now on is refused; later ones pass."""
        self.command("fail-write", node, nth)

    def transfers(self, node):
        """Every report transfer the node saw, oldest first."""
        path = os.path.join(self.logs, os.path.basename(node) + ".log")
        if not os.path.exists(path):
            return []
        with open(path) as f:
            return f.read().splitlines()

    def close(self):
        end_by_closing_stdin(self.process)
        shutil.rmtree(self.logs, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()


class MarkedTransfers:
    """What a suite's nodes received since its last mark. The suite sets
    self.bus (a LampBus) and self.nodes (every node it watches)."""

    def mark(self):
        self.marks = {node: len(self.bus.transfers(node)) for node in self.nodes}

    def since_mark(self, node):
        return self.bus.transfers(node)[getattr(self, "marks", {}).get(node, 0):]

    def expect_transfers(self, want):
        """Exactly these transfers since the mark, per node (others: none)."""
        for node in self.nodes:
            got = self.since_mark(node)
            check(got == want.get(node, []), f"{node} got {got}, want {want.get(node, [])}")


class WineSession:
    """A copy of the template prefix (wine_prefix.Template), booted inside
    the bus's emulation."""

    def __init__(self, bus, template, probe_exe, env=None):
        self.bus, self.probe_exe = bus, probe_exe
        self.prefix = tempfile.mkdtemp(prefix="tavirel-wine-")
        template.copy_to(self.prefix, hidraw=True)
        self.env = dict(os.environ, WINEPREFIX=self.prefix, WINEDEBUG="-all",
                        WINEDLLOVERRIDES=wine_prefix.DLL_OVERRIDES, **bus.env, **(env or {}))
        self.server = None
        try:
            # A persistent wineserver, so Wine's services (winedevice.exe with
            # winebus among them) stay up between the programs of a test.
            self.server = subprocess.Popen([WINESERVER, "-p", "-f"], env=self.env,
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            # Not a pipe: the services it starts would hold it open.
            subprocess.run([WINE, "wineboot"], env=self.env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=120)
        except BaseException:
            self.close()
            raise

    def run(self, exe, *args, timeout=60):
        """Runs a Windows program to its end; stdout and stderr with CR LF as LF."""
        # Files, not pipes: a Wine service the program happens to start would
        # inherit a pipe and hold it open long after the program ended.
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            result = subprocess.run([WINE, exe, *map(str, args)], env=self.env, stdout=out, stderr=err,
                                    timeout=timeout)
            out.seek(0)
            err.seek(0)
            result.stdout = out.read().decode(errors="replace").replace("\r\n", "\n")
            result.stderr = err.read().decode(errors="replace").replace("\r\n", "\n")
        return result

    def start(self, exe, *args):
        return subprocess.Popen([WINE, exe, *map(str, args)], env=self.env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def probe(self, *args):
        result = self.run(self.probe_exe, *args)
        return result.returncode, result.stdout

    def interfaces(self):
        """Device paths of the present HID interfaces, as SetupAPI lists them."""
        code, out = self.probe("interfaces")
        return out.split() if code == 0 else []

    def lamp_interfaces(self, vendor_product):
        """The listed interfaces whose path carries "vid_XXXX&pid_XXXX"."""
        return [p for p in self.interfaces() if vendor_product in p.lower()]

    def wait_for_interfaces(self, count, vendor_product):
        """Waits until exactly count interfaces of that vendor and product are
        listed (Wine's bus learns of a plug or a pull a moment later)."""
        try:
            wait_for(f"{count} interfaces with {vendor_product}",
                     lambda: len(self.lamp_interfaces(vendor_product)) == count)
        except Failure as error:
            raise SessionError(f"{error}; SetupAPI lists {self.interfaces()}") from None
        return self.lamp_interfaces(vendor_product)

    def close(self):
        if self.server is not None:
            subprocess.run([WINESERVER, "-k"], env=self.env, capture_output=True, timeout=30)
            try:
                self.server.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.server.kill()
                self.server.wait(timeout=10)
        shutil.rmtree(self.prefix, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()


def suite_builds(description):
    """A Wine suite's command line: --build, the win64 build it runs, and
    --native, the dev build whose lamp_bus gives Wine its lamps; both
    returned as absolute paths."""
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("--build", default=os.path.join(root, "build", "win64"))
    parser.add_argument("--native", default=os.path.join(root, "build", "dev"))
    args = parser.parse_args()
    return os.path.abspath(args.build), os.path.abspath(args.native)


def run_on_one_bus(title, native_build, probe_exe, make_suite, tests):
    """One Wine session on one emulated bus for a whole suite: make_suite(bus)
    plugs its devices (before Wine boots, so winebus finds them by
    enumeration) and gives an object with attach(wine); each test of
    tests(suite) runs in turn. Prints the time taken; returns the exit status."""
    results = Results()
    started = time.monotonic()
    try:
        with wine_prefix.Template() as template, LampBus(native_build) as bus:
            suite = make_suite(bus)
            with WineSession(bus, template, probe_exe) as wine:
                suite.attach(wine)
                for test in tests(suite):
                    results.run(test.__name__, test)
    except (Failure, OSError) as failure:
        results.fail("the suite", f"could not run: {failure}")
    print(f"{title} took {time.monotonic() - started:.0f} s")
    return results.finish()
