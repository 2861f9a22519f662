#!/usr/bin/env python3
"""How soon a lamp plugged back in shows its signal again, with the real
tavireld or the real tavirel-mqtt.

Runs the program under with_emulated_lamp --pull-on-usr1 --return-on-usr2 and
sets a signal (tavireld: over its webhook; tavirel-mqtt: red on from a real
Mosquitto broker), then SAMPLES times pulls the lamp out and plugs it back in
as the next hidraw node (its old node and sysfs gone, dark) and takes the time
from the signal that plugs it back in (before its node exists) to the first
report the new node gets. Prints the median in milliseconds.

Usage: lamp_return.py BUILD_DIR [SAMPLES] [tavireld | tavirel-mqtt]
"""

import http.client
import json
import os
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time

TOKEN = "lamp-return-bench-token-0123456789"
DEADLINE_S = 5  # far above the target: a sample that takes longer is a failure


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait(condition, what):
    end = time.monotonic() + DEADLINE_S
    while time.monotonic() < end:
        if condition():
            return
        time.sleep(0.001)
    raise TimeoutError(f"lamp_return.py: {what} did not happen within {DEADLINE_S} s")


# The testbed holds at most eight nodes, and each plug-back takes a new one:
# the samples are taken in rounds, each with a fresh emulator and tavireld.
PER_ROUND = 5


def tavireld(build, work, env, stderr):
    """tavireld with a webhook: its command line, and how to set the signal."""
    config = os.path.join(work, "tavirel")
    os.makedirs(config, exist_ok=True)
    port = free_port()
    with open(os.path.join(config, "signals.toml"), "w") as f:
        f.write(f'[webhook]\nlisten = "127.0.0.1:{port}"\n')
    token = os.path.join(config, "webhook.token")
    with open(token, "w") as f:
        f.write(TOKEN + "\n")
    os.chmod(token, 0o600)

    def put():
        try:
            connection = http.client.HTTPConnection("127.0.0.1", port, timeout=2)
            connection.request("PUT", "/signals/busy", json.dumps({"command": "red on"}),
                               {"Authorization": f"Bearer {TOKEN}", "Content-Type": "application/json"})
            return connection.getresponse().status == 200
        except OSError:
            return False

    return [f"{build}/daemon/tavireld"], put, []


def tavirel_mqtt(build, work, env, stderr):
    """tavirel-mqtt on a broker of its own: its command line, how to set the
    signal, and the broker to end."""
    port = free_port()
    config = os.path.join(work, "mosquitto.conf")
    with open(config, "w") as f:
        f.write(f"listener {port} 127.0.0.1\nallow_anonymous true\n")
    mosquitto = shutil.which("mosquitto") or "/usr/sbin/mosquitto"
    broker = subprocess.Popen([mosquitto, "-c", config], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    # No running tray program to hand the command to: a session bus nobody is on.
    env["DBUS_SESSION_BUS_ADDRESS"] = f"unix:path={work}/no-session-bus"
    log = stderr.name

    def command():
        with open(log) as f:
            if "connected to" not in f.read():
                return False
        return subprocess.run(["mosquitto_pub", "-p", str(port), "-q", "1", "-t", "tavirel/bench/command",
                               "-m", "red on"], capture_output=True).returncode == 0

    return ([f"{build}/mqtt/tavirel-mqtt", "--broker", f"mqtt://127.0.0.1:{port}", "--node", "bench"], command,
            [broker])


PROGRAMS = {"tavireld": tavireld, "tavirel-mqtt": tavirel_mqtt}


def round_of(build, work, samples, program):
    """Times of samples plug-backs, in milliseconds, with one program."""
    reports = os.path.join(work, "reports")
    open(reports, "w").close()
    log = os.path.join(work, "stderr")
    open(log, "w").close()
    stderr = open(log, "a")  # appended to, so reading it moves nothing

    def said(line):
        with open(log) as f:
            return f.read().count(line)

    env = dict(os.environ, XDG_CONFIG_HOME=work, TMPDIR="/tmp")
    command, put, others = PROGRAMS[program](build, work, env, stderr)
    emulator = subprocess.Popen(
        [f"{build}/tests/umockdev/with_emulated_lamp", "--report-log", reports, "--pull-on-usr1",
         "--return-on-usr2", "--", *command], env=env, stderr=stderr)
    try:
        wait(put, "the first signal")
        wait(lambda: os.path.getsize(reports) > 0, "the signal's first report")
        times = []
        for sample in range(samples):
            pulled = said("lamps pulled out")
            emulator.send_signal(signal.SIGUSR1)
            wait(lambda: said("lamps pulled out") > pulled, "the pull")
            time.sleep(0.3)  # the program has seen it go
            back = said("plugged back in as")
            before = os.path.getsize(reports)
            start = time.perf_counter()
            emulator.send_signal(signal.SIGUSR2)
            wait(lambda: os.path.getsize(reports) > before, f"sample {sample + 1}'s first report")
            times.append((time.perf_counter() - start) * 1000)
            # The emulator hears the next signal only once it is done with this one.
            wait(lambda: said("plugged back in as") > back, "the plug-back's end")
            time.sleep(0.1)
        return times
    except TimeoutError:
        with open(log) as f:
            sys.stderr.write(f.read())
        raise
    finally:
        children = subprocess.run(["ps", "-o", "pid=", "--ppid", str(emulator.pid)], capture_output=True,
                                  text=True).stdout.split()
        for child in children:
            os.kill(int(child), signal.SIGTERM)
        emulator.wait(timeout=10)
        for other in others:
            other.terminate()
            other.wait(timeout=10)


def main():
    build = sys.argv[1]
    samples = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    program = sys.argv[3] if len(sys.argv) > 3 else "tavireld"
    if program not in PROGRAMS:
        sys.exit(__doc__)
    times = []
    try:
        while len(times) < samples:
            with tempfile.TemporaryDirectory(dir="/tmp") as work:
                times += round_of(build, work, min(PER_ROUND, samples - len(times)), program)
    except TimeoutError as error:
        sys.exit(str(error))
    print(f"{statistics.median(times):.1f}")


if __name__ == "__main__":
    main()
