#!/usr/bin/env bash
# A fleet of tavirel-mqtt nodes through broker faults (a benchmark, not a
# test): one Mosquitto on 127.0.0.1 and NODES (default 200) nodes of
# tavirel-mqtt-sim (the program on one simulated lamp each, whose report log
# shows every report the lamp took), all in group "fleet". Measures:
#  1. a group command -> every lamp got its reports: from the publish to the
#     last node's last report (its report log's mtime, to one kernel tick),
#     p50 and p99 over COMMANDS (default 30) commands; every lamp must get
#     each command's two reports exactly once;
#  2. AWAY (default 10) nodes stopped, QOS1 (default 3) QoS 1 group commands
#     published, the nodes started again: each must run every one of them once;
#  3. the broker killed (SIGKILL) and started again: time until the last node
#     is back (subscriptions granted: its "connected to" line), and the spread
#     of their returns; then one more group command must reach every lamp;
#  4. resident memory of an idle node (RSS and PSS, median and largest).
# Every wait is bounded; every process started here is ended by its pid.
# Usage: bench/mqtt_fleet.sh [BUILD_DIR]   (default build/dev)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build/dev}" && pwd)
[ -x "$build/mqtt/tavirel-mqtt-sim" ] || {
  echo "missing $build/mqtt/tavirel-mqtt-sim: cmake --build $build --target tavirel-mqtt-sim" >&2; exit 1; }
exec python3 - "$build" <<'PY'
import os, pwd, selectors, signal, socket, statistics, subprocess, sys, tempfile, threading, time

build = sys.argv[1]
NODES = int(os.environ.get("NODES", 200))
COMMANDS = int(os.environ.get("COMMANDS", 30))
AWAY = int(os.environ.get("AWAY", 10))
QOS1 = int(os.environ.get("QOS1", 3))
CLOCK_REALTIME_COARSE = 5  # Linux's clock id; Python's time module does not name it
MOSQUITTO = "/usr/sbin/mosquitto" if os.path.exists("/usr/sbin/mosquitto") else "mosquitto"
work = tempfile.mkdtemp(prefix="mqtt-fleet.", dir="/tmp")
with socket.socket() as s:
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
conf = os.path.join(work, "broker.conf")
with open(conf, "w") as f:
    f.write(f"user {pwd.getpwuid(os.getuid()).pw_name}\n"
            f"listener {port} 127.0.0.1\nallow_anonymous true\npersistence false\nmax_queued_messages 1000\n")


def wait_for(predicate, seconds, step=0.02):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(step)
    return predicate()


def end(proc, sig=signal.SIGTERM, seconds=10):
    if proc.poll() is None:
        os.kill(proc.pid, sig)
        try:
            proc.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            os.kill(proc.pid, signal.SIGKILL)
            proc.wait(timeout=seconds)


class Broker:
    def __init__(self):
        self.proc = None

    def start(self):
        log = open(os.path.join(work, "broker.log"), "a")
        # Nodes may connect as soon as it listens: the clock starts before.
        spawned = time.monotonic()
        self.proc = subprocess.Popen([MOSQUITTO, "-c", conf], stdout=log, stderr=subprocess.STDOUT)
        def listening():
            with socket.socket() as s:
                return s.connect_ex(("127.0.0.1", port)) == 0
        if not wait_for(listening, 10):
            raise RuntimeError("mosquitto did not start")
        return spawned

    def kill(self):
        end(self.proc, signal.SIGKILL)


class Lines:
    """Every node's stderr, line by line, with the time each line arrived."""

    def __init__(self):
        self.selector = selectors.DefaultSelector()
        self.lock = threading.Lock()
        self.events = []  # (monotonic time, node index, line)
        self.pending = {}
        threading.Thread(target=self.run, daemon=True).start()

    def add(self, index, pipe):
        os.set_blocking(pipe.fileno(), False)
        with self.lock:
            self.selector.register(pipe, selectors.EVENT_READ, index)

    def run(self):
        while True:
            with self.lock:
                ready = self.selector.select(timeout=0) if self.selector.get_map() else []
            if not ready:
                time.sleep(0.002)
                continue
            now = time.monotonic()
            for key, _ in ready:
                data = key.fileobj.read()
                if not data:
                    with self.lock:
                        self.selector.unregister(key.fileobj)
                    continue
                text = self.pending.pop(key, b"") + data
                *complete, rest = text.split(b"\n")
                self.pending[key] = rest
                with self.lock:
                    self.events += [(now, key.data, l.decode(errors="replace")) for l in complete]

    def times(self, text, since):
        with self.lock:
            found = {}
            for t, i, l in self.events:
                if t >= since and text in l and i not in found:
                    found[i] = t
            return found


lines = Lines()


class Node:
    def __init__(self, index):
        self.index, self.name = index, f"n{index:03d}"
        self.reports = os.path.join(work, f"{self.name}.reports")
        open(self.reports, "w").close()
        self.proc = None

    def start(self):
        env = dict(os.environ, TAVIREL_REPORT_LOG=self.reports,
                   DBUS_SESSION_BUS_ADDRESS=f"unix:path={work}/no-bus")
        self.proc = subprocess.Popen(
            [f"{build}/mqtt/tavirel-mqtt-sim", "--broker", f"mqtt://127.0.0.1:{port}", "--node", self.name,
             "--group", "fleet", "--no-discovery", "--device", "simulated-lamp-1"],
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env)
        lines.add(self.index, self.proc.stderr)

    def count(self):
        with open(self.reports, "rb") as f:
            return f.read().count(b"\n")

    def last_report_ns(self):
        return os.stat(self.reports).st_mtime_ns


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(p / 100 * (len(ordered) - 1))))]


broker = Broker()
nodes = [Node(i) for i in range(NODES)]
publisher = None
ok = True
try:
    broker.start()
    t = time.monotonic()
    for n in nodes:
        n.start()
    if not wait_for(lambda: len(lines.times("connected to", t)) == NODES, 120):
        raise RuntimeError(f"only {len(lines.times('connected to', t))} of {NODES} nodes connected")
    started = max(lines.times("connected to", t).values()) - t
    print(f"nodes: {NODES} tavirel-mqtt-sim on one Mosquitto at 127.0.0.1, all connected in {started:.1f} s")

    # --- 4. memory of idle nodes (after a quiet second) -------------------------
    time.sleep(1)
    rss, pss = [], []
    for n in nodes:
        with open(f"/proc/{n.proc.pid}/status") as f:
            rss += [int(l.split()[1]) for l in f if l.startswith("VmRSS:")]
        with open(f"/proc/{n.proc.pid}/smaps_rollup") as f:
            pss += [int(l.split()[1]) for l in f if l.startswith("Pss:")]

    # --- 1. group commands --------------------------------------------------------
    publisher = subprocess.Popen(["mosquitto_pub", "-h", "127.0.0.1", "-p", str(port), "-q", "1", "-l",
                                  "-t", "tavirel/group/fleet/command"], stdin=subprocess.PIPE)
    time.sleep(0.5)
    words = ["--no-auto-off red on", "--no-auto-off red off", "--no-auto-off green blink",
             "--no-auto-off green off"]
    latencies, lost, twice = [], 0, 0
    for i in range(COMMANDS):
        before = [n.count() for n in nodes]
        # The clock file times are taken from (the coarse real-time clock,
        # one kernel tick): a report cannot seem to come before the publish.
        t0 = time.clock_gettime_ns(CLOCK_REALTIME_COARSE)
        publisher.stdin.write((words[i % len(words)] + "\n").encode())
        publisher.stdin.flush()
        done = wait_for(lambda: all(n.count() >= b + 2 for n, b in zip(nodes, before)), 30, 0.005)
        time.sleep(0.2)  # a report sent twice would show by now
        after = [n.count() for n in nodes]
        lost += sum(1 for a, b in zip(after, before) if a < b + 2)
        twice += sum(1 for a, b in zip(after, before) if a > b + 2)
        if done:
            latencies.append((max(n.last_report_ns() for n in nodes) - t0) / 1e6)
    ok &= lost == 0 and twice == 0
    print(f"group command -> all {NODES} lamps' reports ({COMMANDS} commands): "
          f"p50 {percentile(latencies, 50):.0f} ms, p99 {percentile(latencies, 99):.0f} ms, "
          f"max {max(latencies):.0f} ms; lamps that missed one: {lost}, got one twice: {twice}")

    # --- 2. QoS 1 commands while nodes are away -------------------------------------
    away = nodes[:AWAY]
    for n in away:
        end(n.proc)
    before = [n.count() for n in nodes]
    for i in range(QOS1):
        publisher.stdin.write((words[i % len(words)] + "\n").encode())
        publisher.stdin.flush()
    present = nodes[AWAY:]
    wait_for(lambda: all(n.count() >= b + 2 * QOS1 for n, b in zip(present, before[AWAY:])), 30)
    t = time.monotonic()
    for n in away:
        n.start()
    wait_for(lambda: len(lines.times("connected to", t)) == AWAY, 30)
    wait_for(lambda: all(n.count() >= b + 2 * QOS1 for n, b in zip(away, before)), 30)
    time.sleep(1)
    got = [n.count() - b for n, b in zip(nodes, before)]
    once = sum(1 for g in got if g == 2 * QOS1)
    ok &= once == NODES
    print(f"{QOS1} QoS 1 group commands while {AWAY} nodes were stopped: {once} of {NODES} lamps ran each "
          f"exactly once (the {AWAY} on their return)")

    # --- 3. broker killed and restarted ------------------------------------------
    broker.kill()
    killed = time.monotonic()
    time.sleep(1)
    restarted = broker.start()
    back = {}
    wait_for(lambda: len(lines.times("connected to", restarted)) == NODES, 120, 0.05)
    back = lines.times("connected to", restarted)
    since = sorted(t - restarted for t in back.values())
    ok &= len(back) == NODES
    buckets = {}
    for s in since:
        buckets[int(s * 10)] = buckets.get(int(s * 10), 0) + 1
    print(f"broker killed, restarted 1 s later: {len(back)} of {NODES} nodes back; the last "
          f"{since[-1]:.2f} s after the restart (first {since[0]:.2f} s, median {statistics.median(since):.2f} s, "
          f"p10-p90 {percentile(since, 10):.2f}-{percentile(since, 90):.2f} s); at most "
          f"{max(buckets.values())} nodes in any 100 ms")
    publisher.kill()
    publisher.wait()
    publisher = subprocess.Popen(["mosquitto_pub", "-h", "127.0.0.1", "-p", str(port), "-q", "1", "-l",
                                  "-t", "tavirel/group/fleet/command"], stdin=subprocess.PIPE)
    time.sleep(0.5)
    before = [n.count() for n in nodes]
    publisher.stdin.write(b"--no-auto-off yellow on\n")
    publisher.stdin.flush()
    reached = wait_for(lambda: all(n.count() >= b + 2 for n, b in zip(nodes, before)), 30)
    ok &= reached
    print(f"  ... then a group command reached {sum(1 for n, b in zip(nodes, before) if n.count() >= b + 2)} "
          f"of {NODES} lamps")

    print(f"idle node: RSS median {statistics.median(rss) / 1024:.1f} MiB (largest {max(rss) / 1024:.1f}), "
          f"PSS median {statistics.median(pss) / 1024:.2f} MiB (largest {max(pss) / 1024:.2f})")
finally:
    if publisher and publisher.poll() is None:
        publisher.kill()
        publisher.wait()
    for n in nodes:
        if n.proc:
            end(n.proc)
    if broker.proc:
        end(broker.proc)
print("result: " + ("every command reached every lamp once" if ok else f"FAULTS (logs kept in {work})"))
if ok:
    subprocess.run(["rm", "-rf", work])
sys.exit(0 if ok else 1)
PY
