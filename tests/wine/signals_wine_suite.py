#!/usr/bin/env python3
"""The Windows tray's signals, run for real under Wine on an emulated lamp:
tavirel.exe with %APPDATA%\\tavirel\\signals.toml follows a cctray feed
served on the loopback (through WinHTTP and XmlLite), serves the webhook on
its Winsock listener to curl on the Linux side, and keeps lampctl.exe's timed
states with its window timer; lampctl.exe keeps the time itself when no tray
runs.

    tests/wine/signals_wine_suite.py [--build build/win64] [--native build/dev]

One Wine session on one emulated bus (the lamp's other interface and a lamp
of layout word 4, as run_wine_suite.py has them). Every report the lamp gets
is checked byte for byte. Ends with "N passed, N failed".
"""
import http.server
import json
import os
import re
import socket
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import lamp_session  # noqa: E402
import run_wine_suite as suite  # noqa: E402
from checks import TestList, check, wait_for  # noqa: E402

TOKEN = "test-token-0123456789abcdef"
INFO_READ = suite.INFO_READ
PREFIX = suite.PREFIX  # Auto Off first: stop flashing, all off

# Layout word 4: green 0x01, red 0x04, yellow 0x02.
GREEN_ON = [suite.wire(p) for p in PREFIX + ["102 20 1 0 16", "102 12 1 0 16"]]
YELLOW_BLINK = [suite.wire(p) for p in PREFIX + ["102 12 2 0 16", "102 20 0 2 16"]]
RED_ON = [suite.wire(p) for p in PREFIX + ["102 20 4 0 16", "102 12 4 0 16"]]
RED_BLINK = [suite.wire(p) for p in PREFIX + ["102 12 4 0 16", "102 20 0 4 16"]]
ALL_OFF = [suite.wire(p) for p in PREFIX]


def cctray(status, activity="Sleeping"):
    return (f'<?xml version="1.0" encoding="utf-8"?>\n<Projects>\n'
            f'  <Project name="api" activity="{activity}" lastBuildStatus="{status}" webUrl="http://x/"/>\n'
            f'  <Project name="other" activity="Sleeping" lastBuildStatus="Failure"/>\n</Projects>\n')


class Feed:
    """A cctray feed on the loopback: its body and ETag set by the test,
    every request's headers kept."""

    def __init__(self):
        self.body, self.etag, self.requests = cctray("Success"), '"1"', []
        self.lock = threading.Lock()
        feed = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                with feed.lock:
                    feed.requests.append((self.path, dict(self.headers)))
                    body, etag = feed.body.encode(), feed.etag
                if self.headers.get("If-None-Match") == etag:
                    self.send_response(304)
                    self.send_header("ETag", etag)
                    self.end_headers()
                    return
                self.send_response(200)
                self.send_header("Content-Type", "application/xml")
                self.send_header("ETag", etag)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *_):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.port = self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def set(self, body, etag):
        with self.lock:
            self.body, self.etag = body, etag

    def request_count(self):
        with self.lock:
            return len(self.requests)

    def close(self):
        self.server.shutdown()
        self.server.server_close()


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class SignalsRun(suite.LampWineRun):
    """tavirel.exe with signals.toml, in a Wine session on an emulated bus."""

    def __init__(self, template, build, native):
        super().__init__(template, build, native)
        self.feed = None
        self.webhook_port = free_port()

    def appdata(self):
        user = os.environ.get("USER") or "root"
        return os.path.join(self.wine.prefix, "drive_c", "users", user, "AppData", "Roaming", "tavirel")

    def write_config(self):
        folder = self.appdata()
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "signals.toml"), "w") as f:
            f.write(f'[webhook]\nlisten = "127.0.0.1:{self.webhook_port}"\n\n'
                    f'[[feed]]\nname = "ci"\nurl = "http://127.0.0.1:{self.feed.port}/cc.xml"\n'
                    f'interval = "5s"\nprojects = ["api"]\n\n'
                    # A second feed that logs in: only its requests carry it. It
                    # follows no project the feed lists, so it shows nothing.
                    f'[[feed]]\nname = "login"\nurl = "http://127.0.0.1:{self.feed.port}/login.xml"\n'
                    f'interval = "1h"\nprojects = ["none-such"]\npriority = 10\nusername = "ada"\n'
                    f'password-file = "ci.password"\nheaders = {{ X-Team = "lamp" }}\n')
        password = os.path.join(folder, "ci.password")
        with open(password, "w") as f:
            f.write("s3cret pass\n")
        os.chmod(password, 0o600)
        token = os.path.join(folder, "webhook.token")
        with open(token, "w") as f:
            f.write(TOKEN + "\n")
        os.chmod(token, 0o600)

    def start(self):
        self.feed = Feed()
        self.open_session()
        self.write_config()

    def launch_tray(self):
        self.program = self.wine.start(self.exe_path)

    def close(self):
        super().close()
        if self.feed:
            self.feed.close()


def curl(port, method, path, token=None, body=None, headers=()):
    """curl from the Linux side: (status, parsed JSON body, headers text).
    headers: more header lines, sent after curl's own (a Host replaces its)."""
    args = ["curl", "-s", "-m", "20", "-X", method, "-D", "-", f"http://127.0.0.1:{port}{path}"]
    if token:
        args += ["-H", f"Authorization: Bearer {token}"]
    if body is not None:
        args += ["-H", "Content-Type: application/json", "--data-binary", body]
    for header in headers:
        args += ["-H", header]
    out = subprocess.run(args, capture_output=True, text=True, timeout=30).stdout
    head, _, text = out.replace("\r\n", "\n").partition("\n\n")
    status = int(head.split()[1]) if head.startswith("HTTP/") else 0
    return status, (json.loads(text) if text else None), head


def raw_request(port, text):
    """One request written as it stands: (status, parsed JSON body)."""
    with socket.create_connection(("127.0.0.1", port), timeout=20) as connection:
        connection.sendall(text.encode())
        answer = b""
        while chunk := connection.recv(4096):
            answer += chunk
    head, _, body = answer.decode().partition("\r\n\r\n")
    status = int(head.split()[1]) if head.startswith("HTTP/") else 0
    return status, (json.loads(body) if body else None)


def tests(run):
    watch = suite.LampWatch(run)
    found = TestList()
    lampctl = watch.lampctl

    def reports_after(what, want):
        watch.expect_transfers(what, want)
        check(watch.since_mark() == want, f"{what}: lamp got {watch.since_mark()}, want {want}")

    @found.add
    def check_config_says_ok_on_the_console_and_refuses_a_bad_file():
        result = run.wine.run(run.exe_path, "/check-config")
        check(result.returncode == 0 and result.stdout.endswith("signals.toml: ok\n"),
              f"exit {result.returncode}, stdout {result.stdout!r}")
        bad = os.path.join(run.appdata(), "bad.toml")
        with open(bad, "w") as f:
            f.write('[[feed]]\nname = "ci"\nurl = "http://127.0.0.1/"\ninterval = "5x"\n'
                    'ca-file = "ca.pem"\n')
        result = run.wine.run(run.exe_path, "/check-config:" + lamp_session.windows_path(bad))
        check(result.returncode == 2, f"exit {result.returncode}, stdout {result.stdout!r}")
        check(":4: feed 'ci': interval: '5x' is not a duration" in result.stdout, result.stdout)
        check(":5: feed 'ci': ca-file: not on Windows: add the certificate authority to the Windows "
              "certificate store" in result.stdout, result.stdout)
        watch.expect_nothing("/check-config")

    @found.add
    def the_feed_flips_the_lamp_success_building_failure():
        watch.mark()
        run.launch_tray()
        # The start's probe, then the first reading: builds passing.
        reports_after("the first reading (Success)", [INFO_READ, INFO_READ] + GREEN_ON)
        suite.expect_picture(run.screen, "green")
        watch.mark()
        run.feed.set(cctray("Success", "Building"), '"2"')
        reports_after("a build under way", [INFO_READ] + YELLOW_BLINK)
        suite.expect_picture(run.screen, "yellow")
        watch.mark()
        run.feed.set(cctray("Failure"), '"3"')
        reports_after("the build failed", [INFO_READ] + RED_ON)
        suite.expect_picture(run.screen, "red")

    @found.add
    def an_unchanged_feed_is_asked_again_with_its_etag_and_costs_the_lamp_nothing():
        watch.mark()
        count = run.feed.request_count()
        wait_for("the next reading", lambda: run.feed.request_count() > count + 1, timeout=30)
        path, headers = run.feed.requests[-1]
        check(path == "/cc.xml" and headers.get("If-None-Match") == '"3"',
              f"the request: {path} {headers}")
        check(headers.get("User-Agent") == "tavirel-feed/1", f"the request: {headers}")
        check(watch.since_mark() == [], f"a 304 drove the lamp: {watch.since_mark()}")

    @found.add
    def a_feed_with_a_login_sends_it_and_the_other_feed_does_not():
        with run.feed.lock:
            logins = [h for p, h in run.feed.requests if p == "/login.xml"]
            plain = [h for p, h in run.feed.requests if p == "/cc.xml"]
        check(logins and logins[0].get("Authorization") == "Basic YWRhOnMzY3JldCBwYXNz"
              and logins[0].get("X-Team") == "lamp", f"the login feed's request: {logins}")
        check(plain and all("Authorization" not in h and "X-Team" not in h for h in plain),
              f"the other feed's requests: {plain}")

    @found.add
    def the_webhook_answers_curl_from_the_linux_side():
        port = run.webhook_port
        # Only a Host that names this server (a page that DNS rebinding
        # points here names its own), and only a request whose end is
        # beyond doubt.
        status, body, _ = curl(port, "GET", "/state", TOKEN, headers=[f"Host: rebind.example:{port}"])
        check(status == 421 and body["error"].startswith("this server does not answer to host 'rebind.example:"),
              f"a foreign Host: {status} {body}")
        status, body, _ = curl(port, "GET", "/state", TOKEN, headers=[f"Host: localhost:{port}"])
        check(status == 200, f"Host localhost: {status} {body}")
        status, body = raw_request(port, f"PUT /signals/hidden HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n"
                                         f"Authorization: Bearer {TOKEN}\r\nContent-Type: application/json\r\n"
                                         'Content-Length: 20\r\nContent-Length: 0\r\n\r\n{"command": "red on"}')
        check(status == 400 and body == {"error": "two Content-Lengths that differ"},
              f"two Content-Lengths: {status} {body}")
        status, body, head = curl(port, "GET", "/state")
        check(status == 401 and body == {"error": "missing or wrong token"}, f"no token: {status} {body}")
        check("WWW-Authenticate: Bearer" in head, head)
        status, body, _ = curl(port, "GET", "/state", "wrong-token-0123456789")
        check(status == 401, f"a wrong token: {status} {body}")
        status, body, _ = curl(port, "GET", "/state", TOKEN)
        feed_ci = [{"name": "feed:ci", "command": "red on", "priority": 30, "ends_in": None,
                    "reason": "build failed: api"}]
        showing = {"command": "red on", "signal": "feed:ci"}
        # The tray's one lamp under "lamps" too, with no id of its own.
        check(status == 200 and body == {
            "showing": showing, "picture": "red", "notes": [], "signals": feed_ci,
            "lamps": [{"id": "", "serial": None, "port": None, "picture": "red", "showing": showing,
                       "signals": feed_ci}]},
            f"the state: {status} {body}")
        watch.mark()
        status, body, _ = curl(port, "PUT", "/signals/deploy", TOKEN, '{"command": "red blink", "priority": 60}')
        check(status == 200 and body["showing"] == {"command": "red blink", "signal": "webhook:deploy"}
              and [s["name"] for s in body["signals"]] == ["webhook:deploy", "feed:ci"],
              f"PUT: {status} {body}")
        check(watch.since_mark() == [INFO_READ] + RED_BLINK, f"PUT: lamp got {watch.since_mark()}")
        status, body, head = curl(port, "POST", "/signals/deploy", TOKEN)
        check(status == 405 and "Allow: PUT, DELETE" in head, f"POST: {status} {body} {head}")
        status, body, _ = curl(port, "PUT", "/signals/deploy", TOKEN, '{"command": "purple on"}')
        check(status == 400 and body["error"].startswith("'command': unknown colour 'purple'"),
              f"bad words: {status} {body}")
        status, body, _ = curl(port, "GET", "/nowhere", TOKEN)
        check(status == 404, f"unknown path: {status} {body}")
        status, body, _ = curl(port, "GET", "/signals", TOKEN)
        check(status == 200 and [s["name"] for s in body["signals"]] == ["webhook:deploy", "feed:ci"],
              f"GET /signals: {status} {body}")
        watch.mark()
        status, body, _ = curl(port, "DELETE", "/signals/deploy", TOKEN)
        check(status == 200 and body["showing"]["signal"] == "feed:ci", f"DELETE: {status} {body}")
        # The feed's signal shows again.
        check(watch.since_mark() == [INFO_READ] + RED_ON, f"DELETE: lamp got {watch.since_mark()}")
        status, body, _ = curl(port, "DELETE", "/signals/deploy", TOKEN)
        check(status == 404, f"DELETE again: {status} {body}")

    @found.add
    def lampctl_status_lists_the_trays_signals_as_on_linux():
        watch.mark()
        result = lampctl("yellow", "on", "--for", "3s")
        check(result.returncode == 0, f"exit {result.returncode}, {result.stderr!r}")
        yellow_on = [suite.wire(p) for p in PREFIX + ["102 20 2 0 16", "102 12 2 0 16"]]
        reports_after("the timed state", [INFO_READ] + yellow_on)
        result = lampctl("status")
        lines = result.stdout.splitlines()
        # The timed state holds the lamp, the feed's verdict under it with
        # what the tip says of it; then the lamp's own lines.
        check(result.returncode == 0 and lines[:2] == ["tray     running, shows yellow, auto off on",
                                                       "lights   green off, red off, yellow on"]
              and re.fullmatch(r"signals  timed: yellow on, priority 80, [23]s left", lines[2])
              and lines[3] == "         feed:ci: red on, priority 30 \u2014 build failed: api"
              and lines[4].startswith("lamp     "),
              f"exit {result.returncode}, stdout {result.stdout!r}")
        # Three seconds on, the feed's red again (after status's own info read).
        reports_after("the timed state's end", [INFO_READ] + yellow_on + [INFO_READ, INFO_READ] + RED_ON)

    @found.add
    def lampctl_for_2s_is_handed_to_the_tray_and_ends_by_its_timer():
        watch.mark()
        started = time.monotonic()
        result = lampctl("green", "blink", "--for", "2s")
        check(result.returncode == 0 and result.stderr == "", f"exit {result.returncode}, {result.stderr!r}")
        check(time.monotonic() - started < 2, "lampctl.exe waited: the tray keeps the time")
        green_blink = [suite.wire(p) for p in PREFIX + ["102 12 1 0 16", "102 20 0 1 16"]]
        check(watch.since_mark() == [INFO_READ] + green_blink, f"lamp got {watch.since_mark()}")
        # Two seconds on, the feed's red shows again: what was lit before.
        reports_after("the timed state's end", [INFO_READ] + green_blink + [INFO_READ] + RED_ON)

    @found.add
    def without_a_tray_lampctl_keeps_the_time_itself():
        run.program.kill()
        run.program.wait(timeout=10)
        wait_for("the killed tray to stop answering", lambda: watch.handover_probe("status").returncode != 0)
        watch.mark()
        started = time.monotonic()
        result = lampctl("yellow", "on", "--for", "2s")
        took = time.monotonic() - started
        check(result.returncode == 0 and result.stderr == "", f"exit {result.returncode}, {result.stderr!r}")
        check(took >= 2, f"lampctl.exe ended after {took:.1f} s")
        yellow_on = [suite.wire(p) for p in PREFIX + ["102 20 2 0 16", "102 12 2 0 16"]]
        # It looks for the lamp first, sending nothing; it knows nothing lit
        # before it (lampctl.exe keeps no record between runs), so the
        # put-back is every light out.
        check(watch.since_mark() == [INFO_READ, INFO_READ] + yellow_on + [INFO_READ] + ALL_OFF,
              f"lamp got {watch.since_mark()}")

    @found.add
    def lampctl_status_asks_a_tray_from_before_the_signals_as_before():
        old = run.wine.start(os.path.join(run.build, "tests", "wine", "handover_probe.exe"), "old-tray", "60")
        try:
            wait_for("the old tray to answer", lambda: watch.handover_probe("status").returncode == 0)
            result = lampctl("status")
            lines = result.stdout.splitlines()
            check(result.returncode == 0 and lines[:2] == ["tray     running, shows green, auto off on",
                                                           "lights   green on, red off, yellow off"]
                  and lines[2].startswith("lamp     "), f"exit {result.returncode}, stdout {result.stdout!r}")
        finally:
            old.kill()
            old.wait(timeout=10)
        wait_for("the old tray to go", lambda: watch.handover_probe("status").returncode != 0)

    @found.add
    def a_token_file_others_can_read_keeps_the_webhook_off_and_the_feed_on():
        token = os.path.join(run.appdata(), "webhook.token")
        # Wine gives a file the access list its Unix mode says: readable by
        # everyone here.
        os.chmod(token, 0o644)
        watch.mark()
        run.launch_tray()
        reports_after("the start and the first reading", [INFO_READ, INFO_READ] + RED_ON)
        status, body, _ = curl(run.webhook_port, "GET", "/state", TOKEN)
        check(status == 0, f"the webhook answered: {status} {body}")
        os.chmod(token, 0o600)

    return found


def main():
    build, native = lamp_session.suite_builds(__doc__.splitlines()[0])
    return suite.run_one_group("tavirel.exe with signals", lambda template: SignalsRun(template, build, native),
                               tests)

if __name__ == "__main__":
    sys.exit(main())
