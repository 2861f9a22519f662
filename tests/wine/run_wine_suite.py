#!/usr/bin/env python3
"""The Windows tray program, run for real under Wine and driven with real mouse
presses on its tray icon and menu.

    tests/wine/run_wine_suite.py [--build build/win64] [--screenshot docs/windows-tray-menu.png]

Three runs, each in its own fresh Wine prefix (a copy of one template,
wine_prefix.py) on its own Xvfb screen:
  * tavirel.exe, the program itself: Wine has no lamp.
  * tavirel_simulated.exe, the same shell linked with the simulated set-up
    (one lamp, its layout word 4 set through TAVIREL_SIM_LAYOUT), which
    appends every report the lamp accepts to the file named by
    TAVIREL_REPORT_LOG.
  * tavirel.exe with a lamp: the Wine session runs on an emulated HID bus
    (lamp_session.py) holding the lamp's other interface and a lamp of layout
    word 4, which the program reaches through Wine's own HID stack; every
    feature transfer the lamp sees is logged byte for byte. lampctl.exe and
    handover_probe.exe hand it commands there too (WM_COPYDATA). Then, in
    the same session, tavirel.exe /on-air follows the camera and the
    microphone (on_air_tests.py).
What X cannot tell (window visibility and ownership, message-box texts, the
menu resource, the shell's side of the tray) is asked of wine_probe.exe.
Every wait has a deadline; nothing sleeps a fixed time. Ends with
"N passed, N failed" and exits non-zero on any failure.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import lamp_session  # noqa: E402
import wine_prefix  # noqa: E402
from wine_prefix import WINE, WINESERVER  # noqa: E402
from checks import Failure, Results, TestList, check, eventually, wait_for  # noqa: E402
import on_air_tests  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCREEN_W, SCREEN_H = 1024, 768
ICON_DIR = os.path.join(ROOT, "res", "icons", "png")
# Every picture drawn (lamp_<name>-16.png), the blue one no command shows too.
PICTURES = sorted(f[len("lamp_"):-len("-16.png")] for f in os.listdir(ICON_DIR)
                  if f.startswith("lamp_") and f.endswith("-16.png"))


# --- the X side ------------------------------------------------------------


class Screen:
    """One Xvfb of fixed size, on a display number it picks itself."""

    def __init__(self):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{SCREEN_W}x{SCREEN_H}x24",
             "-nolisten", "tcp"],
            pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        if not number:
            self.close()
            raise Failure("Xvfb did not start")
        self.display = ":" + number
        self.icon_presses = 0  # by icon_point()

    def run(self, *args, **kwargs):
        env = dict(os.environ, DISPLAY=self.display)
        return subprocess.run(args, env=env, capture_output=True, text=True, **kwargs)

    def close(self):
        self.process.terminate()
        self.process.wait(timeout=10)

    def top_windows(self):
        """(id, name, class, x, y, w, h, viewable) of the root's children."""
        out = self.run("xwininfo", "-root", "-children").stdout
        windows = []
        for line in out.splitlines():
            m = re.match(r'\s+(0x[0-9a-f]+) (?:"(.*)"|\(has no name\)): \((?:"([^"]*)")?.*\)\s+'
                         r'(\d+)x(\d+)\+(-?\d+)\+(-?\d+)', line)
            if not m:
                continue
            wid, name, cls, w, h, x, y = m.groups()
            windows.append(dict(id=wid, name=name, cls=cls or "", x=int(x), y=int(y), w=int(w),
                                h=int(h)))
        for window in windows:
            state = self.run("xwininfo", "-id", window["id"]).stdout
            window["viewable"] = "IsViewable" in state
        return windows

    def viewable(self, predicate):
        return [w for w in self.top_windows() if w["viewable"] and predicate(w)]

    def tray(self):
        """The Wine System Tray window when it is shown (it hides when empty)."""
        found = self.viewable(lambda w: w["name"] == "Wine System Tray")
        return found[0] if found else None

    def click(self, x, y, button=1):
        self.run("xdotool", "mousemove", str(x), str(y), "click", str(button))

    def shot(self, path=None):
        """The whole screen as an Image."""
        raw = self.run_bytes("import", "-window", "root", "-depth", "8", "rgb:-")
        if path:
            self.run("import", "-window", "root", path)
        return Image(raw, SCREEN_W, SCREEN_H)

    def run_bytes(self, *args):
        env = dict(os.environ, DISPLAY=self.display)
        return subprocess.run(args, env=env, capture_output=True, check=True).stdout


class Image:
    def __init__(self, raw, width, height):
        self.raw, self.width, self.height = raw, width, height

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.raw[i:i + 3])

    def crop(self, x, y, w, h):
        rows = [self.raw[((y + r) * self.width + x) * 3:((y + r) * self.width + x + w) * 3]
                for r in range(h)]
        return Image(b"".join(rows), w, h)

    def save(self, path):
        subprocess.run(["convert", "-size", f"{self.width}x{self.height}", "-depth", "8",
                        "rgb:-", path], input=self.raw, check=True)


_references = {}


def reference_picture(name, background):
    """A 16-pixel icon as the tray shows it: flattened on the tray's colour."""
    if (name, background) in _references:
        return _references[name, background]
    colour = "#%02x%02x%02x" % background
    raw = subprocess.run(["convert", os.path.join(ICON_DIR, f"lamp_{name}-16.png"), "-background",
                          colour, "-flatten", "-depth", "8", "rgb:-"],
                         capture_output=True, check=True).stdout
    _references[name, background] = Image(raw, 16, 16)
    return _references[name, background]


def difference(a, b, ox, oy):
    total = 0
    for y in range(16):
        for x in range(16):
            p, q = a.pixel(ox + x, oy + y), b.pixel(x, y)
            total += abs(p[0] - q[0]) + abs(p[1] - q[1]) + abs(p[2] - q[2])
    return total / (16 * 16 * 3)


def tray_picture(screen):
    """Which icon picture the tray's first slot shows, or None (no icon)."""
    tray = screen.tray()
    if not tray:
        return None
    image = screen.shot().crop(tray["x"], tray["y"], min(tray["h"], tray["w"]), tray["h"])
    background = image.pixel(image.width - 1, image.height - 1)
    scores = sorted(
        (min(difference(image, reference_picture(name, background), ox, oy)
             for oy in range(image.height - 15) for ox in range(image.width - 15)), name)
        for name in PICTURES)
    # The shell may scale the icon its own way, so the match is not exact: it
    # must be close, and far closer than any other picture.
    (best, name), (second, _) = scores[0], scores[1]
    return name if best < 25 and second > 2 * best else None


# --- the tray menu ---------------------------------------------------------

# The popup's rows between separators, and where each command sits.
MENU_GROUPS = [["green-on", "green-blink", "green-off"], ["red-on", "red-blink", "red-off"],
               ["yellow-on", "yellow-blink", "yellow-off"], ["all-off", "auto-off"],
               ["about", "setup", "terminate", "cancel"]]


class Menu:
    """The open popup, its rows found from a screenshot: the separators are the
    only marks in the column right of the longest text."""

    def __init__(self, window, image):
        self.window = window
        x0, y0, w, h = window["x"], window["y"], window["w"], window["h"]
        column = x0 + w - 6
        colours = [image.pixel(column, y) for y in range(y0, y0 + h)]
        background = max(set(colours), key=colours.count)
        marks, run = [], None
        for i, colour in enumerate(colours):
            if colour != background:
                run = [run[0], i] if run and run[1] == i - 1 else [i, i]
                if not marks or marks[-1][0] != run[0]:
                    marks.append(run)
                else:
                    marks[-1] = run
        # The frame's edges are marks too; the separators lie inside.
        top = marks[0][1] + 1 if marks and marks[0][0] == 0 else 0
        bottom = marks[-1][0] if marks and marks[-1][1] == h - 1 else h
        separators = [m for m in marks if m[0] > top and m[1] < bottom - 1]
        check(len(separators) == len(MENU_GROUPS) - 1,
              f"menu shows {len(separators)} separators, want {len(MENU_GROUPS) - 1}")
        self.rows = {}
        edges = [top] + [v for s in separators for v in (s[0], s[1] + 1)] + [bottom]
        for group, (start, end) in zip(MENU_GROUPS, zip(edges[0::2], edges[1::2])):
            height = (end - start) / len(group)
            for k, name in enumerate(group):
                self.rows[name] = y0 + int(start + (k + 0.5) * height)
        self.image = image

    def point(self, name):
        return self.window["x"] + self.window["w"] // 2, self.rows[name]

    def checked(self, name):
        """A check mark left of the row's text: dark pixels in the margin."""
        x0, y = self.window["x"], self.rows[name]
        dark = sum(1 for x in range(x0 + 2, x0 + 14) for dy in range(-5, 6)
                   if sum(self.image.pixel(x, y + dy)) < 200)
        return dark >= 5


def press_without_release(screen, x, y, button):
    screen.run("xdotool", "mousemove", str(x), str(y), "mousedown", str(button))


def release(screen, button):
    screen.run("xdotool", "mouseup", str(button))


def menu_window(screen, exe):
    found = screen.viewable(lambda w: w["cls"] == exe and not w["name"] and w["h"] > 100)
    return found[0] if found else None


# Two presses on the icon within the double-click time (500 ms) and the
# double-click rectangle (4 pixels) make the second a double-click, which the
# tray passes on as WM_xBUTTONDBLCLK and the program rightly leaves alone. A
# test that chooses an item and then opens the menu again presses well
# within that time, so the presses take turns between two points
# ICON_STEP pixels either side of the icon's centre, never one double-click
# rectangle apart.
ICON_STEP = 3


def icon_point(screen, tray):
    screen.icon_presses += 1
    step = ICON_STEP if screen.icon_presses % 2 else -ICON_STEP
    return tray["x"] + tray["h"] // 2 + step, tray["y"] + tray["h"] // 2


# Clicks on the icon before the menu is given up for lost, each waited on
# for MENU_WAIT: a margin for a heavily loaded machine, not a wait a
# passing run spends.
MENU_CLICKS = 3
MENU_WAIT = 7.0  # seconds per click


def open_menu(screen, exe, button):
    for _ in range(MENU_CLICKS):
        tray = wait_for("the tray icon", screen.tray)
        screen.click(*icon_point(screen, tray), button)
        window = eventually(lambda: menu_window(screen, exe), MENU_WAIT)
        if window:
            return Menu(window, screen.shot())
    raise Failure(f"timed out waiting for the popup menu ({MENU_CLICKS} clicks)")


def choose(screen, exe, item, button=3):
    menu = open_menu(screen, exe, button)
    screen.click(*menu.point(item))
    wait_for("the menu to close", lambda: not menu_window(screen, exe))


# --- Wine ------------------------------------------------------------------


class WineRun:
    """A fresh prefix (a copy of the template) on a fresh screen, with one
    program started in it (or none, when exe is None: the caller launches it
    later)."""

    def __init__(self, template, build, exe, env=None):
        self.template, self.build, self.exe_path = template, build, exe
        self.exe = os.path.basename(exe) if exe else None
        self.extra_env = env or {}
        self.screen = self.prefix = self.program = self.session = None

    def start(self):
        self.screen = Screen()
        self.prefix = tempfile.mkdtemp(prefix="tavirel-wine-")
        self.template.copy_to(self.prefix)
        self.env = dict(os.environ, WINEPREFIX=self.prefix, WINEDEBUG="-all",
                        WINEDLLOVERRIDES=wine_prefix.DLL_OVERRIDES, DISPLAY=self.screen.display)
        self.env.update(self.extra_env)
        # Wine's services start on this screen, as at a log-in. Not a pipe: the
        # services it starts would hold it open.
        subprocess.run([WINE, "wineboot"], env=self.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=120)
        # Keeps Wine's shell, and with it the tray, up for the whole run.
        self.session = subprocess.Popen([WINE, self.probe_exe(), "hold"], env=self.env,
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, text=True)
        check(self.session.stdout.readline().strip() == "ready", "Wine's shell did not start")
        if self.exe_path:
            self.launch(self.exe_path)

    def launch(self, exe):
        """Starts exe (a Unix path, or a Windows one inside the prefix)."""
        self.program = subprocess.Popen([WINE, exe], env=self.env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)

    def probe_exe(self):
        return os.path.join(self.build, "tests", "wine", "wine_probe.exe")

    def probe(self, *args):
        result = subprocess.run([WINE, self.probe_exe(), *args], env=self.env,
                                capture_output=True, text=True, timeout=60)
        return result.returncode, result.stdout

    def close(self):
        for process in (self.program, self.session):
            if process and process.poll() is None:
                process.kill()
                process.wait(timeout=10)
        if self.prefix:
            # Ends what Wine itself started in this prefix (explorer, services).
            subprocess.run([WINESERVER, "-k"], env=self.env, capture_output=True, timeout=30)
            subprocess.run([WINESERVER, "-w"], env=self.env, capture_output=True, timeout=30)
            shutil.rmtree(self.prefix, ignore_errors=True)
        if self.screen:
            self.screen.close()


# --- the tests -------------------------------------------------------------

ABOUT_TEXT = ("Tavirel2 Program V1.5 \\r\\nVarnor Products Inc\\r\\n\\r\\n"
              "This program controls the LED lights on the\\r\\n"
              "Varnor Quillex Orra and Tesk products.\\r\\n\\r\\nhttp://www.varnor.example/\\r\\n")

BOXES = [
    # item, caption, text, shows the information icon
    ("about", "Tavirel2", ABOUT_TEXT, True),
    ("setup", "NOT AVAILABLE", "Setup function not available.", False),
]

# Reports a lamp of layout word 4 gets with Auto Off set, and the picture after.
SIMULATED_LAYOUT = 4
PREFIX = ["101 20 7 0 16", "102 12 0 7 16"]
LAMP_COMMANDS = [
    ("green-on", PREFIX + ["102 20 1 0 16", "102 12 1 0 16"], "green"),
    ("green-blink", PREFIX + ["102 12 1 0 16", "102 20 0 1 16"], "green"),
    ("green-off", ["102 20 1 0 16", "102 12 0 1 16"], "off"),
    ("red-on", PREFIX + ["102 20 4 0 16", "102 12 4 0 16"], "red"),
    ("red-blink", PREFIX + ["102 12 4 0 16", "102 20 0 4 16"], "red"),
    ("red-off", ["102 20 4 0 16", "102 12 0 4 16"], "off"),
    ("yellow-on", PREFIX + ["102 20 2 0 16", "102 12 2 0 16"], "yellow"),
    ("yellow-blink", PREFIX + ["102 12 2 0 16", "102 20 0 2 16"], "yellow"),
    ("yellow-off", ["102 20 2 0 16", "102 12 0 2 16"], "off"),
    ("all-off", PREFIX, "off"),
]


def expect_picture(screen, name):
    wait_for(f"the tray picture '{name}' (shows {tray_picture(screen)})",
             lambda: tray_picture(screen) == name)


def lamp_command_tests(drive):
    """One test per command of LAMP_COMMANDS, in menu order; drive(item,
    want, picture) chooses it and checks what its lamp got."""
    tests = TestList()
    for item, want, picture in LAMP_COMMANDS:
        def lamp_command(item=item, want=want, picture=picture):
            drive(item, want, picture)
        lamp_command.__name__ = f"{item.replace('-', '_')}_drives_the_lamp"
        tests.append(lamp_command)
    return tests


def shown_box(run, caption):
    """What wine_probe.exe reads of the box or dialog of that caption, once
    it shows."""
    wait_for(f"the '{caption}' box", lambda: run.probe("box", caption)[0] == 0)
    return run.probe("box", caption)[1]


def press_ok(run, caption, shown):
    """Clicks the OK button of a box shown_box() read, and waits for it to go."""
    ok = re.search(r"ok=(-?\d+),(-?\d+)", shown)
    check(ok, f"the '{caption}' box has no OK button")
    run.screen.click(int(ok.group(1)), int(ok.group(2)))
    wait_for(f"the '{caption}' box to close", lambda: run.probe("box", caption)[0] != 0)


def menu_boxes(run, look=None):
    """Setup and About (BOXES) chosen from the tray's menu in turn, each box
    handed to look(caption, text, icon, shown) and closed with its OK; then,
    when look returns a picture, that picture shown."""
    for item, caption, text, icon in BOXES:
        choose(run.screen, run.exe, item)
        shown = shown_box(run, caption)
        picture = look(caption, text, icon, shown) if look else None
        press_ok(run, caption, shown)
        if picture:
            expect_picture(run.screen, picture)


def real_program_tests(run, screenshot):
    screen, exe = run.screen, run.exe
    tests = TestList()

    @tests.add
    def starts_with_no_lamp_picture_and_no_window():
        expect_picture(screen, "no-lamp")
        shown = screen.viewable(lambda w: w["cls"] == exe)
        check(not shown, f"mapped windows of the program: {[w['name'] for w in shown]}")
        code, out = run.probe("main-window")
        check(code == 0 and "visible=0" in out, f"main window: {out.strip() or 'not found'}")

    @tests.add
    def left_and_right_press_open_the_menu_and_clicking_away_closes_it():
        for button in (1, 3):
            menu = open_menu(screen, exe, button)
            check(menu.checked("auto-off"), "Auto Off is not checked at start")
            check(not menu.checked("cancel"), "the check-mark test sees a mark on Cancel")
            if screenshot and button == 3:
                menu.image.crop(0, 0, 320, 340).save(screenshot)
            screen.click(SCREEN_W - 20, SCREEN_H - 20)
            wait_for("the menu to close on a click elsewhere", lambda: not menu_window(screen, exe))
        expect_picture(screen, "no-lamp")

    @tests.add
    def cancel_changes_nothing():
        choose(screen, exe, "cancel")
        expect_picture(screen, "no-lamp")
        check(run.program.poll() is None, "the program ended")

    @tests.add
    def about_and_setup_boxes():
        def look(caption, text, icon, out):
            check(f"text={text}\n" in out, f"'{caption}' box reads:\n{out}")
            check(f"icon={int(icon)}" in out, f"'{caption}' box icon: {out}")
            check("owner-is-main=1" in out, f"'{caption}' box is not owned by the main window")
            return "no-lamp"
        menu_boxes(run, look)

    @tests.add
    def main_menu_about_reaches_the_application_and_opens_dialog_100():
        # 57664 is not in the frame's map: it must fall through to the app.
        check(run.probe("command", "57664")[0] == 0, "no main window to send the command to")
        caption = "About Varnor lamp Control"
        out = shown_box(run, caption)
        for text in ("Tavirel2 Version 1.5", "Copyright (C) 2026 Varnor Products Inc",
                     "http://www.varnor.example/"):
            check(f"text={text}\n" in out, f"about dialog lacks '{text}':\n{out}")
        check("icon=1" in out, "about dialog shows no icon")
        press_ok(run, caption, out)

    @tests.add
    def taskbar_created_brings_the_icon_back():
        check(run.probe("forget-icon")[0] == 0, "the shell could not drop the icon")
        wait_for("the tray to empty", lambda: screen.tray() is None)
        check(run.probe("taskbar-created")[0] == 0, "broadcast failed")
        expect_picture(screen, "no-lamp")

    @tests.add
    def terminate_removes_the_icon_and_ends():
        choose(screen, exe, "terminate")
        wait_for("the program to end", lambda: run.program.poll() is not None)
        wait_for("the icon to go", lambda: screen.tray() is None)

    return tests


def simulated_lamp_tests(run, log):
    screen, exe = run.screen, run.exe
    tests = TestList()

    def reports():
        if not os.path.exists(log):
            return []
        with open(log) as f:
            return f.read().splitlines()

    def expect_reports(item, before, want):
        got = wait_for(f"{len(want)} reports after {item}",
                       lambda: reports()[before:] if len(reports()) >= before + len(want) else None)
        check(got == want, f"{item}: lamp got {got}, want {want}")

    @tests.add
    def start_probe_sends_nothing_and_shows_off():
        expect_picture(screen, "off")
        check(reports() == [], f"reports at start: {reports()}")

    def drive(item, want, picture):
        before = len(reports())
        choose(screen, exe, item)
        expect_reports(item, before, want)
        expect_picture(screen, picture)
        # The picture changes after the last send: nothing more may follow.
        check(reports()[before:] == want, f"{item}: lamp got {reports()[before:]}")
    tests += lamp_command_tests(drive)

    @tests.add
    def auto_off_check_mark_toggles_and_reaches_the_lamp():
        choose(screen, exe, "auto-off")
        menu = open_menu(screen, exe, 1)
        check(not menu.checked("auto-off"), "Auto Off still checked after choosing it")
        before = len(reports())
        screen.click(*menu.point("red-on"))
        wait_for("the menu to close", lambda: not menu_window(screen, exe))
        expect_reports("red-on with Auto Off cleared", before, ["102 20 4 0 16", "102 12 4 0 16"])
        expect_picture(screen, "red")
        choose(screen, exe, "auto-off")
        check(open_menu(screen, exe, 3).checked("auto-off"), "Auto Off not checked again")
        screen.click(SCREEN_W - 20, SCREEN_H - 20)
        wait_for("the menu to close", lambda: not menu_window(screen, exe))

    @tests.add
    def terminate_switches_red_off_and_ends():
        before = len(reports())
        choose(screen, exe, "terminate")
        expect_reports("terminate", before, ["102 20 4 0 16", "102 12 0 4 16"])
        wait_for("the program to end", lambda: run.program.poll() is not None)
        wait_for("the icon to go", lambda: screen.tray() is None)

    return tests


class LampWineRun(WineRun):
    """tavirel.exe in a Wine session on an emulated bus with one lamp."""

    LAMP_IDS = "vid_0fc5&pid_b080"

    def __init__(self, template, build, native):
        super().__init__(template, build, os.path.join(build, "shell", "tavirel.exe"))
        self.native = native
        self.bus = self.wine = None
        self.helpers = []  # what tests start in the session and need ended, each with close()

    def start(self):
        self.open_session()
        self.program = self.wine.start(self.exe_path)

    def open_session(self):
        """The screen, the bus with its lamp and Wine's shell, the program not yet started."""
        self.screen = Screen()
        # A session that cannot be set up raises SessionError, a Failure.
        self.bus = lamp_session.LampBus(self.native)
        self.other = self.bus.device(0x0FC5, 0xB080, 0xFF00, 1)
        self.lamp = self.bus.lamp(4, 0xB080)
        self.wine = lamp_session.WineSession(self.bus, self.template, self.probe_exe(),
                                             {"DISPLAY": self.screen.display})
        self.wine.wait_for_interfaces(2, self.LAMP_IDS)
        self.env = self.wine.env
        self.session = subprocess.Popen([WINE, self.probe_exe(), "hold"], env=self.env,
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, text=True)
        check(self.session.stdout.readline().strip() == "ready", "Wine's shell did not start")

    def close(self):
        for process in (self.program, self.session):
            if process and process.poll() is None:
                process.kill()
                process.wait(timeout=10)
        for part in (*self.helpers, self.wine, self.bus, self.screen):
            if part:
                part.close()


def wire(packet):
    """A 16-byte write as the lamp's log shows it, from "id command low high
    16": those four bytes, then twelve zeros."""
    report_id, command, low, high, length = packet.split()
    return f"set {length}: {report_id} {command} {low} {high}" + " 0" * 12 + " ok"


INFO_READ = "get 16: 104 ok"


class LampWatch:
    """What the emulated lamp (and the lamp's other interface) got since a
    mark, and the two programs that reach the running tray from outside:
    lampctl.exe and handover_probe.exe, whose WM_COPYDATA the tray answers by
    driving the lamp (its own info read, then the reports), so what the lamp
    gets shows who did it."""

    def __init__(self, run):
        self.run = run
        self.start = 0

    def mark(self):
        self.start = len(self.run.bus.transfers(self.run.lamp))

    def since_mark(self):
        return self.run.bus.transfers(self.run.lamp)[self.start:]

    def expect_transfers(self, what, want):
        got = wait_for(f"{len(want)} transfers after {what}",
                       lambda: self.since_mark() if len(self.since_mark()) >= len(want) else None)
        check(got == want, f"{what}: lamp got {got}, want {want}")

    def expect_nothing(self, what):
        other = self.run.bus.transfers(self.run.other)
        check(self.since_mark() == [], f"{what}: lamp got {self.since_mark()}")
        check(other == [], f"{what}: the other interface got {other}")

    def lampctl(self, *args):
        return self.run.wine.run(os.path.join(self.run.build, "cli", "lampctl.exe"), *args)

    def handover_probe(self, *args):
        return self.run.wine.run(os.path.join(self.run.build, "tests", "wine", "handover_probe.exe"), *args)

    def tray_says(self, status):
        result = self.handover_probe("status")
        check(result.returncode == 0 and result.stdout == status + "\n",
              f"the tray's status record: exit {result.returncode}, {result.stdout!r}, want {status!r}")


def lamp_tests(run):
    """One session with one lamp, in order: the menu's commands, the
    hand-over, then the lamp's and the program's lifetime."""
    watch = LampWatch(run)
    return menu_tests_with_a_lamp(run, watch) + handover_tests(run, watch) + lifetime_tests(run, watch)


def menu_tests_with_a_lamp(run, watch):
    screen, exe, bus, lamp = run.screen, run.exe, run.bus, run.lamp
    tests = TestList()

    @tests.add
    def start_probe_reads_the_info_report_and_writes_nothing():
        expect_picture(screen, "off")
        check(bus.transfers(lamp) == [INFO_READ], f"at start the lamp got {bus.transfers(lamp)}")
        check(bus.transfers(run.other) == [], f"the other interface got {bus.transfers(run.other)}")

    @tests.add
    def the_menu_opens_on_the_press_itself():
        watch.mark()
        tray = wait_for("the tray icon", screen.tray)
        press_without_release(screen, *icon_point(screen, tray), 3)
        try:
            wait_for("the popup menu while the button is held", lambda: menu_window(screen, exe))
        finally:
            release(screen, 3)

        def closed():
            # A press and release that chose nothing leaves the menu waiting
            # for a choice; Escape dismisses it.
            screen.run("xdotool", "key", "Escape")
            return not menu_window(screen, exe)
        wait_for("the menu to close on Escape", closed)
        watch.expect_nothing("a press")

    def drive(item, want, picture):
        watch.mark()
        choose(screen, exe, item)
        expected = [INFO_READ] + [wire(p) for p in want]
        watch.expect_transfers(item, expected)
        expect_picture(screen, picture)
        check(watch.since_mark() == expected, f"{item}: lamp got {watch.since_mark()}")
        check(bus.transfers(run.other) == [], f"{item}: the other interface was used")
    tests += lamp_command_tests(drive)

    @tests.add
    def cancel_setup_about_and_auto_off_write_nothing():
        watch.mark()
        choose(screen, exe, "cancel")
        menu_boxes(run)
        choose(screen, exe, "auto-off")
        choose(screen, exe, "auto-off")
        check(open_menu(screen, exe, 3).checked("auto-off"), "Auto Off is not back on")
        screen.click(SCREEN_W - 20, SCREEN_H - 20)
        wait_for("the menu to close", lambda: not menu_window(screen, exe))
        expect_picture(screen, "off")
        watch.expect_nothing("Cancel, Setup, About and Auto Off")

    return tests


def handover_tests(run, watch):
    screen, exe, bus = run.screen, run.exe, run.bus
    tests = TestList()

    @tests.add
    def lampctl_red_on_is_handed_to_the_tray_once():
        expect_picture(screen, "off")
        watch.mark()
        result = watch.lampctl("red", "on")
        check(result.returncode == 0 and result.stdout == "" and result.stderr == "",
              f"exit {result.returncode}, stdout {result.stdout!r}, stderr {result.stderr!r}")
        # SendMessageTimeout returns once the tray has run the command: the
        # transfers are all there when lampctl.exe ends.
        want = [INFO_READ] + [wire(p) for p in PREFIX + ["102 20 4 0 16", "102 12 4 0 16"]]
        check(watch.since_mark() == want, f"lamp got {watch.since_mark()}, want {want}")
        expect_picture(screen, "red")
        watch.tray_says("picture=red auto-off=1")
        # The tray answers records one at a time: an answer now means no
        # second run of the command is pending.
        check(watch.since_mark() == want, f"after the status record the lamp got {watch.since_mark()}")
        check(bus.transfers(run.other) == [], "the other interface was used")

    @tests.add
    def lampctl_no_auto_off_yellow_blink_skips_the_prefix_and_keeps_the_menus_setting():
        watch.mark()
        result = watch.lampctl("--no-auto-off", "yellow", "blink")
        check(result.returncode == 0 and result.stderr == "", f"exit {result.returncode}, {result.stderr!r}")
        want = [INFO_READ, wire("102 12 2 0 16"), wire("102 20 0 2 16")]
        check(watch.since_mark() == want, f"lamp got {watch.since_mark()}, want {want}")
        expect_picture(screen, "yellow")
        result = watch.lampctl("status")
        check(result.returncode == 0 and
              result.stdout.startswith("tray     running, shows yellow, auto off on\n"),
              f"status: exit {result.returncode}, {result.stdout!r}")
        # status reads the lamp's info itself, and writes nothing.
        check(watch.since_mark() == want + [INFO_READ], f"after status the lamp got {watch.since_mark()}")

    @tests.add
    def a_menu_press_shows_in_lampctl_status_and_old_status_records_keep_their_reply():
        watch.mark()
        choose(screen, exe, "yellow-blink")
        watch.expect_transfers("yellow-blink",
                               [INFO_READ] + [wire(p) for p in PREFIX + ["102 12 2 0 16", "102 20 0 2 16"]])
        expect_picture(screen, "yellow")
        result = watch.lampctl("--json", "status")
        tray = '"tray":{"auto_off":true,"lights":{"green":"off","red":"off","yellow":"blink"},' \
               '"picture":"yellow","running":true}'
        check(result.returncode == 0 and tray in result.stdout,
              f"--json status: exit {result.returncode}, {result.stdout!r}, want {tray}")
        result = watch.lampctl("status")
        check(result.stdout.startswith("tray     running, shows yellow, auto off on\n"
                                       "lights   green off, red off, yellow blink\n"), f"status: {result.stdout!r}")
        # A status record of version 1 (today's lampctl.exe) gets today's
        # answer: 0x100 + 2 * picture 3 (yellow) + Auto Off 1. Version 2 adds
        # 0x1000 * (green 1 + 4 * red 1 + 16 * yellow 3), the light codes.
        for version, reply in ((1, 0x107), (2, 0x107 + 0x1000 * (1 + 4 * 1 + 16 * 3))):
            result = watch.handover_probe("send", "status", 4, version, 0, 0)
            check(result.stdout == f"reply={reply}\n", f"status record version {version}: {result.stdout!r}")
        # lampctl status reads the lamp's info itself; nothing is written.
        check(watch.since_mark()[-1] == INFO_READ, f"after status the lamp got {watch.since_mark()}")

    # Records: kind size version operation auto-off [reserved]. Red On is 4;
    # a record is 8 bytes.
    MALFORMED = [
        ("one byte short", ["run", 7, 1, 4, 1]),
        ("one byte long", ["run", 9, 1, 4, 1]),
        ("empty", ["run", 0, 1, 4, 1]),
        ("version 2", ["run", 8, 2, 4, 1]),
        ("version 0", ["run", 8, 0, 4, 1]),
        ("operation 0", ["run", 8, 1, 0, 1]),
        ("operation 11", ["run", 8, 1, 11, 1]),
        ("auto-off flag 2", ["run", 8, 1, 4, 2]),
        ("reserved byte set", ["run", 8, 1, 4, 1, 1]),
        ("unknown kind", ["0x12345678", 8, 1, 4, 1]),
    ]

    @tests.add
    def malformed_records_are_refused_and_send_nothing():
        watch.mark()
        for what, record in MALFORMED:
            result = watch.handover_probe("send", *record)
            check(result.returncode == 0 and result.stdout == "reply=0\n",
                  f"{what}: exit {result.returncode}, {result.stdout!r}")
            watch.expect_nothing(what)
        watch.tray_says("picture=yellow auto-off=1")
        # The same probe's well-formed record is carried out, so the refusals
        # above are the tray's checks, not a broken probe.
        result = watch.handover_probe("send", "run", 8, 1, 4, 0)
        check(result.stdout == "reply=1\n", f"a well-formed record: {result.stdout!r}")
        want = [INFO_READ, wire("102 20 4 0 16"), wire("102 12 4 0 16")]
        check(watch.since_mark() == want, f"lamp got {watch.since_mark()}, want {want}")
        expect_picture(screen, "red")

    return tests


def lifetime_tests(run, watch):
    screen, exe, bus, lamp = run.screen, run.exe, run.bus, run.lamp
    tests = TestList()

    @tests.add
    def two_hundred_commands_leak_no_handle_gdi_object_or_window():
        def resources():
            code, out = run.probe("resources", exe)
            found = re.search(r"handles=(-?\d+) gdi=(-?\d+) windows=(-?\d+)", out)
            check(code == 0 and found, f"no resource counts: {out!r}")
            counts = tuple(int(n) for n in found.groups())
            # The program holds some of each; a count of 0 would mean the probe
            # cannot see them, and the comparison would prove nothing.
            check(all(n > 0 for n in counts), f"cannot count the program's handles and objects: {out!r}")
            return counts

        # A first round lets the program load what it keeps for good.
        check(run.probe("drive", "10")[0] == 0, "the first ten commands did not go through")
        before = resources()
        watch.mark()
        check(run.probe("drive", "200")[0] == 0, "200 commands did not go through")
        got = watch.since_mark()
        # Twenty rounds of the ten commands, each an info read and its writes:
        # 6 commands of 4 writes, 3 of 2 and All Off's 2 make 32 writes.
        check(len(got) == 20 * (10 + 32), f"{len(got)} transfers for 200 commands")
        check(all(line.endswith(" ok") and line.startswith(("get 16: 104 ", "set 16: 10")) for line in got),
              "a transfer of the 200 failed or was malformed")
        after = resources()
        print(f"     handles, GDI objects, windows: {before} before, {after} after", flush=True)
        check(all(a <= b for a, b in zip(after, before)),
              f"handles, GDI objects or windows grew from {before} to {after}")
        check(run.program.poll() is None, "the program ended")
        expect_picture(screen, "off")

    @tests.add
    def a_pulled_lamp_shows_no_lamp_and_gets_nothing():
        bus.unplug(lamp)
        run.wine.wait_for_interfaces(1, run.LAMP_IDS)
        watch.mark()
        choose(screen, exe, "red-on")
        expect_picture(screen, "no-lamp")
        watch.expect_nothing("red-on with the lamp pulled out")

    @tests.add
    def a_lamp_put_back_works_again():
        bus.replug(lamp)
        run.wine.wait_for_interfaces(2, run.LAMP_IDS)
        watch.mark()
        choose(screen, exe, "red-on")
        watch.expect_transfers("red-on after the lamp is back",
                               [INFO_READ] + [wire(p) for p in PREFIX + ["102 20 4 0 16", "102 12 4 0 16"]])
        # Wine's tray draws the new picture over the old without erasing, so
        # the check is that the no-lamp picture is gone.
        wait_for("the tray to leave the no-lamp picture",
                 lambda: screen.tray() and tray_picture(screen) != "no-lamp")

    @tests.add
    def terminate_switches_red_off_and_ends():
        watch.mark()
        choose(screen, exe, "terminate")
        watch.expect_transfers("terminate", [INFO_READ, wire("102 20 4 0 16"), wire("102 12 0 4 16")])
        wait_for("the program to end", lambda: run.program.poll() is not None)
        wait_for("the icon to go", lambda: screen.tray() is None)
        check(watch.since_mark() == [INFO_READ, wire("102 20 4 0 16"), wire("102 12 0 4 16")],
              f"after terminate: {watch.since_mark()}")

    @tests.add
    def with_the_tray_killed_lampctl_drives_the_lamp_itself():
        watch.mark()
        run.program = run.wine.start(run.exe_path)
        watch.expect_transfers("the tray's start", [INFO_READ])
        watch.tray_says("picture=off auto-off=1")
        run.program.kill()
        run.program.wait(timeout=10)
        wait_for("the killed tray to stop answering", lambda: watch.handover_probe("status").returncode != 0)
        result = watch.lampctl("status")
        check(result.returncode == 0 and result.stdout.startswith("tray     not running\n"),
              f"status: exit {result.returncode}, {result.stdout!r}")
        watch.mark()
        result = watch.lampctl("red", "on")
        check(result.returncode == 0 and result.stderr == "", f"exit {result.returncode}, {result.stderr!r}")
        want = [INFO_READ] + [wire(p) for p in PREFIX + ["102 20 4 0 16", "102 12 4 0 16"]]
        check(watch.since_mark() == want, f"lamp got {watch.since_mark()}, want {want}")

    return tests


def run_group(title, run, make_tests, results):
    try:
        run.start()
        for test in make_tests(run):
            results.run(f"{title}: {test.__name__}", test)
    except (Failure, subprocess.SubprocessError, OSError) as failure:
        results.fail(title, f"could not run: {failure}")
    finally:
        run.close()


def run_one_group(title, make_run, make_tests):
    """A suite of one group on the lamp run's kind of session: make_run(template)
    gives the run. Prints the time taken; returns the exit status."""
    results = Results()
    started = time.monotonic()
    try:
        with wine_prefix.Template() as template:
            run_group(title, make_run(template), make_tests, results)
    except (Failure, OSError, subprocess.SubprocessError) as failure:
        results.fail("the suite", f"could not run: {failure}")
    print(f"{title} took {time.monotonic() - started:.0f} s")
    return results.finish()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "win64"))
    parser.add_argument("--native", default=os.path.join(ROOT, "build", "dev"),
                        help="the native build holding tests/umockdev/lamp_bus")
    parser.add_argument("--screenshot", help="where to save the open tray menu (PNG)")
    parser.add_argument("--only-lamp", action="store_true", help="run only the run with a lamp")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    real = os.path.join(build, "shell", "tavirel.exe")
    simulated = os.path.join(build, "shell", "tavirel_simulated.exe")

    results = Results()
    started = time.monotonic()
    try:
        template = wine_prefix.Template()
    except (OSError, subprocess.SubprocessError) as failure:
        results.fail("the Wine prefix", f"could not be made: {failure}")
        return results.finish()
    with template:
        if not args.only_lamp:
            run_group("tavirel.exe", WineRun(template, build, real),
                      lambda run: real_program_tests(run, args.screenshot), results)
            with tempfile.TemporaryDirectory() as scratch:
                log = os.path.join(scratch, "reports.txt")
                run_group("tavirel_simulated.exe",
                          WineRun(template, build, simulated,
                                  {"TAVIREL_SIM_LAYOUT": str(SIMULATED_LAYOUT), "TAVIREL_REPORT_LOG": _wine_path(log)}),
                          lambda run: simulated_lamp_tests(run, log), results)
        # The on-air tests (on_air_tests.py) follow in the same session.
        run_group("tavirel.exe with a lamp", LampWineRun(template, build, os.path.abspath(args.native)),
                  lambda run: lamp_tests(run) + on_air_tests.on_air_tests(run, sys.modules[__name__]), results)
    print(f"Wine suite took {time.monotonic() - started:.0f} s")
    return results.finish()


def _wine_path(path):
    # Wine maps the Unix root to drive Z:.
    return "Z:" + path.replace("/", "\\")


if __name__ == "__main__":
    sys.exit(main())
