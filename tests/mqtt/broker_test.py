#!/usr/bin/env python3
"""The real tavirel-mqtt against a real Mosquitto broker and emulated lamps.

Each node runs under with_emulated_lamp (umockdev) with --report-log, so every
report its lamp accepts lands in a file as "report-id command low high length".
The broker is started here on 127.0.0.1 at free ports, with a password file and
a TLS listener whose CA and certificate are made here with openssl. Messages are
sent and read with mosquitto_pub and mosquitto_sub.

Expected reports are written out as numbers. With the lamp's default layout
green is bit 0x01, red 0x02, yellow 0x04; an operation with the auto-off prefix
starts with 101 20 7 0 / 102 12 0 7.

Every wait has a deadline; every process started here is ended by its pid.

Usage: broker_test.py --build BUILD_DIR
"""

import argparse
import datetime
import itertools
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from checks import Results, eventually  # noqa: E402

USER, PASSWORD = "lamp-user", "lamp-Pa55word"
# Retained by Broker.retained() itself: no node has a topic under it.
END_OF_RETAINED = "tavirel-test/end-of-retained"
ALL_OFF = ["101 20 7 0 16", "102 12 0 7 16"]

results = Results()
expect = results.expect


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def topic_matches(pattern, topic):
    """MQTT's rule: '+' takes one level, a last '#' the rest (none included)."""
    want, have = pattern.split("/"), topic.split("/")
    for i, level in enumerate(want):
        if level == "#":
            return True
        if i >= len(have) or (level != "+" and level != have[i]):
            return False
    return len(want) == len(have)


def read(path):
    try:
        with open(path, "r", errors="replace") as f:
            return f.read()
    except FileNotFoundError:
        return ""


def end_process(proc, sig=signal.SIGTERM, seconds=10):
    """Ends one process we started, by its pid; kills it past the deadline."""
    if proc.poll() is None:
        os.kill(proc.pid, sig)
        try:
            proc.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            os.kill(proc.pid, signal.SIGKILL)
            proc.wait(timeout=seconds)
    return proc.returncode


class Certificates:
    """A CA, a server certificate for 127.0.0.1 signed by it, and a second CA
    that signed nothing (the wrong one)."""

    def __init__(self, work):
        self.dir = os.path.join(work, "tls")
        os.mkdir(self.dir)
        d = self.dir

        def ssl(*args):
            subprocess.run(["openssl", *args], check=True, capture_output=True, timeout=60)

        for ca in ("ca", "wrong-ca"):
            ssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", f"/CN=Test {ca}",
                "-keyout", f"{d}/{ca}.key", "-out", f"{d}/{ca}.pem")
        ssl("req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-keyout", f"{d}/server.key",
            "-out", f"{d}/server.csr")
        with open(f"{d}/san.ext", "w") as f:
            f.write("subjectAltName=IP:127.0.0.1\n")
        ssl("x509", "-req", "-in", f"{d}/server.csr", "-CA", f"{d}/ca.pem", "-CAkey", f"{d}/ca.key",
            "-CAcreateserial", "-days", "2", "-extfile", f"{d}/san.ext", "-out", f"{d}/server.pem")
        self.ca = f"{d}/ca.pem"
        self.wrong_ca = f"{d}/wrong-ca.pem"


class Broker:
    """Mosquitto on 127.0.0.1: a plain listener and a TLS listener, both with
    the password file; no persistence, so a restart forgets everything."""

    def __init__(self, work, name, certs):
        self.work, self.name = work, name
        self.port, self.tls_port, self.other_tls_port = free_port(), free_port(), free_port()
        self.log = os.path.join(work, f"{name}.log")
        self.conf = os.path.join(work, f"{name}.conf")
        passwd = os.path.join(work, "passwd")
        if not os.path.exists(passwd):
            subprocess.run(["mosquitto_passwd", "-c", "-b", passwd, USER, PASSWORD], check=True, timeout=30)
        import pwd
        user = pwd.getpwuid(os.getuid()).pw_name
        with open(self.conf, "w") as f:
            f.write(f"""user {user}
per_listener_settings false
allow_anonymous false
password_file {passwd}
persistence false
log_dest stderr
log_type all
listener {self.port} 127.0.0.1
listener {self.tls_port} 127.0.0.1
cafile {certs.ca}
certfile {certs.dir}/server.pem
keyfile {certs.dir}/server.key
listener {self.other_tls_port} 127.0.0.2
cafile {certs.ca}
certfile {certs.dir}/server.pem
keyfile {certs.dir}/server.key
""")
        self.proc = None
        self._tokens = itertools.count()

    def start(self):
        self.logfile = open(self.log, "a")
        self.proc = subprocess.Popen(["mosquitto", "-c", self.conf], stdout=self.logfile, stderr=subprocess.STDOUT)
        ok = eventually(lambda: f"Opening ipv4 listen socket on port {self.other_tls_port}" in read(self.log)
                      and "running" in read(self.log).rsplit("starting", 1)[-1])
        if not ok:
            raise RuntimeError("mosquitto did not start: " + read(self.log)[-2000:])

    def stop(self):
        if self.proc:
            end_process(self.proc)
            self.logfile.close()
            self.proc = None

    def publish(self, topic, payload=None, retain=False, qos=1, file=None):
        cmd = ["mosquitto_pub", "-h", "127.0.0.1", "-p", str(self.port), "-u", USER, "-P", PASSWORD,
               "-t", topic, "-q", str(qos)]
        if retain:
            cmd.append("-r")
        if file:
            cmd += ["-f", file]
        elif payload is None or payload == "":
            cmd.append("-n")
        else:
            cmd += ["-m", payload]
        subprocess.run(cmd, check=True, timeout=10)

    def retained(self, pattern):
        """Every retained message under pattern: {topic: payload}.

        The broker sends a subscription's retained messages in the order of
        the filters subscribed to, so a retained marker (a fresh token each
        time) asked for after the pattern comes after all of the pattern's:
        its arrival, not a timeout, ends the reading."""
        token = f"end-{next(self._tokens)}"
        self.publish(END_OF_RETAINED, token, retain=True)
        # A pattern that covers the marker brings it once more, first.
        ends_needed = 2 if topic_matches(pattern, END_OF_RETAINED) else 1
        reader = subprocess.Popen(
            ["mosquitto_sub", "-h", "127.0.0.1", "-p", str(self.port), "-u", USER, "-P", PASSWORD, "-t", pattern,
             "-t", END_OF_RETAINED, "--retained-only", "-W", "10", "-F", "%t %p"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        messages, ends = {}, 0
        try:
            for line in reader.stdout:
                topic, _, payload = line.rstrip("\n").partition(" ")
                if topic == END_OF_RETAINED:
                    ends += payload == token
                    if ends == ends_needed:
                        break
                    continue
                messages[topic] = payload
        finally:
            end_process(reader)
            reader.stdout.close()
        if ends < ends_needed:
            raise RuntimeError(f"the retained messages under {pattern} did not end within 10 s")
        return messages


class Subscriber:
    """mosquitto_sub on a pattern for the length of a scenario, each message as
    one line "RETAIN TOPIC PAYLOAD"."""

    def __init__(self, broker, pattern, path):
        self.path = path
        self.out = open(path, "w")
        self.proc = subprocess.Popen(
            ["mosquitto_sub", "-h", "127.0.0.1", "-p", str(broker.port), "-u", USER, "-P", PASSWORD, "-t", pattern,
             "-F", "%r %t %p"], stdout=self.out, stderr=subprocess.STDOUT)
        # Subscribed once the broker has logged it.
        eventually(lambda: pattern in read(broker.log))

    def lines(self):
        return read(self.path).splitlines()

    def stop(self):
        end_process(self.proc)
        self.out.close()


class Node:
    """tavirel-mqtt under with_emulated_lamp, with its own emulated lamp."""

    def __init__(self, build, work, name, args, env_password=True, password=PASSWORD, lamps=1, bus=None,
                 emulator=(), state=None):
        self.reports = os.path.join(work, f"{name}.reports")
        self.log = os.path.join(work, f"{name}.stderr")
        open(self.reports, "w").close()
        # What the node keeps for its next start: a folder of this run's own
        # unless the scenario restarts it with the one it kept.
        env = dict(os.environ, TMPDIR="/tmp", XDG_STATE_HOME=state or tempfile.mkdtemp(prefix=f"{name}.state.", dir=work))
        env.pop("TAVIREL_MQTT_PASSWORD", None)
        if env_password:
            env["TAVIREL_MQTT_PASSWORD"] = password
        # Commands go to a running tray program when there is one: these nodes
        # get a session bus nobody listens on (so none is found) unless the
        # scenario brings its own.
        env["DBUS_SESSION_BUS_ADDRESS"] = bus or f"unix:path={work}/no-session-bus"
        self.err = open(self.log, "w")
        self.proc = subprocess.Popen(
            [f"{build}/tests/umockdev/with_emulated_lamp", "--lamps", str(lamps), "--report-log", self.reports,
             *emulator, "--",
             f"{build}/mqtt/tavirel-mqtt", *args], stdout=subprocess.DEVNULL, stderr=self.err, env=env)
        self.pid = None

    def program_pid(self):
        """The pid of tavirel-mqtt itself, the one child of with_emulated_lamp."""
        def child():
            try:
                with open(f"/proc/{self.proc.pid}/task/{self.proc.pid}/children") as f:
                    pids = f.read().split()
                return int(pids[0]) if pids else None
            except FileNotFoundError:
                return None
        if self.pid is None:
            self.pid = eventually(child, 10)
        return self.pid

    def report_lines(self):
        return read(self.reports).splitlines()

    def stderr(self):
        return read(self.log)

    def wait_log(self, text, seconds=10):
        return eventually(lambda: text in self.stderr(), seconds)

    def stop(self, sig=signal.SIGTERM):
        """Signals tavirel-mqtt; returns its exit status (with_emulated_lamp
        passes it on)."""
        if self.proc.poll() is None:
            pid = self.program_pid()
            if pid:
                os.kill(pid, sig)
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                end_process(self.proc, signal.SIGKILL)
        self.err.close()
        return self.proc.returncode

    def wait_exit(self, seconds=10):
        try:
            return self.proc.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            return None


class Scenario:
    """A node connected to a broker, with a subscriber on its topics."""

    def __init__(self, test, broker, name, extra=(), groups=(), lamps=1, bus=None, emulator=(), state=None):
        self.broker, self.name = broker, name
        self.sub = Subscriber(broker, f"tavirel/{name}/#", os.path.join(test.work, f"{name}.sub"))
        args = ["--broker", f"mqtt://127.0.0.1:{broker.port}", "--username", USER, "--node", name, *extra]
        for g in groups:
            args += ["--group", g]
        self.node = Node(test.build, test.work, name, args, lamps=lamps, bus=bus, emulator=emulator, state=state)
        if not self.node.wait_log("connected to", 15):
            raise RuntimeError(f"node {name} did not connect: {self.node.stderr()}")
        # The first lamp publish ends the announcements.
        eventually(lambda: self.lamp_publishes() >= 1)

    def lamp_publishes(self):
        """The node's lamp topic, or with each lamp apart every lamp's
        (tavirel/NODE/lamps/ID/lamp), as often as it was published."""
        def is_lamp(line):
            words = line.split(" ")
            if len(words) < 2:
                return False
            retain, topic = words[:2]
            levels = topic.split("/")
            return retain == "0" and levels[:2] == ["tavirel", self.name] and levels[-1] == "lamp" and (
                len(levels) == 3 or (len(levels) == 5 and levels[2] == "lamps"))
        return sum(1 for line in self.sub.lines() if is_lamp(line))

    def send(self, topic, payload, file=None, lamps=1):
        """Publishes one command and waits until the node has carried it out
        on that many lamps (it publishes each lamp's presence after every
        command). Returns the reports the lamps received for it."""
        before_reports = len(self.node.report_lines())
        before = self.lamp_publishes()
        self.broker.publish(topic, payload, file=file)
        if not eventually(lambda: self.lamp_publishes() >= before + lamps, 10):
            return None
        return self.node.report_lines()[before_reports:]

    def stop(self, sig=signal.SIGTERM):
        status = self.node.stop(sig)
        self.sub.stop()
        return status


def read_packet(conn):
    """One MQTT packet from a socket: (type bits, body)."""
    def exactly(count):
        data = b""
        while len(data) < count:
            chunk = conn.recv(count - len(data))
            if not chunk:
                raise ValueError("connection closed")
            data += chunk
        return data
    kind = exactly(1)[0] & 0xF0
    length, shift = 0, 0
    for _ in range(4):
        byte = exactly(1)[0]
        length |= (byte & 0x7F) << shift
        shift += 7
        if not byte & 0x80:
            break
    return kind, exactly(length)


def light(bit, action):
    b = str(bit)
    return {"on": [f"102 20 {b} 0 16", f"102 12 {b} 0 16"],
            "blink": [f"102 12 {b} 0 16", f"102 20 0 {b} 16"],
            "off": [f"102 20 {b} 0 16", f"102 12 0 {b} 16"]}[action]


class Suite:
    def __init__(self, build, work):
        self.build, self.work = build, work
        self.mqtt = f"{build}/mqtt/tavirel-mqtt"
        self.certs = Certificates(work)
        self.broker = Broker(work, "broker", self.certs)
        self.broker.start()

    def close(self):
        self.broker.stop()

    # --- the command line -------------------------------------------------

    def command_line(self):
        def run(*a):
            r = subprocess.run([self.mqtt, *a], capture_output=True, timeout=10,
                               env=dict(os.environ, TAVIREL_MQTT_PASSWORD=""))
            r.stdout = r.stdout.decode(errors="replace")
            r.stderr = r.stderr.decode(errors="replace")
            return r
        r = run("--help")
        expect("--help prints the usage, exit 0", r.returncode == 0 and "Usage: tavirel-mqtt" in r.stdout)
        r = run("--version")
        expect("--version prints the version, exit 0", r.returncode == 0 and r.stdout == "tavirel-mqtt 1.5.0\n",
              repr(r.stdout))
        bad = [["--bogus"], ["--broker"], ["--broker", "http://127.0.0.1"], ["--broker", "mqtt://127.0.0.1:0"],
               ["--broker", "mqtt://127.0.0.1:99999"], ["--broker", "mqtt://"], ["--node", "Desk 7"],
               ["--node", "a/b"], ["--group", "+"], ["--prefix", "a/#"], ["--prefix", ""],
               ["--password", "x"], ["--password=x"], ["--ca-file", "/etc/hostname"],
               ["--password-file", "/etc/hostname"], ["--no-discovery", "--remove-discovery"], ["extra"],
               # Prefixes libmosquitto or the JSON writer would refuse only
               # once connected ("\udcff" is the byte 0xff on the command line).
               ["--prefix", "t\udcff"], ["--discovery-prefix", "ha\udcc3"], ["--prefix", "a\tb"],
               ["--discovery-prefix", "home\x01"], ["--prefix", "a\nb"], ["--prefix", "$SYS"],
               ["--prefix", "p" * 129], ["--node", "n" * 65], ["--username", "u\udcff"],
               ["--username", "u\x1b[2J"],
               # An IPv6 address only in brackets; no control character in a host.
               ["--broker", "mqtt://::1"], ["--broker", "mqtt://fe80::1"], ["--broker", "mqtt://::1]:1883"],
               ["--broker", "mqtt://[::1"], ["--broker", "mqtt://host\t"], ["--broker", "mqtt://ho\nst:1883"],
               # What libmosquitto refuses as MQTT strings: C1 controls and
               # Unicode noncharacters; a bracketed host that is no address.
               ["--prefix", "a\uffff"], ["--discovery-prefix", "ha\ufdd0"], ["--username", "u\x85"],
               ["--username", "u\U0001fffe"], ["--broker", "mqtt://[:::::]"], ["--broker", "mqtt://[1:2:3:4:5:6:7:8:9]"],
               ["--broker", "mqtt://-broker"], ["--broker", "mqtt://a..b"]]
        for args in bad:
            r = run(*args)
            expect(f"malformed command line {' '.join(args)!r}: exit 2, one line, printable",
                  r.returncode == 2 and r.stderr.count("\n") == 1 and r.stdout == ""
                  and all(" " <= c <= "~" for c in r.stderr.rstrip("\n")),
                  f"exit {r.returncode}, stderr {r.stderr!r}")
        r = run("--password", PASSWORD)
        expect("  ... a password on the command line is not echoed", PASSWORD not in r.stderr)
        self.password_files()

    def password_files(self):
        """A password file is one line in a regular file, or refused at start
        with one line (exit 2), before any connection."""
        fifo = os.path.join(self.work, "password.fifo")
        os.mkfifo(fifo)
        files = {"empty": b"", "blank": b"\n", "nul": b"pass\0word\n", "two-lines": b"first\nsecond\n",
                 "huge": b"p" * 70000}
        for name, content in files.items():
            with open(os.path.join(self.work, f"password.{name}"), "wb") as f:
                f.write(content)
        cases = [(os.path.join(self.work, f"password.{name}"), why) for name, why in
                 [("empty", "the password is empty"), ("blank", "the password is empty"),
                  ("nul", "it holds a NUL byte"), ("two-lines", "it holds more than one line"),
                  ("huge", "it is larger than a password line (65537 bytes)")]]
        cases += [(self.work, "it is not a regular file"), (fifo, "it is not a regular file"),
                  ("/dev/zero", "it is not a regular file")]
        base = ["--broker", f"mqtt://127.0.0.1:{self.broker.port}", "--username", USER, "--node", "pwcheck"]
        for path, why in cases:
            r = subprocess.run([self.mqtt, *base, "--password-file", path], capture_output=True, text=True,
                               timeout=10)
            expect(f"password file {os.path.basename(path)}: exit 2, one line: {why}",
                  r.returncode == 2 and r.stderr == f"tavirel-mqtt: refusing the password file {path}: {why}\n",
                  f"exit {r.returncode}, stderr {r.stderr!r}")
        r = subprocess.run([self.mqtt, *base], capture_output=True, text=True, timeout=10,
                           env=dict(os.environ, TAVIREL_MQTT_PASSWORD="p" * 65536))
        expect("a password of 65,536 bytes: exit 2, one line, before any connection",
              r.returncode == 2 and r.stderr == "tavirel-mqtt: refusing TAVIREL_MQTT_PASSWORD: the password is "
              "longer than MQTT carries (65535 bytes)\n", f"exit {r.returncode}, stderr {r.stderr!r}")

    # --- topics and payloads ---------------------------------------------------

    def topics_and_payloads(self):
        s = Scenario(self, self.broker, "desk1", groups=["room"])
        retained = self.broker.retained("tavirel/desk1/#")
        expect("availability 'online' is retained", retained.get("tavirel/desk1/availability") == "online",
              str(retained))
        expect("lamp 'present' is retained", retained.get("tavirel/desk1/lamp") == "present", str(retained))
        expect("no state is published before the first command",
              not any(t.endswith("/state") for t in retained), str(retained))

        G, R, Y = 1, 2, 4
        cases = [
            ("tavirel/desk1/green/set", '{"state":"ON"}', light(G, "on"), ("green", '{"state":"ON","effect":"off"}')),
            ("tavirel/desk1/green/set", '{"state":"ON","effect":"blink"}', light(G, "blink"),
             ("green", '{"state":"ON","effect":"blink"}')),
            # After a blink, steady: the state says "off", or Home Assistant keeps showing blink.
            ("tavirel/desk1/green/set", '{"state":"ON","effect":"off"}', light(G, "on"),
             ("green", '{"state":"ON","effect":"off"}')),
            ("tavirel/desk1/green/set", '{"state":"OFF"}', light(G, "off"), ("green", '{"state":"OFF"}')),
            ("tavirel/desk1/red/set", '{"state":"ON"}', light(R, "on"), ("red", '{"state":"ON","effect":"off"}')),
            ("tavirel/desk1/red/set", '{"effect":"blink","state":"ON"}', light(R, "blink"),
             ("red", '{"state":"ON","effect":"blink"}')),
            ("tavirel/desk1/red/set", '{"state":"OFF"}', light(R, "off"), ("red", '{"state":"OFF"}')),
            ("tavirel/desk1/yellow/set", '{"state":"ON"}', light(Y, "on"), ("yellow", '{"state":"ON","effect":"off"}')),
            ("tavirel/desk1/yellow/set", '{"state":"ON","effect":"blink"}', light(Y, "blink"),
             ("yellow", '{"state":"ON","effect":"blink"}')),
            ("tavirel/desk1/yellow/set", '{"state":"OFF"}', light(Y, "off"), ("yellow", '{"state":"OFF"}')),
            ("tavirel/desk1/all_off/set", "PRESS", ALL_OFF, None),
            ("tavirel/desk1/command", "red on", ALL_OFF + light(R, "on"), ("red", '{"state":"ON","effect":"off"}')),
            ("tavirel/desk1/command", "green blink", ALL_OFF + light(G, "blink"),
             ("green", '{"state":"ON","effect":"blink"}')),
            ("tavirel/desk1/command", "--no-auto-off yellow blink", light(Y, "blink"),
             ("yellow", '{"state":"ON","effect":"blink"}')),
            ("tavirel/desk1/command", "yellow off", light(Y, "off"), ("yellow", '{"state":"OFF"}')),
            ("tavirel/desk1/command", "  all   off\n", ALL_OFF, ("green", '{"state":"OFF"}')),
            ("tavirel/group/room/red/set", '{"state":"ON","effect":"blink"}', light(R, "blink"),
             ("red", '{"state":"ON","effect":"blink"}')),
            ("tavirel/group/room/command", "--no-auto-off green on", light(G, "on"), ("green", '{"state":"ON","effect":"off"}')),
            ("tavirel/group/room/all_off/set", "x", ALL_OFF, ("red", '{"state":"OFF"}')),
        ]
        for topic, payload, reports, state in cases:
            before = len(s.sub.lines())
            got = s.send(topic, payload)
            expect(f"{topic} {payload!r} sends exactly its reports", got == reports, f"got {got}, want {reports}")
            if state:
                colour, body = state
                line = f"0 tavirel/desk1/{colour}/state {body}"
                new = s.sub.lines()[before:]
                expect(f"  ... and publishes {colour}/state {body}", line in new, str(new))

        retained = self.broker.retained("tavirel/desk1/#")
        want = {"green": '{"state":"OFF"}', "red": '{"state":"OFF"}', "yellow": '{"state":"OFF"}'}
        expect("the state topics are retained, from what the lamp was last told",
              all(retained.get(f"tavirel/desk1/{c}/state") == v for c, v in want.items()), str(retained))

        self.discovery(s)
        self.malformed(s)
        self.retained_commands(s)
        status = s.stop(signal.SIGINT)
        expect("SIGINT: exit 0", status == 0, f"exit {status}: {s.node.stderr()}")
        expect("  ... 'offline' is retained on availability",
              self.broker.retained("tavirel/desk1/availability").get("tavirel/desk1/availability") == "offline")
        expect("  ... after a clean disconnect (not the will)",
              "Client tavirel-desk1 disconnected." in read(self.broker.log))

    def discovery(self, s):
        configs = self.broker.retained("homeassistant/#")
        expected = {f"homeassistant/light/desk1/{c}/config" for c in ("green", "red", "yellow")}
        expected |= {"homeassistant/button/desk1/all_off/config", "homeassistant/binary_sensor/desk1/lamp/config",
                     "homeassistant/sensor/desk1/signal/config"}
        expect("discovery: three lights, All Off, the lamp's presence and the signal holding it, retained",
              set(configs) == expected, str(sorted(configs)))
        parsed = {}
        for topic, payload in configs.items():
            try:
                parsed[topic] = json.loads(payload)
            except ValueError:
                parsed[topic] = None
        expect("  ... every config is valid JSON", all(v is not None for v in parsed.values()))
        if not all(isinstance(v, dict) for v in parsed.values()) or set(configs) != expected:
            return
        device = {"identifiers": ["tavirel_desk1"], "name": "Tavirel desk1", "manufacturer": "Varnor Products Inc",
                  "model": "USB signal lamp", "sw_version": "1.5.0"}
        expect("  ... one device block on all of them",
              all(v.get("device") == device for v in parsed.values()), str([v.get("device") for v in parsed.values()]))
        expect("  ... with the availability topic and distinct unique ids",
              all(v.get("availability_topic") == "tavirel/desk1/availability" for v in parsed.values())
              and len({v.get("unique_id") for v in parsed.values()}) == 6)
        for c in ("green", "red", "yellow"):
            v = parsed[f"homeassistant/light/desk1/{c}/config"]
            expect(f"  ... light {c}: JSON schema, its set and state topics, effects off and blink, no flash, "
                   "no transition",
                  v.get("schema") == "json" and v.get("command_topic") == f"tavirel/desk1/{c}/set"
                  and v.get("state_topic") == f"tavirel/desk1/{c}/state" and v.get("effect") is True
                  and v.get("effect_list") == ["off", "blink"] and v.get("flash") is False
                  and v.get("transition") is False and isinstance(v.get("name"), str), str(v))
        v = parsed["homeassistant/button/desk1/all_off/config"]
        expect("  ... button All Off on all_off/set",
              v.get("command_topic") == "tavirel/desk1/all_off/set" and v.get("name") == "All Off", str(v))
        v = parsed["homeassistant/binary_sensor/desk1/lamp/config"]
        expect("  ... binary sensor on lamp: present / absent",
              v.get("state_topic") == "tavirel/desk1/lamp" and v.get("payload_on") == "present"
              and v.get("payload_off") == "absent", str(v))
        v = parsed["homeassistant/sensor/desk1/signal/config"]
        expect("  ... sensor Signal on the signals topic: the holder's name, the signals as attributes",
              v.get("state_topic") == "tavirel/desk1/signals" and v.get("json_attributes_topic") == "tavirel/desk1/signals"
              and v.get("value_template") == "{{ value_json.showing.signal if value_json.showing else 'none' }}",
              str(v))
        self.discovery_schema(parsed)

    # The keys Home Assistant's MQTT integration accepts in a discovery
    # config of each component (its documented configuration variables,
    # long names; object_id left out: no longer read since Core 2026.4).
    ENTITY_KEYS = {"availability", "availability_mode", "availability_template", "availability_topic",
                   "default_entity_id", "device", "enabled_by_default", "encoding", "entity_category",
                   "entity_picture", "icon", "json_attributes_template", "json_attributes_topic", "name",
                   "origin", "payload_available", "payload_not_available", "platform", "qos", "unique_id"}
    COMPONENT_KEYS = {
        "light": {"brightness", "brightness_scale", "color_temp_kelvin", "command_topic", "effect", "effect_list",
                  "flash", "flash_time_long", "flash_time_short", "max_kelvin", "max_mireds", "min_kelvin",
                  "min_mireds", "optimistic", "retain", "schema", "state_topic", "supported_color_modes",
                  "transition", "white_scale"},
        "button": {"command_template", "command_topic", "device_class", "payload_press", "retain"},
        "binary_sensor": {"device_class", "expire_after", "force_update", "off_delay", "payload_off",
                          "payload_on", "state_topic", "value_template"},
        "sensor": {"device_class", "expire_after", "force_update", "last_reset_value_template", "options",
                   "state_class", "state_topic", "suggested_display_precision", "unit_of_measurement",
                   "value_template"},
    }
    DEVICE_KEYS = {"configuration_url", "connections", "hw_version", "identifiers", "manufacturer", "model",
                   "model_id", "name", "serial_number", "suggested_area", "sw_version", "via_device"}
    ORIGIN = {"name": "tavirel-mqtt", "sw_version": "1.5.0", "support_url": "http://www.varnor.example/"}

    def discovery_schema(self, parsed):
        for topic, v in sorted(parsed.items()):
            component, obj = topic.split("/")[1], topic.split("/")[3]
            unknown = set(v) - self.ENTITY_KEYS - self.COMPONENT_KEYS[component]
            expect(f"  ... {topic}: only keys Home Assistant's {component} schema accepts", not unknown,
                  str(sorted(unknown)))
            expect(f"  ... {topic}: only keys of Home Assistant's device block",
                  not set(v.get("device", {})) - self.DEVICE_KEYS, str(v.get("device")))
            expect(f"  ... {topic}: default_entity_id {component}.tavirel_desk1_{obj}, qos 1, the origin block",
                  v.get("default_entity_id") == f"{component}.tavirel_desk1_{obj}" and v.get("qos") == 1
                  and v.get("origin") == self.ORIGIN, str(v))

    def malformed(self, s):
        big = os.path.join(self.work, "big")
        with open(big, "w") as f:
            f.write('{"state":"ON","pad":"' + "x" * (1024 * 1024 - 30) + '"}')
        bad = [
            ("tavirel/desk1/red/set", "red on", "not JSON"),
            ("tavirel/desk1/red/set", "[1,2]", "not a JSON object"),
            ("tavirel/desk1/red/set", "{}", 'no "state"'),
            ("tavirel/desk1/red/set", '{"state":1}', '"state" is not a string'),
            ("tavirel/desk1/red/set", '{"state":"on"}', "unknown state"),
            ("tavirel/desk1/red/set", '{"state":"ON","effect":"strobe"}', "unknown effect"),
            ("tavirel/desk1/red/set", '{"state":"ON","effect":["blink"]}', '"effect" is not a string'),
            ("tavirel/desk1/red/set", '{"state":"OFF","effect":"blink"}', '"effect" with'),
            ("tavirel/desk1/red/set", '{"state":"ON","flash":2}', '"flash" is not supported'),
            ("tavirel/desk1/red/set", '{"state":"ON"', "not JSON"),
            ("tavirel/desk1/command", "purple on", "unknown colour 'purple'"),
            ("tavirel/desk1/command", "red", "missing action"),
            ("tavirel/desk1/command", "red on please", "unexpected argument 'please'"),
            ("tavirel/desk1/command", "status", "unknown command 'status'"),
            ("tavirel/desk1/command", "--device /dev/hidraw0 red on", "unknown option '--device'"),
            ("tavirel/desk1/command", "--direct red on", "unknown option '--direct'"),
            ("tavirel/desk1/command", "--udev-rule", "unknown option '--udev-rule'"),
            ("tavirel/desk1/all_off/set", "", "empty payload"),
            ("tavirel/desk1/command", None, "too large"),
            ("tavirel/desk1/red/set", None, "too large"),
            # A NUL would end the JSON, or the words, early.
            ("tavirel/desk1/red/set", b'{"state":"OFF"}\0garbage', "NUL"),
            ("tavirel/desk1/command", b"red on\0", "NUL"),
            # Terminal escapes and bytes that are not UTF-8 reach the log escaped.
            ("tavirel/desk1/command", b"\x1b]0;owned\x07 on", "unknown colour"),
            ("tavirel/desk1/command", b"\x1b[2J\xff\xfe" * 150 + b" on", "unknown colour"),
            ("tavirel/desk1/red/set", b"\x1b[31m\xc3", "not JSON"),
        ]
        for topic, payload, problem in bad:
            log_before = s.node.stderr().count("\n")
            reports_before = len(s.node.report_lines())
            file = big if payload is None else None
            if isinstance(payload, bytes):
                file = os.path.join(self.work, "payload")
                with open(file, "wb") as f:
                    f.write(payload)
            self.broker.publish(topic, payload, file=file)
            # Messages are carried out in order: once the next command's
            # reports are in, the bad one has been dealt with.
            got = s.send("tavirel/desk1/command", "--no-auto-off green off")
            shown = "1 MiB" if payload is None else repr(payload)
            new_log = s.node.stderr().splitlines()[log_before:]
            expect(f"malformed {topic} {shown}: logged, printable, nothing sent",
                  got == light(1, "off") and len(s.node.report_lines()) == reports_before + 2
                  and len(new_log) == 1 and problem in new_log[0] and all(" " <= c <= "~" for c in new_log[0]),
                  f"reports {got}, log {new_log}")
        expect("  ... the program keeps running", s.node.proc.poll() is None)
        expect("  ... a 1 MiB payload is not copied into the log", max(map(len, s.node.stderr().splitlines())) < 400)

    def retained_commands(self, s):
        # Retained commands left on the broker would run again at every start.
        self.broker.publish("tavirel/fresh/command", "red blink", retain=True)
        self.broker.publish("tavirel/fresh/green/set", '{"state":"ON"}', retain=True)
        f = Scenario(self, self.broker, "fresh")
        got = f.send("tavirel/fresh/command", "--no-auto-off yellow on")
        log = f.node.stderr()
        expect("retained messages on command and set topics are ignored: only the next command's reports",
              got == light(4, "on") and len(f.node.report_lines()) == 2, str(f.node.report_lines()))
        expect("  ... each with a log line",
              "ignored a retained message on tavirel/fresh/command" in log
              and "ignored a retained message on tavirel/fresh/green/set" in log, log)
        f.stop()
        self.broker.publish("tavirel/fresh/command", None, retain=True)
        self.broker.publish("tavirel/fresh/green/set", None, retain=True)

    # --- timed states ---------------------------------------------------------

    def timed_states(self):
        """timed/set with no tray: this program's own session keeps the time and
        then puts back what it lit before; the retained signals topic follows."""
        s = Scenario(self, self.broker, "busy")
        signals = lambda: json.loads(self.broker.retained("tavirel/busy/signals").get("tavirel/busy/signals", "null"))
        none = {"showing": None, "signals": [], "notes": []}
        expect("the retained signals topic says no signal is active", signals() == none, str(signals()))
        s.send("tavirel/busy/command", "green on")
        before = len(s.node.report_lines())
        seen = len(s.sub.lines())
        got = s.send("tavirel/busy/timed/set", '{"command": "red blink", "for": "1s"}')
        expect("timed/set red blink for 1s: red blinking, with auto-off", got == ALL_OFF + light(2, "blink"), str(got))
        # As published, not as retained now: the second may be over already.
        published = [json.loads(line.split(" ", 2)[2]) for line in s.sub.lines()[seen:]
                     if line.startswith("0 tavirel/busy/signals ")]
        now = published[0] if published else None
        ends = now["signals"][0].get("ends_at") if now and now.get("signals") else None
        expect("  ... the signals topic names it, with its end as a UTC time",
              now and now.get("showing") == {"signal": "timed", "command": "red blink"}
              and [{k: v for k, v in e.items() if k != "ends_at"} for e in now["signals"]]
              == [{"name": "timed", "command": "red blink", "priority": 80, "reason": ""}]
              and re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ", ends or ""), str(now))
        want = ALL_OFF + light(2, "blink") + ALL_OFF + light(1, "on")
        expect("  ... after its second: all off, then green on as before",
              eventually(lambda: s.node.report_lines()[before:] == want, 10), str(s.node.report_lines()[before:]))
        expect("  ... the signals topic says none again", eventually(lambda: signals() == none, 5), str(signals()))
        expect("  ... and green/state and red/state follow",
              eventually(lambda: self.broker.retained("tavirel/busy/#").get("tavirel/busy/green/state")
                         == '{"state":"ON","effect":"off"}' and self.broker.retained("tavirel/busy/#").get("tavirel/busy/red/state")
                         == '{"state":"OFF"}', 5), str(self.broker.retained("tavirel/busy/#")))

        s.send("tavirel/busy/timed/set", '{"command": "--no-auto-off yellow on", "for": "25m"}')
        got = s.send("tavirel/busy/timed/set", '{"end": true}')
        expect("a 25m timed state ended early with {\"end\": true}: put back at once",
              got == ALL_OFF + light(1, "on"), str(got))
        log_before = s.node.stderr().count("\n")
        self.broker.publish("tavirel/busy/timed/set", '{"end": true}')
        expect("  ... ending it again: refused with a line, nothing sent",
              s.node.wait_log('the end of the timed state from tavirel/busy/timed/set: no signal named "timed" is '
                              'active'), s.node.stderr())
        bad = [
            ('{"command": "red on"}', '"for" is not a duration'),
            ('{"command": "red on", "for": "90"}', '"for": '),
            ('{"command": "red on", "for": "8d"}', '"for": '),
            ('{"command": "purple on", "for": "1s"}', "\"command\": unknown colour 'purple'"),
            ('{"command": "--device /dev/hidraw0 red on", "for": "1s"}', "unknown option '--device'"),
            ('{"command": "red on", "for": "1s", "priority": 90}', 'unknown field "priority"'),
            # The webhook refuses the same body: one rule for both.
            ('{"command": "red blink", "for": "1h", "for": "1s"}', "field 'for' given twice"),
            ('{"end": false}', '"end" is not true'),
            ('{"end": true, "command": "red on"}', '"end" goes alone'),
            ('["red on"]', "not a JSON object"),
            ("red on for 1s", "not JSON"),
        ]
        for payload, problem in bad:
            log_before = s.node.stderr().count("\n")
            reports_before = len(s.node.report_lines())
            self.broker.publish("tavirel/busy/timed/set", payload)
            got = s.send("tavirel/busy/command", "--no-auto-off green on")
            new_log = s.node.stderr().splitlines()[log_before:]
            expect(f"timed/set {payload}: refused with one line, nothing sent",
                  got == light(1, "on") and len(s.node.report_lines()) == reports_before + 2 and len(new_log) == 1
                  and problem in new_log[0], f"reports {got}, log {new_log}")

        s.send("tavirel/busy/timed/set", '{"command": "yellow blink", "for": "25m"}')
        before = len(s.node.report_lines())
        status = s.stop()
        expect("SIGTERM during a timed state: exit 0, after putting back green",
              status == 0 and s.node.report_lines()[before:] == ALL_OFF + light(1, "on"),
              f"exit {status}, {s.node.report_lines()[before:]}")

    def kept_timed_state(self):
        """A timed state outlasts the node: stopped and started again, the
        node shows it again, with its end as it was; one whose end passed
        while the node was down does not come back."""
        state = os.path.join(self.work, "keeps.kept")
        kept = os.path.join(state, "tavirel", "tavirel-mqtt-keeps.state")
        signals = lambda: json.loads(self.broker.retained("tavirel/keeps/signals").get("tavirel/keeps/signals", "null"))
        s = Scenario(self, self.broker, "keeps", state=state)
        got = s.send("tavirel/keeps/timed/set", '{"command": "red blink", "for": "30s"}')
        expect("timed/set red blink for 30s: red blinking", got == ALL_OFF + light(2, "blink"), str(got))
        ends = signals()["signals"][0]["ends_at"]
        s.stop()
        expect("  ... stopped (it puts back): the timed state is kept in $XDG_STATE_HOME/tavirel/tavirel-mqtt-NODE.state",
              read(kept).count("\nsignal timed ") == 1, read(kept))
        s = Scenario(self, self.broker, "keeps", state=state)
        expect("  ... started again: the lamp blinks red again",
              eventually(lambda: s.node.report_lines() == ALL_OFF + light(2, "blink"), 5), str(s.node.report_lines()))
        eventually(lambda: signals().get("signals"), 5)
        now = signals()
        back = now["signals"][0]["ends_at"] if now.get("signals") else ""
        expect("  ... the signals topic lists it with its end as it was",
              now.get("showing") == {"signal": "timed", "command": "red blink"} and abs(
                  (datetime.datetime.fromisoformat(back[:-1]) - datetime.datetime.fromisoformat(ends[:-1])).total_seconds()) <= 1,
              f"{ends} then {now}")
        expect("  ... said in one line", "tavirel-mqtt: restored 1 kept signal from" in s.node.stderr(), s.node.stderr())
        s.send("tavirel/keeps/timed/set", '{"command": "green on", "for": "3s"}')
        s.stop()
        expect("a timed state for 3s, stopped at once: kept", "green-on:1" in read(kept), read(kept))
        time.sleep(3.2)
        s = Scenario(self, self.broker, "keeps", state=state)
        expect("one whose end passed while the node was down: not shown again, the signals topic says none",
              eventually(lambda: signals() == {"showing": None, "signals": [], "notes": []}, 5) and s.node.report_lines() == [],
              f"{s.node.report_lines()} {signals()}")
        s.stop()

    # --- faults -------------------------------------------------------------

    def persistent_session(self):
        s = Scenario(self, self.broker, "away")
        status = s.stop()
        expect("SIGTERM: exit 0", status == 0, s.node.stderr())
        expect("  ... 'offline' retained",
              self.broker.retained("tavirel/away/availability").get("tavirel/away/availability") == "offline")
        self.broker.publish("tavirel/away/command", "red blink", qos=1)
        self.broker.publish("tavirel/away/green/set", '{"state":"ON"}', qos=1)
        again = Scenario(self, self.broker, "away")
        want = ALL_OFF + light(2, "blink") + light(1, "on")
        ok = eventually(lambda: len(again.node.report_lines()) >= len(want))
        # The start's presence message and one after each of the two commands.
        ok = ok and eventually(lambda: again.lamp_publishes() >= 3)
        marker = again.send("tavirel/away/command", "all off")
        got = again.node.report_lines()
        expect("QoS 1 commands sent while away run on return, once each, in order",
              ok and got == want + ALL_OFF and marker == ALL_OFF, f"got {got}")
        again.stop()

    def credentials_and_tls(self):
        b = self.broker
        cases = [

            ("a wrong password", ["--broker", f"mqtt://127.0.0.1:{b.port}", "--username", USER], "wrong",
             "refused the user name or password"),
            ("no password", ["--broker", f"mqtt://127.0.0.1:{b.port}", "--username", USER], None,
             "refused"),
            ("no user name on a broker that wants one", ["--broker", f"mqtt://127.0.0.1:{b.port}"], None,
             "the broker lets no anonymous client in (not authorised; give --username)"),
            ("a TLS broker whose certificate the CA did not sign",
             ["--broker", f"mqtts://127.0.0.1:{b.tls_port}", "--ca-file", self.certs.wrong_ca, "--username", USER],
             PASSWORD, ("TLS handshake with mqtts://127.0.0.1", "failed (certificate verify failed)")),
            ("a TLS broker at an address its certificate does not name (127.0.0.2, certificate for 127.0.0.1)",
             ["--broker", f"mqtts://127.0.0.2:{b.other_tls_port}", "--ca-file", self.certs.ca, "--username", USER],
             PASSWORD, ("TLS handshake with mqtts://127.0.0.2", "failed (certificate verify failed)")),
            ("TLS spoken to a plain listener",
             ["--broker", f"mqtts://127.0.0.1:{b.port}", "--ca-file", self.certs.ca, "--username", USER],
             PASSWORD, "TLS handshake with"),
        ]
        for i, (what, args, password, text) in enumerate(cases):
            n = Node(self.build, self.work, f"refused{i}", [*args, "--node", f"refused{i}"],
                     env_password=password is not None, password=password or "")
            status = n.wait_exit(15)
            if status is None:
                n.stop()
            lines = [l for l in n.stderr().splitlines() if not l.startswith("with_emulated_lamp:")]
            texts = text if isinstance(text, tuple) else (text,)
            expect(f"{what}: exit 1 with one clear line",
                  status == 1 and len(lines) == 1 and all(t in lines[0] for t in texts),
                  f"exit {status}, stderr {lines}")
            expect("  ... the lamp untouched", n.report_lines() == [])
            n.err.close()

        # The right CA: commands over TLS.
        sub = Subscriber(b, "tavirel/secure/#", os.path.join(self.work, "secure.sub"))
        # The password from a file this time.
        password_file = os.path.join(self.work, "password")
        with open(os.open(password_file, os.O_WRONLY | os.O_CREAT, 0o600), "w") as f:
            f.write(PASSWORD + "\n")
        n = Node(self.build, self.work, "secure",
                 ["--broker", f"mqtts://127.0.0.1:{b.tls_port}", "--ca-file", self.certs.ca, "--username", USER,
                  "--password-file", password_file, "--node", "secure"], env_password=False)
        connected = n.wait_log("connected to mqtts://127.0.0.1", 15)
        eventually(lambda: any(" tavirel/secure/lamp " in l for l in sub.lines()))
        b.publish("tavirel/secure/command", "yellow blink")
        eventually(lambda: len(n.report_lines()) >= 4)
        expect("mqtts with --ca-file and --password-file: connected, the peer verified, commands carried out",
              connected and n.report_lines() == ALL_OFF + light(4, "blink"), n.stderr() + str(n.report_lines()))
        expect("  ... SIGTERM: exit 0", n.stop() == 0)
        sub.stop()

    # The two scenarios below spend most of their time waiting on the node's
    # own clock (its retries, its 10 s connect timeout), each against a
    # broker of its own: they run beside the others (Beside) and say their
    # results in this place.

    def broker_comes_and_goes(self, expect=expect):
        second = Broker(self.work, "second", self.certs)
        args = ["--broker", f"mqtt://127.0.0.1:{second.port}", "--username", USER, "--node", "roamer"]
        n = Node(self.build, self.work, "roamer", args)
        expect("broker not there at start: one log line",
              n.wait_log("not reachable") and n.proc.poll() is None, n.stderr())
        time.sleep(2)  # several tries (0.5 s, 1 s, 2 s apart)
        expect("  ... not one per try", n.stderr().count("not reachable") == 1, n.stderr())
        second.start()
        expect("  ... connects once the broker is up", n.wait_log("connected to", 15), n.stderr())
        eventually(lambda: second.retained("tavirel/roamer/lamp"), 5)
        second.publish("tavirel/roamer/command", "green on")
        eventually(lambda: len(n.report_lines()) >= 4)
        expect("  ... and takes commands", n.report_lines() == ALL_OFF + light(1, "on"), str(n.report_lines()))

        second.stop()
        expect("broker gone: one log line", n.wait_log("lost the connection"), n.stderr())
        time.sleep(2)
        expect("  ... not one per try", n.stderr().count("lost the connection") == 1
              and "not reachable" not in n.stderr().split("lost the connection")[1], n.stderr())
        second.start()  # a fresh broker: no retained messages, no sessions
        expect("  ... reconnects", eventually(lambda: n.stderr().count("connected to") == 2, 40), n.stderr())
        retained = eventually(lambda: (lambda r: r if len(r) >= 7 else None)(second.retained("#")), 10) or {}
        expect("  ... republishes availability, discovery and state",
              retained.get("tavirel/roamer/availability") == "online"
              and retained.get("tavirel/roamer/green/state") == '{"state":"ON","effect":"off"}'
              and retained.get("tavirel/roamer/red/state") == '{"state":"OFF"}'
              and retained.get("tavirel/roamer/lamp") == "present"
              and "homeassistant/light/roamer/green/config" in retained, str(retained))
        second.publish("tavirel/roamer/command", "--no-auto-off red on")
        ok = eventually(lambda: len(n.report_lines()) >= 6)
        expect("  ... and resubscribes", ok and n.report_lines()[4:] == light(2, "on"), str(n.report_lines()))
        expect("  ... SIGTERM: exit 0", n.stop() == 0)
        second.stop()

    def silent_broker(self, expect=expect):
        # The kernel completes the TCP handshake for the listening socket;
        # nothing ever answers the CONNECT.
        with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as listener:
            listener.bind(("127.0.0.1", 0))
            listener.listen(8)
            port = listener.getsockname()[1]
            n = Node(self.build, self.work, "silent",
                     ["--broker", f"mqtt://127.0.0.1:{port}", "--username", USER, "--node", "silent"])
            expect("a broker that takes the connection and never answers: one log line, still running",
                  n.wait_log("no answer within 10 s", 20) and n.proc.poll() is None, n.stderr())
            status = n.stop()
            expect("  ... SIGTERM while it waits: exit 0", status == 0, f"exit {status}")

    def refused_subscriptions(self):
        # Mosquitto 2.0 grants every MQTT 3.1.1 subscription, even one its ACL
        # denies; other brokers answer 0x80. This listener speaks just enough
        # MQTT for that: CONNACK accepted, then SUBACK with every one refused.
        with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as listener:
            listener.bind(("127.0.0.1", 0))
            listener.listen(1)
            listener.settimeout(15)
            port = listener.getsockname()[1]
            n = Node(self.build, self.work, "unheard",
                     ["--broker", f"mqtt://127.0.0.1:{port}", "--username", USER, "--node", "unheard"])
            answered = False
            try:
                conn, _ = listener.accept()
                with conn:
                    conn.settimeout(10)
                    while True:
                        kind, body = read_packet(conn)
                        if kind == 0x10:  # CONNECT
                            conn.sendall(bytes([0x20, 2, 0, 0]))
                        elif kind == 0x80:  # SUBSCRIBE: packet id, then (topic, qos) pairs
                            count, at = 0, 2
                            while at < len(body):
                                at += 2 + int.from_bytes(body[at:at + 2], "big") + 1
                                count += 1
                            conn.sendall(bytes([0x90, 2 + count]) + body[:2] + bytes([0x80] * count))
                            answered = True
                            break
                    status = n.wait_exit(10)
            except (OSError, ValueError):
                status = None
            if status is None:
                n.stop()
            lines = [l for l in n.stderr().splitlines() if not l.startswith("with_emulated_lamp:")]
            expect("a broker that refuses the subscriptions at start: exit 1, one line, never 'connected'",
                  answered and status == 1 and len(lines) == 1
                  and "the broker refused the subscription to tavirel/unheard/" in lines[0],
                  f"exit {status}, stderr {lines}")
            n.err.close()

    def two_nodes(self):
        a = Scenario(self, self.broker, "left", groups=["team"])
        b = Scenario(self, self.broker, "right", groups=["team", "other"])
        got = a.send("tavirel/left/command", "red on")
        expect("two nodes: a node's own command reaches its lamp",
              got == ALL_OFF + light(2, "on"), str(got))
        got = b.send("tavirel/right/yellow/set", '{"state":"ON"}')
        expect("  ... and not the other's", got == light(4, "on") and len(a.node.report_lines()) == 4,
              f"{got} / {a.node.report_lines()}")
        ra, rb = len(a.node.report_lines()), len(b.node.report_lines())
        before_a, before_b = a.lamp_publishes(), b.lamp_publishes()
        self.broker.publish("tavirel/group/team/command", "green blink")
        ok = eventually(lambda: a.lamp_publishes() > before_a and b.lamp_publishes() > before_b)
        want = ALL_OFF + light(1, "blink")
        expect("  ... a group message reaches both lamps",
              ok and a.node.report_lines()[ra:] == want and b.node.report_lines()[rb:] == want)
        retained = self.broker.retained("tavirel/+/green/state")
        expect("  ... each node publishes its own state",
              retained.get("tavirel/left/green/state") == retained.get("tavirel/right/green/state")
              == '{"state":"ON","effect":"blink"}', str(retained))
        ra, rb = len(a.node.report_lines()), len(b.node.report_lines())
        got = b.send("tavirel/group/other/all_off/set", "PRESS")
        expect("  ... a group only the other node is in leaves this lamp alone",
              got == ALL_OFF and len(a.node.report_lines()) == ra)
        a.stop()
        b.stop()

    def chosen_device(self):
        s = Scenario(self, self.broker, "picky", extra=["--device", "/dev/hidraw1"], lamps=2)
        got = s.send("tavirel/picky/command", "red on")
        status = s.stop()
        err = s.node.stderr()
        expect("--device: commands drive that lamp only",
              got == ALL_OFF + light(2, "on") and status == 0 and "/dev/hidraw0 received 0 reports" in err
              and "/dev/hidraw1 received 4 reports" in err, f"{got} {err}")

    # --- a lamp pulled out and plugged back in between two commands ------------

    def replugged_lamp(self):
        s = Scenario(self, self.broker, "replug", emulator=["--replug-on-hup"])

        def states():
            return {t.split("/")[2]: p for t, p in self.broker.retained("tavirel/replug/+/state").items()}

        s.send("tavirel/replug/command", "green on")
        before = states()
        expect("replugged lamp: green on publishes all three lights",
               before == {"green": '{"state":"ON","effect":"off"}', "red": '{"state":"OFF"}', "yellow": '{"state":"OFF"}'},
               str(before))
        # The lamp may come back dark, or lit by whatever had it meanwhile:
        # the node's watch hears of the new plugging-in and shows green again.
        shown = len(s.node.report_lines())
        os.kill(s.node.proc.pid, signal.SIGHUP)
        expect("  ... pulled out and plugged back in under the same node",
               s.node.wait_log("with_emulated_lamp: lamps pulled out and plugged back in"), s.node.stderr())
        expect("  ... green shown again at once: all off, then green on without auto-off",
               eventually(lambda: s.node.report_lines()[shown:] == ALL_OFF + light(1, "on"), 10)
               and eventually(lambda: self.broker.retained("tavirel/replug/lamp").get("tavirel/replug/lamp")
                              == "present", 10), str(s.node.report_lines()[shown:]))
        got = s.send("tavirel/replug/command", "--no-auto-off red on")
        expect("  ... --no-auto-off red on sends red's reports only", got == light(2, "on"), str(got))
        after = states()
        expect("  ... red is ON and green, shown again, ON",
               after == {"green": '{"state":"ON","effect":"off"}', "red": '{"state":"ON","effect":"off"}',
                         "yellow": '{"state":"OFF"}'}, str(after))
        s.stop()

    # --- a lamp pulled out and plugged back in as the next node ---------------

    def returned_lamp(self):
        """Pulled out (its node and sysfs gone) and plugged back in as the next
        hidraw node, dark, with the same serial and port: found again by its
        id, in the one-lamp layout and with --all; it shows again what its
        session shows, also a timed state set while it was out, and its lamp
        topic says absent while it is out."""
        for node, extra, lamps, base in (("back", [], 1, "tavirel/back"),
                                         ("backall", ["--all"], 2, "tavirel/backall/lamps/tb1")):
            s = Scenario(self, self.broker, node, extra=extra, lamps=lamps,
                         emulator=["--pull-on-usr1", "--return-on-usr2"])

            def presence():
                return self.broker.retained(f"{base}/lamp").get(f"{base}/lamp")

            def state(colour, lamp_base=base):
                return self.broker.retained(f"{lamp_base}/{colour}/state").get(f"{lamp_base}/{colour}/state")

            s.send(f"{base}/command", "green on")
            if lamps == 2:
                s.send("tavirel/backall/lamps/tb2/command", "yellow on")
            os.kill(s.node.proc.pid, signal.SIGUSR1)
            expect(f"{node}: the lamp pulled out: its lamp topic says absent (no command sent)",
                   s.node.wait_log("with_emulated_lamp: lamps pulled out")
                   and eventually(lambda: presence() == "absent", 10), f"{presence()} {s.node.stderr()}")
            s.send(f"{base}/timed/set", '{"command": "red blink", "for": "1h"}')
            shown = len(s.node.report_lines())
            os.kill(s.node.proc.pid, signal.SIGUSR2)
            back = time.monotonic()
            expect("  ... plugged back in at the next node",
                   s.node.wait_log("plugged back in as /dev/hidraw"), s.node.stderr())
            expect("  ... it shows the timed state set while it was out: all off, then red blinking",
                   eventually(lambda: ALL_OFF + light(2, "blink") in
                              [s.node.report_lines()[shown:shown + 4], s.node.report_lines()[shown + 4:]], 10),
                   str(s.node.report_lines()[shown:]))
            print(f"info: {node}: shown again {int((time.monotonic() - back) * 1000)} ms after the plug-in"
                  " (polled)")
            expect("  ... its lamp topic says present again, its red state blinks",
                   eventually(lambda: presence() == "present" and state("red") == '{"state":"ON","effect":"blink"}',
                              10), f"{presence()} {state('red')}")
            if lamps == 2:
                other = "tavirel/backall/lamps/tb2"
                expect("  ... and the other lamp, back too, its yellow",
                       eventually(lambda: ALL_OFF + light(4, "on") in
                                  [s.node.report_lines()[shown:shown + 4], s.node.report_lines()[shown + 4:]], 10)
                       and eventually(lambda: state("yellow", other) == '{"state":"ON","effect":"off"}', 10)
                       and eventually(lambda: self.broker.retained(f"{other}/lamp").get(f"{other}/lamp")
                                      == "present", 10),
                       str(s.node.report_lines()[shown:]))
            n = len(s.node.report_lines())
            s.send(f"{base}/timed/set", '{"end": true}')
            expect("  ... commands reach it there: the end of the timed state puts green back",
                   eventually(lambda: s.node.report_lines()[n:] == ALL_OFF + light(1, "on"), 10),
                   str(s.node.report_lines()[n:]))
            status = s.stop()
            err = s.node.stderr()
            anew = dict(re.findall(r"(/dev/hidraw\d+) plugged back in as (/dev/hidraw\d+)", err)).get("/dev/hidraw0")
            expect("  ... where it ends green",
                   status == 0 and re.search(f"{anew} received \\d+ reports; lit 0x01, flashing 0x00", err) is not None,
                   err)

    # --- every lamp, and a node of one lamp upgraded --------------------------

    def every_lamp(self):
        s = Scenario(self, self.broker, "many", extra=["--all"], lamps=3)
        eventually(lambda: s.lamp_publishes() >= 3)
        configs = {t: json.loads(p) for t, p in self.broker.retained("homeassistant/+/many/#").items()}
        devices = {}
        for config in configs.values():
            devices.setdefault(config["device"]["identifiers"][0], []).append(config)
        lamp_ids = [f"tavirel_many_tb{n}" for n in (1, 2, 3)]
        expect("--all with three lamps: one Home Assistant device per lamp, and the node's",
              sorted(devices) == sorted(["tavirel_many", *lamp_ids]) and len(configs) == 1 + 3 * 6,
              str(sorted(devices)))
        expect("  ... each lamp's device named by its serial, through the node's device",
              all(devices[i][0]["device"].get("via_device") == "tavirel_many"
                  and devices[i][0]["device"].get("serial_number") == f"TB{n}"
                  and len(devices[i]) == 6 for n, i in enumerate(lamp_ids, 1) if i in devices), str(devices.keys()))
        expect("  ... the node's device keeps the All Off of every lamp",
              [c["unique_id"] for c in devices.get("tavirel_many", [])] == ["tavirel_many_all_off"])
        expect("  ... every lamp present on its own lamp topic",
              all(self.broker.retained(f"tavirel/many/lamps/tb{n}/lamp").get(f"tavirel/many/lamps/tb{n}/lamp")
                  == "present" for n in (1, 2, 3)))

        def states(colour):
            got = self.broker.retained(f"tavirel/many/lamps/+/{colour}/state")
            return {t.split("/")[3]: p for t, p in got.items()}

        got = s.send("tavirel/many/lamps/tb2/command", "--no-auto-off red on")
        expect("  ... a lamp's command reaches that lamp only", got == light(2, "on"), str(got))
        expect("  ... and its state topic alone says so", states("red") == {"tb2": '{"state":"ON","effect":"off"}'},
              str(states("red")))
        got = s.send("tavirel/many/yellow/set", '{"state":"ON"}', lamps=3)
        expect("  ... the node's own topic drives every lamp", got == light(4, "on") * 3, str(got))
        expect("  ... each lamp's state follows",
              states("yellow") == {f"tb{n}": '{"state":"ON","effect":"off"}' for n in (1, 2, 3)},
              str(states("yellow")))

        def signals(n):
            topic = f"tavirel/many/lamps/tb{n}/signals"
            payload = self.broker.retained(topic).get(topic)
            return json.loads(payload) if payload else None

        s.send("tavirel/many/lamps/tb3/timed/set", '{"command": "green blink", "for": "2s"}')
        expect("  ... timed/set per lamp: that lamp's signal",
              (signals(3) or {}).get("showing", {}) == {"signal": "timed", "command": "green blink"}
              and signals(1) == {"showing": None, "signals": [], "notes": []}, f"{signals(3)} {signals(1)}")
        expect("  ... and after its time that lamp shows what it showed before",
              eventually(lambda: signals(3) == {"showing": None, "signals": [], "notes": []}, 10)
              and states("yellow").get("tb3") == '{"state":"ON","effect":"off"}', str(signals(3)))
        status = s.stop()
        err = s.node.stderr()
        expect("  ... each lamp ends lit as its own commands left it",
              status == 0 and "/dev/hidraw0 received 2 reports; lit 0x04, flashing 0x00" in err
              and "/dev/hidraw1 received 4 reports; lit 0x06, flashing 0x00" in err
              and "lit 0x04, flashing 0x00" in err.split("/dev/hidraw2 received", 1)[-1], err)

        r = subprocess.run([self.mqtt, "--lamp", "serial:NOPE", "--broker", f"mqtt://127.0.0.1:{self.broker.port}"],
                           capture_output=True, text=True, timeout=10)
        expect("a --lamp that matches nothing: exit 1, one line naming it (no lamp is attached here)",
              r.returncode == 1 and r.stderr.count("\n") == 1 and "serial:NOPE" in r.stderr, f"{r.returncode} {r.stderr}")

    # --- other makers' lamps: the lights each really has ---------------------

    def other_makers(self):
        """Our own lamp beside an emulated blink(1), Luxafor Flag and Busylight
        Omega, with --all: our lamp keeps its three lights; each lamp of one
        light of any colour is one rgb light in Home Assistant, whose colour
        shows the nearest of the lamp's colours, on the wire and back on its
        state topic; the three lights such a lamp had before are cleared."""
        wire = os.path.join(self.work, "makers-wire")
        os.mkdir(wire)
        # What this lamp had from a release that gave every lamp three lights.
        for colour in ("green", "red", "yellow"):
            self.broker.publish(f"homeassistant/light/makers/tb2_{colour}/config",
                                json.dumps({"unique_id": f"tavirel_makers_tb2_{colour}"}), retain=True)
            self.broker.publish(f"tavirel/makers/lamps/tb2/{colour}/state", '{"state":"OFF"}', retain=True)
        s = Scenario(self, self.broker, "makers", extra=["--all"], lamps=1,
                     emulator=["--maker", "blink1", "--maker", "luxafor", "--maker", "busylight",
                               "--transfer-log", wire])
        eventually(lambda: s.lamp_publishes() >= 4)
        configs = {t: json.loads(p) for t, p in self.broker.retained("homeassistant/+/makers/#").items() if p}
        lights = {t: c for t, c in configs.items() if t.startswith("homeassistant/light/")}
        rgb = ("tb2", "1-3", "tb4")  # blink(1), Luxafor Flag (no serial: its port), Busylight
        expect("other makers with --all: our lamp keeps its three lights, each other lamp one light",
               sorted(lights) == sorted([f"homeassistant/light/makers/tb1_{c}/config" for c in ("green", "red", "yellow")]
                                        + [f"homeassistant/light/makers/{slug}_light/config" for slug in rgb]),
               str(sorted(lights)))
        blink1 = lights.get("homeassistant/light/makers/tb2_light/config", {})
        expect("  ... the blink(1)'s light: the rgb colour mode, no brightness of its own, blink as its effect",
               {k: blink1.get(k) for k in ("name", "unique_id", "default_entity_id", "schema", "command_topic",
                                          "state_topic", "supported_color_modes", "brightness", "effect",
                                          "effect_list", "flash", "transition")}
               == {"name": "Light", "unique_id": "tavirel_makers_tb2_light",
                   "default_entity_id": "light.tavirel_makers_tb2_light", "schema": "json",
                   "command_topic": "tavirel/makers/lamps/tb2/light/set",
                   "state_topic": "tavirel/makers/lamps/tb2/light/state", "supported_color_modes": ["rgb"],
                   "brightness": False, "effect": True, "effect_list": ["off", "blink"], "flash": False,
                   "transition": False}
               and blink1.get("device", {}).get("model") == "blink(1)"
               and blink1.get("device", {}).get("manufacturer") == "ThingM"
               and blink1.get("device", {}).get("via_device") == "tavirel_makers", str(blink1))
        expect("  ... each lamp of one light a device of four entities, ours of six",
               all(sum(1 for c in configs.values() if c["device"]["identifiers"] == [f"tavirel_makers_{slug}"])
                   == (6 if slug == "tb1" else 4) for slug in ("tb1", *rgb)), str(sorted(configs)))
        left = self.broker.retained("homeassistant/light/makers/#")
        old = self.broker.retained("tavirel/makers/lamps/tb2/#")
        expect("  ... the three lights the blink(1) had before: configs and state topics cleared",
               not any(f"tb2_{c}" in t for t in left for c in ("green", "red", "yellow"))
               and not any(t.endswith(("green/state", "red/state", "yellow/state")) for t in old), f"{left} {old}")

        def wire_of(node):
            return read(os.path.join(wire, f"hidraw{node}.log")).splitlines()

        def light_state(slug):
            topic = f"tavirel/makers/lamps/{slug}/light/state"
            return self.broker.retained(topic).get(topic)

        def red_state(colour_bits):
            return '{"state":"ON","color_mode":"rgb","color":' + colour_bits + ',"effect":"off"}'

        red = red_state('{"r":255,"g":0,"b":0}')
        n = len(wire_of(1))
        s.send("tavirel/makers/lamps/tb2/light/set", '{"state":"ON","color":{"r":200,"g":20,"b":0}}')
        expect("  ... a dimmed red from Home Assistant: the blink(1) shows full red, its state says so",
               wire_of(1)[n:] == ["set 8: 1 110 255 0 0 0 0 0 ok"] and light_state("tb2") == red,
               f"{wire_of(1)[n:]} {light_state('tb2')}")
        n = len(wire_of(2))
        s.send("tavirel/makers/lamps/1-3/light/set", '{"state":"ON","color":{"r":255,"g":165,"b":0},"effect":"blink"}')
        yellow_blink = '{"state":"ON","color_mode":"rgb","color":{"r":255,"g":255,"b":0},"effect":"blink"}'
        lit, dark = "out 9: 0 1 255 255 255 0 0 0 0 ok", "out 9: 0 1 255 0 0 0 0 0 0 ok"
        expect("  ... orange, blinking, on the Luxafor: yellow, its phases timed by the node",
               eventually(lambda: wire_of(2)[n:n + 3] == [lit, dark, lit], 5) and light_state("1-3") == yellow_blink,
               f"{wire_of(2)[n:]} {light_state('1-3')}")
        n = len(wire_of(3))
        s.send("tavirel/makers/lamps/tb4/light/set", '{"state":"ON"}')
        expect("  ... the Busylight turned on without a colour: the first of its colours, green",
               light_state("tb4") == red_state('{"r":0,"g":255,"b":0}')
               and any(line.startswith("out 65: 0 16 1 0 100 0 ") for line in wire_of(3)[n:]),
               f"{wire_of(3)[n:]} {light_state('tb4')}")
        n = len(wire_of(1))
        s.send("tavirel/makers/lamps/tb2/light/set", '{"state":"OFF"}')
        off = wire_of(1)[n:]
        s.send("tavirel/makers/lamps/tb2/light/set", '{"state":"ON","effect":"off"}')
        expect("  ... OFF puts the blink(1) out; ON again shows the colour it showed last, red",
               off == ["set 8: 1 110 0 0 0 0 0 0 ok"] and wire_of(1)[n + 1:] == ["set 8: 1 110 255 0 0 0 0 0 ok"]
               and light_state("tb2") == red, f"{wire_of(1)[n:]} {light_state('tb2')}")
        self.broker.publish("tavirel/makers/lamps/tb2/light/set", '{"state":"ON","color":{"r":0,"g":0,"b":0}}')
        expect("  ... black is refused with one line, nothing sent",
               s.node.wait_log('ignored a message on tavirel/makers/lamps/tb2/light/set: "color" is black')
               and len(wire_of(1)) == n + 2, s.node.stderr())
        n = len(wire_of(2))
        got = s.send("tavirel/makers/red/set", '{"state":"ON"}', lamps=4)
        expect("  ... the node's red/set reaches every lamp: our lamp's red LED, red on the others",
               got is not None and light_state("tb2") == red and light_state("1-3") == red
               and light_state("tb4") == red and "out 9: 0 1 255 255 0 0 0 0 0 ok" in wire_of(2)[n:]
               and self.broker.retained("tavirel/makers/lamps/tb1/red/state").get("tavirel/makers/lamps/tb1/red/state")
               == '{"state":"ON","effect":"off"}', f"{got} {wire_of(2)[n:]}")
        expect("  ... and the lights of our lamp have no light/set",
               "tavirel/makers/lamps/tb1/light/state" not in self.broker.retained("tavirel/makers/lamps/tb1/#"))
        status = s.stop()
        expect("  ... stopped with status 0", status == 0, s.node.stderr())

    # --- a lamp plugged in after start, with --all -----------------------------

    def arrived_lamp(self):
        """--all takes a lamp plugged in while it runs: a device, topics and a
        session of its own, announced at once, driven like the others."""
        s = Scenario(self, self.broker, "arrive", extra=["--all"], emulator=["--add-on-usr2", "--replug-on-hup"])

        def devices():
            configs = self.broker.retained("homeassistant/+/arrive/#")
            return sorted({json.loads(p)["device"]["identifiers"][0] for p in configs.values() if p})

        expect("--all with one lamp: its device and the node's", devices() == ["tavirel_arrive", "tavirel_arrive_tb1"],
               str(devices()))
        os.kill(s.node.proc.pid, signal.SIGUSR2)
        expect("  ... a second lamp plugged in: said in one line",
               s.node.wait_log("with_emulated_lamp: one more lamp plugged in at /dev/hidraw1")
               and s.node.wait_log("lamp TB2 plugged in: its topics under tavirel/arrive/lamps/tb2/"), s.node.stderr())
        expect("  ... its Home Assistant device, through the node's, and its lamp topic present",
               eventually(lambda: devices() == ["tavirel_arrive", "tavirel_arrive_tb1", "tavirel_arrive_tb2"], 10)
               and eventually(lambda: self.broker.retained("tavirel/arrive/lamps/tb2/lamp").get(
                   "tavirel/arrive/lamps/tb2/lamp") == "present", 10), str(devices()))
        got = s.send("tavirel/arrive/lamps/tb2/command", "--no-auto-off red on")
        expect("  ... its own command topic reaches it, and its state follows",
               got == light(2, "on") and self.broker.retained("tavirel/arrive/lamps/tb2/red/state").get(
                   "tavirel/arrive/lamps/tb2/red/state") == '{"state":"ON","effect":"off"}', str(got))
        got = s.send("tavirel/arrive/command", "--no-auto-off yellow on", lamps=2)
        expect("  ... the node's topic drives both lamps", got == light(4, "on") * 2, str(got))
        shown = len(s.node.report_lines())
        os.kill(s.node.proc.pid, signal.SIGHUP)
        # Shown again, then the node's last look after the change (four a
        # quarter second apart) is over.
        again = eventually(lambda: len(s.node.report_lines()) > shown, 10)
        time.sleep(1.2)
        expect("  ... both pulled out and plugged back in: no lamp taken twice",
               again and s.node.stderr().count("plugged in: its topics") == 1, s.node.stderr())
        status = s.stop()
        err = s.node.stderr()
        expect("  ... each lamp ends as its commands left it",
               status == 0 and re.search(r"/dev/hidraw0 received \d+ reports; lit 0x04", err) is not None
               and re.search(r"/dev/hidraw1 received \d+ reports; lit 0x06", err) is not None, err)

    # The configs and state the release before several lamps published for a
    # node of one lamp, as they were: an upgrade must leave every entity in
    # place (same topics, unique ids and entity ids), not dead.
    def old_configs(self, node):
        device = {"identifiers": [f"tavirel_{node}"], "name": f"Tavirel {node}", "manufacturer": "Varnor Products Inc",
                  "model": "USB signal lamp", "sw_version": "1.4.0"}
        common = {"availability_topic": f"tavirel/{node}/availability", "qos": 1, "device": device}
        configs = {}
        for colour in ("green", "red", "yellow"):
            configs[f"homeassistant/light/{node}/{colour}/config"] = dict(
                common, name=colour.capitalize(), unique_id=f"tavirel_{node}_{colour}",
                default_entity_id=f"light.tavirel_{node}_{colour}", schema="json",
                command_topic=f"tavirel/{node}/{colour}/set", state_topic=f"tavirel/{node}/{colour}/state",
                supported_color_modes=["onoff"], effect=True, effect_list=["blink"])
        configs[f"homeassistant/button/{node}/all_off/config"] = dict(
            common, name="All Off", unique_id=f"tavirel_{node}_all_off", default_entity_id=f"button.tavirel_{node}_all_off",
            command_topic=f"tavirel/{node}/all_off/set", payload_press="PRESS")
        configs[f"homeassistant/binary_sensor/{node}/lamp/config"] = dict(
            common, name="Lamp", unique_id=f"tavirel_{node}_lamp", default_entity_id=f"binary_sensor.tavirel_{node}_lamp",
            state_topic=f"tavirel/{node}/lamp", payload_on="present", payload_off="absent", device_class="plug")
        configs[f"homeassistant/sensor/{node}/signal/config"] = dict(
            common, name="Signal", unique_id=f"tavirel_{node}_signal", default_entity_id=f"sensor.tavirel_{node}_signal",
            state_topic=f"tavirel/{node}/signals", json_attributes_topic=f"tavirel/{node}/signals")
        return configs

    KEPT = ("unique_id", "default_entity_id", "command_topic", "state_topic", "availability_topic")

    def upgraded_node(self):
        old = self.old_configs("keeper")
        for topic, config in old.items():
            self.broker.publish(topic, json.dumps(config), retain=True)
        self.broker.publish("tavirel/keeper/red/state", '{"state":"ON"}', retain=True)
        s = Scenario(self, self.broker, "keeper")
        new = {t: json.loads(p) for t, p in self.broker.retained("homeassistant/+/keeper/#").items()}
        expect("a node of one lamp upgraded: the same discovery topics, none added, none emptied",
              set(new) == set(old), f"{sorted(new)} / {sorted(old)}")
        expect("  ... each config the same entity: unique id, entity id, topics and device",
              all(all(new.get(t, {}).get(k) == c.get(k) for k in self.KEPT)
                  and new.get(t, {}).get("device", {}).get("identifiers") == c["device"]["identifiers"]
                  for t, c in old.items()), str(new))
        expect("  ... and now what the light can do (no flash, effect off)",
              all(new[t].get("flash") is False and new[t].get("effect_list") == ["off", "blink"]
                  for t in new if "/light/" in t), str(new))
        got = s.send("tavirel/keeper/red/set", '{"state":"ON","effect":"blink"}')
        expect("  ... its old command topic drives the lamp, its old state topic follows",
              got == light(2, "blink") and self.broker.retained("tavirel/keeper/red/state").get("tavirel/keeper/red/state")
              == '{"state":"ON","effect":"blink"}', str(got))
        s.stop()

        # The same node later started with --all: moved, and cleaned up.
        s = Scenario(self, self.broker, "keeper", extra=["--all"])
        after = {t: p for t, p in self.broker.retained("homeassistant/+/keeper/#").items()}
        gone = [t for t in old if "/button/" not in t]
        expect("  ... started with --all: its light, lamp and signal configs cleared, none left dead",
              not any(t in after for t in gone), str(sorted(after)))
        expect("  ... its All Off kept (the same unique id, now every lamp's)",
              json.loads(after.get("homeassistant/button/keeper/all_off/config", "{}")).get("unique_id")
              == "tavirel_keeper_all_off", str(after.get("homeassistant/button/keeper/all_off/config")))
        lamp = json.loads(after.get("homeassistant/light/keeper/tb1_red/config", "{}"))
        expect("  ... and the lamp's own device carries its lights",
              lamp.get("unique_id") == "tavirel_keeper_tb1_red"
              and lamp.get("device", {}).get("via_device") == "tavirel_keeper", str(lamp))
        left = self.broker.retained("tavirel/keeper/#")
        expect("  ... the node's own state topics cleared",
              not any(t in left for t in ("tavirel/keeper/red/state", "tavirel/keeper/lamp", "tavirel/keeper/signals"))
              and left.get("tavirel/keeper/lamps/tb1/lamp") == "present", str(sorted(left)))
        s.stop()
        r = subprocess.run([self.mqtt, "--broker", f"mqtt://127.0.0.1:{self.broker.port}", "--username", USER,
                            "--node", "keeper", "--all", "--remove-discovery"],
                           capture_output=True, text=True, timeout=20,
                           env=dict(os.environ, TAVIREL_MQTT_PASSWORD=PASSWORD))
        expect("  ... --remove-discovery --all with no lamp here: refused, nothing removed",
              r.returncode == 1 and "homeassistant/button/keeper/all_off/config"
              in self.broker.retained("homeassistant/+/keeper/#"), f"{r.returncode} {r.stderr}")

    def remove_discovery(self):
        args = ["--broker", f"mqtt://127.0.0.1:{self.broker.port}", "--username", USER, "--node", "desk1",
                "--remove-discovery"]
        before = self.broker.retained("tavirel/desk1/#")
        r = subprocess.run([self.mqtt, *args], capture_output=True, text=True, timeout=20,
                           env=dict(os.environ, TAVIREL_MQTT_PASSWORD=PASSWORD))
        left = self.broker.retained("homeassistant/+/desk1/#")
        expect("--remove-discovery: exit 0, every config of the node removed", r.returncode == 0 and left == {},
              f"exit {r.returncode} {r.stderr} left {left}")
        left = self.broker.retained("tavirel/desk1/#")
        expect("  ... and its retained availability, lamp and state topics",
              "tavirel/desk1/red/state" in before and left == {}, f"before {before}, left {left}")


class Beside:
    """A scenario run in a thread of its own, its expectations kept until
    tell() says them, in order, where the scenario stands in the suite."""

    def __init__(self, scenario):
        self.name, self.said, self.error = scenario.__name__, [], None
        self.thread = threading.Thread(target=self._run, args=(scenario,), daemon=True)
        self.thread.start()

    def _run(self, scenario):
        try:
            scenario(lambda name, ok, detail="": self.said.append((name, ok, detail)) or ok)
        except Exception as error:  # said by tell(), in the main thread
            self.error = error

    def tell(self):
        self.thread.join(timeout=300)
        for name, ok, detail in self.said:
            expect(name, ok, detail)
        if self.thread.is_alive() or self.error:
            expect(f"{self.name} ran to its end", False, "still running after 300 s" if not self.error
                   else repr(self.error))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    options = parser.parse_args()
    build = os.path.abspath(options.build)
    for tool in ("mosquitto", "mosquitto_pub", "mosquitto_sub", "mosquitto_passwd", "openssl"):
        if not shutil.which(tool) and not os.path.exists(f"/usr/sbin/{tool}"):
            print(f"skipped: {tool} is not installed")
            return 77
    os.environ["PATH"] += ":/usr/sbin"
    work = tempfile.mkdtemp(prefix="mqtt-test.", dir="/tmp")
    suite = Suite(build, work)
    beside = []
    try:
        beside = [Beside(suite.broker_comes_and_goes), Beside(suite.silent_broker)]
        suite.command_line()
        suite.topics_and_payloads()
        suite.timed_states()
        suite.kept_timed_state()
        suite.persistent_session()
        suite.credentials_and_tls()
        for scenario in beside:
            scenario.tell()
        beside = []
        suite.refused_subscriptions()
        suite.two_nodes()
        suite.chosen_device()
        suite.replugged_lamp()
        suite.returned_lamp()
        suite.every_lamp()
        suite.other_makers()
        suite.arrived_lamp()
        suite.upgraded_node()
        suite.remove_discovery()
    finally:
        for scenario in beside:
            scenario.thread.join(timeout=300)
        suite.close()
        if results.failed == 0:
            shutil.rmtree(work, ignore_errors=True)
        else:
            print(f"logs kept in {work}")
    return results.finish()


if __name__ == "__main__":
    sys.exit(main())
