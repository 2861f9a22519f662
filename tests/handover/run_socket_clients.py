#!/usr/bin/env python3
"""Clients of the tray's run socket for run_socket_test.sh.

  run_socket_clients.py run PATH HEX-RECORD SECONDS
      sends one record and prints the tray's answer, or "no answer: WHY" when
      none came within SECONDS of connecting.
  run_socket_clients.py hold PATH COUNT STATUS-FILE
      opens COUNT connections that never send a thing (each connect bounded
      by a second: one the socket's queue cannot take is not counted)
      and keeps them open, for at most a minute; STATUS-FILE says, every
      tenth of a second, "OPENED CLOSED": how many connected, and how many
      of those the tray has closed since.
"""
import os
import select
import socket
import struct
import sys
import time


def connected(path, seconds):
    """A blocking connection, its connect bounded as lampctl bounds its own
    (SO_SNDTIMEO): one waits while the socket's queue is full."""
    connection = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
    whole = int(seconds)
    bound = struct.pack("ll", whole, int((seconds - whole) * 1e6))
    connection.setsockopt(socket.SOL_SOCKET, socket.SO_SNDTIMEO, bound)
    try:
        connection.connect(path)
    except OSError:
        connection.close()
        raise
    return connection


def run(path, record, seconds):
    started = time.monotonic()
    try:
        connection = connected(path, seconds)
        connection.send(bytes.fromhex(record))
        left = max(0.0, seconds - (time.monotonic() - started))
        readable, _, _ = select.select([connection], [], [], left)
        print(connection.recv(1024).decode() if readable else "no answer: none in time")
    except OSError as error:
        print(f"no answer: {error}")


def hold(path, count, status_file):
    held = []
    for _ in range(count):
        try:
            held.append(connected(path, 1.0))
        except OSError:
            pass
    closed = set()
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        for connection in held:
            if connection in closed:
                continue
            readable, _, _ = select.select([connection], [], [], 0)
            if readable and connection.recv(64) == b"":
                closed.add(connection)
        with open(status_file + ".new", "w") as status:
            status.write(f"{len(held)} {len(closed)}\n")
        os.replace(status_file + ".new", status_file)
        time.sleep(0.1)


if __name__ == "__main__":
    if sys.argv[1] == "run":
        run(sys.argv[2], sys.argv[3], float(sys.argv[4]))
    else:
        hold(sys.argv[2], int(sys.argv[3]), sys.argv[4])
