#!/usr/bin/env python3
"""How fast a signal reaches the lamp, and what tavireld costs idle.

Runs under with_emulated_lamp (so tavireld and lampctl started from here see
the same emulated lamp) with its --report-log REPORTS. It serves a cctray feed
on 127.0.0.1 whose verdict it flips, starts the real tavireld with that feed
and a webhook, and measures, each as the median of its samples:
  - feed change -> first report: from the moment the feed's content changes,
    and from the moment the server first answers with it (the program's own
    part, without the poll interval's wait);
  - webhook PUT -> first report, against lampctl --direct from exec to its
    first report, taken in turn;
  - idle: tavireld's context switches (all threads) per second and per feed
    reading while nothing changes.
Prints one line for the calling script:
    FEED_CHANGE_MS FEED_ANSWER_MS WEBHOOK_MS LAMPCTL_MS IDLE_PER_S IDLE_PER_READING INTERVAL_S

Usage: signals_latency.py BUILD_DIR REPORTS [SAMPLES] [IDLE_SECONDS]
"""

import http.client
import http.server
import json
import os
import random
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

PASSING = b'<Projects><Project name="api" activity="Sleeping" lastBuildStatus="Success"/></Projects>'
FAILING = b'<Projects><Project name="api" activity="Sleeping" lastBuildStatus="Failure"/></Projects>'
INTERVAL_S = 5  # the shortest a feed may be read at
TOKEN = "signals-bench-token-0123456789"


class Feed:
    """The served content, when it changed, and when it was first served."""

    def __init__(self):
        self.lock = threading.Lock()
        self.body, self.changed, self.served, self.requests = PASSING, 0.0, None, 0

    def flip(self):
        with self.lock:
            self.body = FAILING if self.body == PASSING else PASSING
            self.changed, self.served = time.perf_counter(), None

    def answer(self):
        with self.lock:
            self.requests += 1
            if self.served is None:
                self.served = time.perf_counter()
            return self.body


def serve(feed):
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def do_GET(self):
            body = feed.answer()
            self.send_response(200)
            self.send_header("Content-Type", "application/xml")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Reports:
    """The report log, watched for growth at a fine grain."""

    def __init__(self, path):
        self.path = path

    def size(self):
        return os.stat(self.path).st_size

    def first_after(self, size, limit):
        """The time the log first grew past size; None after limit seconds."""
        deadline = time.perf_counter() + limit
        while time.perf_counter() < deadline:
            if self.size() > size:
                return time.perf_counter()
            time.sleep(0.0002)
        return None

    def settle(self, seconds=0.2):
        """Waits until nothing has been added for a while."""
        last, quiet = self.size(), time.perf_counter()
        while time.perf_counter() - quiet < seconds:
            time.sleep(0.01)
            if self.size() != last:
                last, quiet = self.size(), time.perf_counter()
        return last


def switches(pid):
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        with open(f"/proc/{pid}/task/{task}/status") as f:
            for line in f:
                if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                    total += int(line.split()[1])
    return total


def main():
    build, report_path = sys.argv[1], sys.argv[2]
    samples = int(sys.argv[3]) if len(sys.argv) > 3 else 6
    idle_seconds = float(sys.argv[4]) if len(sys.argv) > 4 else 20
    reports = Reports(report_path)
    feed = Feed()
    server = serve(feed)
    port = free_port()
    work = tempfile.mkdtemp(prefix="signals-bench.", dir="/tmp")
    os.makedirs(f"{work}/tavirel")
    with open(f"{work}/tavirel/webhook.token", "w") as f:
        f.write(TOKEN + "\n")
    os.chmod(f"{work}/tavirel/webhook.token", 0o600)
    with open(f"{work}/tavirel/signals.toml", "w") as f:
        f.write(f'[webhook]\nlisten = "127.0.0.1:{port}"\n\n[[feed]]\nname = "ci"\n'
                f'url = "http://127.0.0.1:{server.server_port}/cc.xml"\ninterval = "{INTERVAL_S}s"\n')
    env = dict(os.environ, XDG_CONFIG_HOME=work, XDG_RUNTIME_DIR=work)
    daemon = subprocess.Popen([f"{build}/daemon/tavireld"], env=env, stderr=subprocess.DEVNULL)
    try:
        # The first reading lights green.
        if reports.first_after(0, 15) is None:
            raise SystemExit("tavireld lit nothing")
        reports.settle()

        feed_change, feed_answer = [], []
        for _ in range(samples):
            # At a random point of the interval, as a build would end.
            time.sleep(random.uniform(0.1, INTERVAL_S))
            size = reports.settle()
            feed.flip()
            seen = reports.first_after(size, INTERVAL_S * 3)
            if seen is None:
                raise SystemExit("a feed change reached no report")
            with feed.lock:
                feed_change.append(seen - feed.changed)
                feed_answer.append(seen - feed.served)

        connection = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
        headers = {"Authorization": f"Bearer {TOKEN}", "Content-Type": "application/json"}
        webhook, direct = [], []
        for i in range(samples * 5):
            # The webhook's signal above the feed's: each PUT another command.
            size = reports.settle(0.05)
            body = json.dumps({"command": "red on" if i % 2 else "yellow on", "priority": 60})
            start = time.perf_counter()
            connection.request("PUT", "/signals/bench", body, headers)
            seen = reports.first_after(size, 5)
            response = connection.getresponse()
            response.read()
            if seen is None or response.status != 200:
                raise SystemExit(f"webhook PUT: {response.status}, report {seen}")
            webhook.append(seen - start)

            size = reports.settle(0.05)
            start = time.perf_counter()
            lampctl = subprocess.Popen([f"{build}/cli/lampctl", "--direct", "red" if i % 2 else "yellow", "on"],
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            seen = reports.first_after(size, 5)
            lampctl.wait(timeout=10)
            if seen is None:
                raise SystemExit("lampctl --direct reached no report")
            direct.append(seen - start)
        connection.request("DELETE", "/signals/bench", headers=headers)
        connection.getresponse().read()
        connection.close()

        reports.settle()
        before, readings = switches(daemon.pid), feed.requests
        time.sleep(idle_seconds)
        idle, readings = switches(daemon.pid) - before, feed.requests - readings
    finally:
        daemon.terminate()
        daemon.wait(timeout=10)
        server.shutdown()
    ms = lambda values: statistics.median(values) * 1000
    print(f"{ms(feed_change):.2f} {ms(feed_answer):.2f} {ms(webhook):.3f} {ms(direct):.3f} "
          f"{idle / idle_seconds:.2f} {idle / max(readings, 1):.2f} {INTERVAL_S}")


if __name__ == "__main__":
    main()
