#!/usr/bin/env python3
"""The Windows installer (win64), run for real under Wine: a silent install into
a fresh prefix, the installed program started by hand and "at log-in", then a
silent uninstall that must leave nothing of Tavirel behind.

    tests/wine/installer_test.py [--build build/win64]

Runs `cpack -G NSIS` in the build first, so the installer tested is the one the
build's install rules make now. Uses the Wine suite's screen, prefix and tray
helpers (run_wine_suite.py). Ends with "N passed, N failed".
"""
import argparse
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from checks import Failure, Results, TestList, check, wait_for  # noqa: E402
from run_wine_suite import ROOT, WINE, WineRun, choose, expect_picture, run_group  # noqa: E402
from wine_prefix import DLL_OVERRIDES, Template  # noqa: E402

INSTALL_DIR = r"C:\Program Files\Tavirel"
PROGRAM = INSTALL_DIR + r"\tavirel.exe"
UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tavirel"
RUN_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Run"
# Installed for all users, as a per-machine program's shortcut should be.
SHORTCUT = r"C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Tavirel.lnk"
INSTALLED_FILES = ["Uninstall.exe", "lampctl.exe", "tavirel.exe"]
UNINSTALL_WAIT = 60.0  # seconds; the uninstaller runs on as a copy of itself


def project_version():
    with open(os.path.join(ROOT, "CMakeLists.txt")) as f:
        return re.search(r"project\(\w+ VERSION ([0-9.]+)", f.read()).group(1)


def build_installer(build):
    subprocess.run(["cpack", "-G", "NSIS"], cwd=build, capture_output=True, check=True, timeout=300)
    name = f"tavirel-{project_version()}-win64-setup.exe"
    path = os.path.join(build, name)
    check(os.path.isfile(path), f"cpack made no {name}")
    return path


def installer_tests(run, installer):
    version = project_version()
    tests = TestList()
    before = {}

    def unix(windows_path):
        drive, rest = windows_path.split(":", 1)
        check(drive == "C", f"not on drive C: {windows_path}")
        return os.path.join(run.prefix, "drive_c", *rest.strip("\\").split("\\"))

    def wine(*args, timeout=120):
        return subprocess.run([WINE, *args], env=run.env, capture_output=True, text=True,
                              timeout=timeout)

    def registry_values(key):
        """{name: (type, data)} of a key, or None when it does not exist."""
        result = wine("reg", "query", key)
        if result.returncode != 0:
            return None
        values = {}
        for line in result.stdout.splitlines():
            m = re.match(r"\s+(\S+)\s+(REG_\w+)\s+(.*?)\r?$", line)
            if m:
                values[m.group(1)] = (m.group(2), m.group(3))
        return values

    def files_in_prefix():
        found = set()
        for top, _, names in os.walk(os.path.join(run.prefix, "drive_c")):
            found.update(os.path.join(top, name) for name in names)
        return found

    def exported_registry():
        out = os.path.join(run.prefix, "registry.reg")
        # Wine maps the Unix root to drive Z:.
        result = wine("regedit", "/E", "Z:" + out.replace("/", "\\"))
        check(result.returncode == 0, "regedit could not export the registry")
        with open(out, encoding="utf-16") as f:
            text = f.read()
        os.remove(out)
        return text

    def end_program_from_its_menu():
        choose(run.screen, "tavirel.exe", "terminate")
        wait_for("the icon to go", lambda: run.screen.tray() is None)

    @tests.add
    def silent_install_succeeds():
        before["files"] = files_in_prefix()
        result = wine(installer, "/S", "/AUTOSTART")
        check(result.returncode == 0, f"installer exit status {result.returncode}")

    @tests.add
    def both_programs_and_the_uninstaller_are_in_program_files():
        folder = unix(INSTALL_DIR)
        present = sorted(os.listdir(folder)) if os.path.isdir(folder) else []
        check(present == INSTALLED_FILES, f"{INSTALL_DIR} holds {present}, want {INSTALLED_FILES}")

    @tests.add
    def installed_lampctl_reports_the_project_version():
        result = wine(INSTALL_DIR + r"\lampctl.exe", "--version")
        check(result.stdout.strip() == f"lampctl {version}",
              f"lampctl --version printed {result.stdout.strip()!r}")

    @tests.add
    def start_menu_shortcut_points_at_the_program():
        path = unix(SHORTCUT)
        check(os.path.isfile(path), f"no shortcut {SHORTCUT}")
        with open(path, "rb") as f:
            link = f.read()
        # A shell link keeps its target as a local path, ANSI and/or UTF-16.
        check(PROGRAM.encode() in link or PROGRAM.encode("utf-16-le") in link,
              f"the shortcut does not name {PROGRAM}")

    @tests.add
    def uninstaller_is_registered_with_the_system():
        values = registry_values(UNINSTALL_KEY)
        check(values is not None, f"no key {UNINSTALL_KEY}")
        want = {
            "DisplayName": ("REG_SZ", "Tavirel"),
            "DisplayVersion": ("REG_SZ", version),
            "InstallLocation": ("REG_SZ", INSTALL_DIR),
            "UninstallString": ("REG_SZ", f'"{INSTALL_DIR}\\Uninstall.exe"'),
            "QuietUninstallString": ("REG_SZ", f'"{INSTALL_DIR}\\Uninstall.exe" /S'),
            "DisplayIcon": ("REG_SZ", PROGRAM + ",0"),
            "NoModify": ("REG_DWORD", "0x1"),
            "NoRepair": ("REG_DWORD", "0x1"),
        }
        for name, value in want.items():
            check(values.get(name) == value, f"{name} is {values.get(name)}, want {value}")

    @tests.add
    def start_at_login_is_a_run_entry_for_the_user():
        values = registry_values(RUN_KEY) or {}
        check(values.get("Tavirel") == ("REG_SZ", f'"{PROGRAM}"'),
              f"Run value Tavirel is {values.get('Tavirel')}")

    @tests.add
    def installed_program_starts_and_shows_its_icon():
        run.launch(PROGRAM)
        expect_picture(run.screen, "no-lamp")  # Wine has no lamp
        end_program_from_its_menu()
        wait_for("the program to end", lambda: run.program.poll() is not None)

    def log_in_and_see_the_program_start():
        # What Wine runs when a session starts: it carries out the Run entries.
        login = subprocess.Popen([WINE, "wineboot"], env=run.env, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        try:
            expect_picture(run.screen, "no-lamp")
            end_program_from_its_menu()
        finally:
            login.wait(timeout=60)

    @tests.add
    def log_in_starts_the_program():
        log_in_and_see_the_program_start()

    @tests.add
    def installing_again_with_on_air_puts_the_option_on_the_entry_and_log_in_takes_it():
        result = wine(installer, "/S", "/AUTOSTART", "/ONAIR")
        check(result.returncode == 0, f"installer exit status {result.returncode}")
        values = registry_values(RUN_KEY) or {}
        check(values.get("Tavirel") == ("REG_SZ", f'"{PROGRAM}" /on-air'),
              f"Run value Tavirel is {values.get('Tavirel')}")
        # The program takes the option (a refused one would end it at once,
        # with no icon).
        log_in_and_see_the_program_start()

    @tests.add
    def installing_again_without_autostart_keeps_the_program_and_drops_the_entry():
        result = wine(installer, "/S")
        check(result.returncode == 0, f"installer exit status {result.returncode}")
        present = sorted(os.listdir(unix(INSTALL_DIR)))
        check(present == INSTALLED_FILES, f"{INSTALL_DIR} holds {present}")
        check("Tavirel" not in (registry_values(RUN_KEY) or {}), "the Run entry is still there")
        check(registry_values(UNINSTALL_KEY), "the uninstall entry went")

    @tests.add
    def silent_uninstall_removes_files_shortcut_and_entries():
        quiet = registry_values(UNINSTALL_KEY)["QuietUninstallString"][1]
        m = re.fullmatch(r'"([^"]+)" (/S)', quiet)
        check(m, f"QuietUninstallString {quiet!r}")
        result = wine(m.group(1), m.group(2))
        check(result.returncode == 0, f"uninstaller exit status {result.returncode}")
        wait_for("the uninstall entry to go", lambda: registry_values(UNINSTALL_KEY) is None,
                 timeout=UNINSTALL_WAIT)
        check(not os.path.exists(unix(INSTALL_DIR)), f"{INSTALL_DIR} is still there")
        check(not os.path.exists(unix(SHORTCUT)), "the Start-menu shortcut is still there")
        check("Tavirel" not in (registry_values(RUN_KEY) or {}), "the Run entry is still there")

    @tests.add
    def nothing_is_left_behind_after_a_restart():
        # The uninstaller's copy of itself in %TEMP% is deleted at the next
        # restart, as on Windows; wineboot -r is that restart.
        check(wine("wineboot", "-r").returncode == 0, "wineboot -r failed")
        added = sorted(files_in_prefix() - before["files"])
        named = sorted(path for path in added if "tavirel" in path.lower())
        check(not added, "files added since before the install: " + ", ".join(added))
        check(not named, "left behind: " + ", ".join(named))
        lines = [line for line in exported_registry().splitlines() if "tavirel" in line.lower()]
        check(not lines, "registry still names Tavirel:\n" + "\n".join(lines))

    return tests


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "win64"))
    args = parser.parse_args()
    build = os.path.abspath(args.build)

    results = Results()
    started = time.monotonic()
    try:
        installer = build_installer(build)
    except (Failure, subprocess.SubprocessError) as failure:
        results.fail("building the installer", failure)
        return results.finish()
    # No winemenubuilder: it would copy the Start-menu shortcut into this
    # machine's own menus, outside the throw-away prefix.
    try:
        template = Template()
    except (OSError, subprocess.SubprocessError) as failure:
        results.fail("the Wine prefix", f"could not be made: {failure}")
        return results.finish()
    with template:
        run = WineRun(template, build, None, {"WINEDLLOVERRIDES": "winemenubuilder.exe=d;" + DLL_OVERRIDES})
        run_group("installer", run, lambda run: installer_tests(run, installer), results)
    print(f"Installer test took {time.monotonic() - started:.0f} s")
    return results.finish()


if __name__ == "__main__":
    sys.exit(main())
