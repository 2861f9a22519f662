#!/usr/bin/env python3
"""tavirel-mqtt hands its commands to the running tray program.

The real tray program (tavirel) owns a lamp emulated by umockdev and its name
on a private session bus (this script runs under dbus-run-session); its icon
docks in trayer under Xvfb. tavirel-mqtt runs on the same bus under an emulated
lamp of its own: a command it ran directly would land in that lamp's log, not
the tray's. Each log holds every report its lamp accepted as "id command low
high length"; the expected lines are written out.

A second tray, started afterwards, follows feeds that feed_server.py serves
(TAVIREL_FEED_HTTP): the signals topic says what they know, as the tray's tip
and GET /state do.

Every wait has a deadline; every process started here is ended by its pid.

Usage: dbus-run-session --config-file=... -- feed_server.py -- tray_test.py --build BUILD_DIR
"""

import argparse
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import broker_test as bt  # noqa: E402
from broker_test import USER, end_process, expect, read  # noqa: E402
from checks import eventually  # noqa: E402

BUS_NAME = "example.varnor.Tavirel1"
OBJECT = "/example/varnor/Tavirel1"


def indicator(path=OBJECT):
    r = subprocess.run(["busctl", "--user", "get-property", BUS_NAME, path, BUS_NAME, "Indicator"],
                       capture_output=True, text=True, timeout=10)
    return r.stdout.strip() if r.returncode == 0 else None


def report_lines(path):
    return [" ".join(line.split()[:4]) for line in read(path).splitlines()]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    options = parser.parse_args()
    build = os.path.abspath(options.build)
    if "DBUS_SESSION_BUS_ADDRESS" not in os.environ or "TAVIREL_FEED_HTTP" not in os.environ:
        print("run me under dbus-run-session with a private configuration, and feed_server.py")
        return 2
    for tool in ("mosquitto", "mosquitto_pub", "mosquitto_sub", "mosquitto_passwd", "openssl", "Xvfb", "trayer",
                 "busctl"):
        if not shutil.which(tool) and not os.path.exists(f"/usr/sbin/{tool}"):
            print(f"skipped: {tool} is not installed")
            return 77
    os.environ["PATH"] += ":/usr/sbin"
    work = tempfile.mkdtemp(prefix="mqtt-tray-test.", dir="/tmp")
    procs = []  # ended last first
    env = dict(os.environ, TMPDIR="/tmp", XDG_RUNTIME_DIR=os.path.join(work, "run"),
               XDG_STATE_HOME=os.path.join(work, "state"))
    env.pop("QT_QPA_PLATFORM", None)
    os.mkdir(env["XDG_RUNTIME_DIR"], 0o700)
    suite = scenario = None
    try:
        # A display with an XEmbed tray, for the tray program's icon.
        display_path = os.path.join(work, "display")
        with open(display_path, "w") as display_file, open(os.path.join(work, "xvfb.log"), "w") as xlog:
            procs.append(subprocess.Popen(["Xvfb", "-displayfd", str(display_file.fileno()), "-screen", "0",
                                           "640x480x24", "-nolisten", "tcp"], pass_fds=[display_file.fileno()],
                                          stdout=xlog, stderr=xlog))
        if not eventually(lambda: read(display_path).strip(), 10):
            expect("Xvfb starts", False)
            return 1
        env["DISPLAY"] = ":" + read(display_path).strip()
        procs.append(subprocess.Popen(["trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel",
                                       "--width", "120", "--height", "24", "--SetDockType", "false"],
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env))

        # The tray program on its emulated lamp.
        tray_reports = os.path.join(work, "tray.reports")
        open(tray_reports, "w").close()
        # In a session of its own: the tray is stopped (SIGSTOP) below, and a
        # process group that becomes orphaned while one of its members is
        # stopped gets SIGHUP from the kernel (job control) -- which any exit
        # among the suites run beside this one may bring about.
        with open(os.path.join(work, "tray.stderr"), "w") as tray_err:
            emulator = subprocess.Popen([f"{build}/tests/umockdev/with_emulated_lamp", "--report-log", tray_reports,
                                         "--", f"{build}/qt/tavirel"], stdout=subprocess.DEVNULL, stderr=tray_err,
                                        env=env, start_new_session=True)
        procs.append(emulator)
        if not expect("the tray program shows Off on the session bus", eventually(lambda: indicator() == 's "off"', 20),
                     read(os.path.join(work, "tray.stderr"))):
            return 1

        suite = bt.Suite(build, work)
        s = scenario = bt.Scenario(suite, suite.broker, "desk1", bus=os.environ["DBUS_SESSION_BUS_ADDRESS"])
        # A light entity switches its own LED only: no auto-off prefix.
        got = s.send("tavirel/desk1/red/set", '{"state":"ON"}')
        expect("red/set ON with the tray running: the tray's lamp got red on, once",
              report_lines(tray_reports) == ["102 20 2 0", "102 12 2 0"], f"{read(tray_reports)!r}")
        expect("  ... and tavirel-mqtt's own lamp got nothing", got == [], f"{got} {s.node.stderr()}")
        expect("  ... the tray's picture is red", eventually(lambda: indicator() == 's "red"', 5), indicator())
        expect("  ... red/state and lamp are published",
              any(line.endswith(' tavirel/desk1/red/state {"state":"ON","effect":"off"}') for line in s.sub.lines())
              and s.sub.lines()[-1].endswith(" tavirel/desk1/lamp present"), "\n".join(s.sub.lines()))

        got = s.send("tavirel/desk1/command", "all off")
        expect("command all off through the tray: its lamp got the two all-off reports, picture off",
              report_lines(tray_reports)[2:] == ["101 20 7 0", "102 12 0 7"] and got == []
              and eventually(lambda: indicator() == 's "off"', 5), f"{read(tray_reports)!r} {got} {indicator()}")
        got = s.send("tavirel/desk1/command", "red on")
        expect("command red on through the tray: auto-off, stop flashing, red on, once; picture red",
              report_lines(tray_reports)[4:] == ["101 20 7 0", "102 12 0 7", "102 20 2 0", "102 12 2 0"]
              and got == [] and eventually(lambda: indicator() == 's "red"', 5),
              f"{read(tray_reports)!r} {got} {indicator()}")

        # A timed state over MQTT goes to the tray, which keeps the time; the
        # signals topic follows the tray's Signals property.
        def signals():
            text = suite.broker.retained("tavirel/desk1/signals").get("tavirel/desk1/signals")
            return json.loads(text) if text else None
        none = {"showing": None, "signals": [], "notes": []}
        expect("the signals topic says the tray holds no signal", signals() == none, str(signals()))
        before = len(report_lines(tray_reports))
        got = s.send("tavirel/desk1/timed/set", '{"command": "green blink", "for": "2s"}')
        expect("timed/set green blink for 2s through the tray: its lamp got green blinking, with auto-off",
              report_lines(tray_reports)[before:] == ["101 20 7 0", "102 12 0 7", "102 12 1 0", "102 20 0 1"]
              and got == [], f"{read(tray_reports)!r} {got}")
        # As published, not as retained now: the 2 s may be over already.
        def published_timed():
            for line in s.sub.lines():
                if line.startswith("0 tavirel/desk1/signals "):
                    if json.loads(line.split(" ", 2)[2]).get("showing") == {"signal": "timed",
                                                                            "command": "green blink"}:
                        return True
            return False
        expect("  ... the signals topic names the tray's timed state", eventually(published_timed, 5),
              "\n".join(s.sub.lines()))
        expect("  ... after 2 s the tray puts back red on",
              eventually(lambda: report_lines(tray_reports)[before + 4:]
                         == ["101 20 7 0", "102 12 0 7", "102 20 2 0", "102 12 2 0"], 10), f"{read(tray_reports)!r}")
        expect("  ... and the signals topic follows it, with no MQTT command",
              eventually(lambda: signals() == none, 5), str(signals()))
        s.send("tavirel/desk1/timed/set", '{"command": "yellow on", "for": "25m"}')
        before = len(report_lines(tray_reports))
        got = s.send("tavirel/desk1/timed/set", '{"end": true}')
        expect("{\"end\": true} through the tray: it puts back red on at once",
              report_lines(tray_reports)[before:] == ["101 20 7 0", "102 12 0 7", "102 20 2 0", "102 12 2 0"]
              and got == [], f"{read(tray_reports)!r} {got}")

        # A tray that takes the call but never answers (stopped): reported as
        # failed, and not run again directly (it might have run).
        tray_pid = int(read(f"/proc/{emulator.pid}/task/{emulator.pid}/children").split()[0])
        own_before, tray_before = len(s.node.report_lines()), len(report_lines(tray_reports))
        os.kill(tray_pid, signal.SIGSTOP)
        try:
            suite.broker.publish("tavirel/desk1/command", "green on")
            logged = s.node.wait_log("green-on from tavirel/desk1/command: the tray program gave no answer", 30)
        finally:
            os.kill(tray_pid, signal.SIGCONT)
        expect("a tray that never answers: one log line, and the command is not run directly",
              logged and len(s.node.report_lines()) == own_before, s.node.stderr())
        # The tray carries it out once it runs again; wait for that before ending it.
        eventually(lambda: len(report_lines(tray_reports)) >= tray_before + 4, 10)

        # The tray ends: the next command goes to the lamp directly.
        os.kill(tray_pid, signal.SIGTERM)
        emulator.wait(timeout=10)
        got = s.send("tavirel/desk1/command", "yellow blink")
        expect("with the tray gone, yellow blink runs on tavirel-mqtt's own lamp",
              got == bt.ALL_OFF + bt.light(4, "blink"), f"{got} {s.node.stderr()}")

        # A tray that follows feeds: "ci" fails its build, "lost" is never
        # there (404) and soon past its stale-after.
        config = os.path.join(work, "config")
        os.makedirs(os.path.join(config, "tavirel"))
        feeds = os.environ["TAVIREL_FEED_HTTP"]
        with open(os.path.join(config, "tavirel", "signals.toml"), "w") as f:
            f.write(f'[[feed]]\nname = "ci"\nurl = "{feeds}/failing.xml"\ninterval = "60s"\n\n'
                    f'[[feed]]\nname = "lost"\nurl = "{feeds}/files/lost.xml"\ninterval = "5s"\n'
                    'stale-after = "5s"\n')
        feed_env = dict(env, XDG_CONFIG_HOME=config, XDG_STATE_HOME=os.path.join(work, "state"))
        with open(os.path.join(work, "feed-tray.stderr"), "w") as tray_err:
            feed_tray = subprocess.Popen([f"{build}/tests/umockdev/with_emulated_lamp", "--", f"{build}/qt/tavirel"],
                                         stdout=subprocess.DEVNULL, stderr=tray_err, env=feed_env,
                                         start_new_session=True)
        procs.append(feed_tray)

        def feed_signals():
            payload = signals() or {}
            return ([(x.get("name"), x.get("reason")) for x in payload.get("signals", [])], payload.get("notes"))

        expect("a tray following feeds: the signals topic names the failing project, as its tip does",
               eventually(lambda: feed_signals()[0] == [("feed:ci", "build failed: api")], 30), str(signals()))
        expect("  ... and, past its stale-after, the note of the feed it cannot read",
               eventually(lambda: len(feed_signals()[1] or []) == 1
                          and feed_signals()[1][0].startswith("feed 'lost' unreachable since ")
                          and feed_signals()[1][0].endswith(": HTTP 404"), 20), str(signals()))
        scenario = None
        expect("  ... and stops cleanly", s.stop() == 0)
        # One tray a session: this one ends before the next starts.
        tray_pid = int(read(f"/proc/{feed_tray.pid}/task/{feed_tray.pid}/children").split()[0])
        os.kill(tray_pid, signal.SIGTERM)
        feed_tray.wait(timeout=10)

        # A tray holding two lamps (tavirel --all), and a node for the second
        # (--lamp serial:TB2; its own two emulated lamps have the same
        # serials): its commands go to that lamp's object in the tray, and
        # what the tray does to that lamp reaches its topics.
        tray_logs = os.path.join(work, "tray-lamps")
        os.mkdir(tray_logs)
        with open(os.path.join(work, "tray2.stderr"), "w") as tray_err:
            emulator = subprocess.Popen([f"{build}/tests/umockdev/with_emulated_lamp", "--lamps", "2",
                                         "--transfer-log", tray_logs, "--", f"{build}/qt/tavirel", "--all"],
                                        stdout=subprocess.DEVNULL, stderr=tray_err, env=env, start_new_session=True)
        procs.append(emulator)
        second = f"{OBJECT}/lamps/TB2"
        if not expect("a tray holding two lamps serves the second one's object",
                      eventually(lambda: indicator(second) == 's "off"', 20), read(os.path.join(work, "tray2.stderr"))):
            return 1
        s = scenario = bt.Scenario(suite, suite.broker, "desk2", extra=["--lamp", "serial:TB2"], lamps=2,
                                   bus=os.environ["DBUS_SESSION_BUS_ADDRESS"])

        def taken(node):  # the reports a lamp of the tray took, "id command low high"
            return [" ".join(line.split()[2:6]) for line in read(os.path.join(tray_logs, f"{node}.log")).splitlines()
                    if line.startswith("set ") and line.endswith(" ok")]
        got = s.send("tavirel/desk2/command", "red on")
        expect("--lamp serial:TB2, command red on: to that lamp's object in the tray, which shows red",
              got == [] and eventually(lambda: indicator(second) == 's "red"', 5) and indicator() == 's "off"',
              f"{got} {indicator(second)} {indicator()} {s.node.stderr()}")
        expect("  ... on that lamp alone", taken("hidraw1") == ["101 20 7 0", "102 12 0 7", "102 20 2 0", "102 12 2 0"]
              and taken("hidraw0") == [], f"{taken('hidraw0')} {taken('hidraw1')}")
        subprocess.run(["busctl", "--user", "call", BUS_NAME, second, BUS_NAME, "SetSignal", "ssis", "busy",
                        "green on", "50", ""], capture_output=True, timeout=10)

        def signals2():
            text = suite.broker.retained("tavirel/desk2/signals").get("tavirel/desk2/signals")
            return json.loads(text) if text else None
        expect("  ... a signal set on that lamp in the tray reaches the node's signals topic, no command needed",
              eventually(lambda: (signals2() or {}).get("showing") == {"signal": "busy", "command": "green on"}, 5),
              str(signals2()))
        scenario = None
        expect("  ... and the node stops cleanly", s.stop() == 0)
    finally:
        if scenario:
            scenario.stop()
        if suite:
            suite.close()
        for proc in reversed(procs):
            end_process(proc)
        if bt.results.failed == 0:
            shutil.rmtree(work, ignore_errors=True)
        else:
            print(f"logs kept in {work}")
    return bt.results.finish()


if __name__ == "__main__":
    sys.exit(main())
