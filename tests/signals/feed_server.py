#!/usr/bin/env python3
"""A real HTTP and HTTPS server on 127.0.0.1 serving cctray fixtures, for the
feed poller's tests: feed_server.py -- TEST-PROGRAM [ARGS...]

It makes a throw-away certificate for 127.0.0.1 with openssl, serves the
fixtures below over plain HTTP and over TLS on ports the system picks, and
runs the test program with
  TAVIREL_FEED_HTTP   http://127.0.0.1:PORT
  TAVIREL_FEED_HTTPS  https://127.0.0.1:PORT
  TAVIREL_FEED_CA     the certificate, to trust as a CA file
  TAVIREL_FEED_LOG    a file with one line per request: the path and the
                      If-None-Match and If-Modified-Since it carried
  TAVIREL_FEED_AUTH_LOG  one line per request under /auth/: the path, the Host,
                      the Authorization and the PRIVATE-TOKEN it carried
  TAVIREL_FEED_FILES  a folder the test writes: /files/NAME answers NAME's
                      bytes, with the status in NAME.status when there is one
                      ("drop": the connection closes with no answer)
Its exit status is the program's; 77 (skipped) when openssl is missing.
"""
import base64
import http.server
import os
import shutil
import ssl
import subprocess
import sys
import tempfile
import threading
import urllib.parse

PASSING = b"""<?xml version="1.0" encoding="UTF-8"?>
<Projects>
  <Project name="api" activity="Sleeping" lastBuildStatus="Success" lastBuildLabel="12"/>
  <Project name="web" activity="Sleeping" lastBuildStatus="Success" lastBuildLabel="7"/>
</Projects>
"""
FAILING = b"""<Projects>
  <Project name="api" activity="Sleeping" lastBuildStatus="Failure"/>
  <Project name="web" activity="Sleeping" lastBuildStatus="Success"/>
</Projects>
"""
BUILDING = b"""<Projects>
  <Project name="api" activity="Building" lastBuildStatus="Success"/>
  <Project name="web" activity="Building" lastBuildStatus="Success"/>
</Projects>
"""
MALFORMED = b"""<Projects>
  <Project name="api" activity="Sleeping" lastBuildStatus="Success">
</Projects>
"""
# CruiseControl.NET's queued build, and a value no format lists in a project
# that is not followed.
PENDING = b"""<Projects>
  <Project name="api" activity="Pending" lastBuildStatus="Success"/>
  <Project name="tools" activity="Queued" lastBuildStatus="Mended"/>
</Projects>
"""
# As a Windows server sends it: UTF-16 with a byte order mark.
UTF16 = ('<?xml version="1.0" encoding="utf-16"?>\n' + FAILING.decode()).encode("utf-16")
SIGN_IN = b"<!DOCTYPE html><html><body><form>Sign in</form></body></html>"
# The credentials /auth/ wants.
USER, PASSWORD, TOKEN, PRIVATE_TOKEN = "ada", "pass word 1", "feed-token-0123456789", "glpat-0123456789"

# Over the tests' cap of 64 KiB, sent in pieces as a large feed would be.
HUGE_PROJECT = b'<Project name="p" activity="Sleeping" lastBuildStatus="Success"/>\n'
HUGE_COUNT = 16 * 1024

ETAG = '"v1"'
LAST_MODIFIED = "Tue, 15 Dec 2026 10:00:00 GMT"
SLOWEST = 300  # seconds a slow answer waits at most: longer than the test's own limit
stopping = threading.Event()
log_lock = threading.Lock()


class Fixtures(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, format, *args):
        pass

    def record(self):
        with log_lock, open(os.environ["TAVIREL_FEED_LOG"], "a") as log:
            log.write(f"{self.path} {self.headers.get('If-None-Match', '-')} "
                      f"{self.headers.get('If-Modified-Since', '-')}\n")

    def answer(self, status, body=b"", headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Type", "application/xml")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        try:
            self.wfile.write(body)
        except (BrokenPipeError, ConnectionResetError):
            pass  # the client gave up first (a timeout, a poller stopped): what the test wanted

    def record_auth(self):
        with log_lock, open(os.environ["TAVIREL_FEED_AUTH_LOG"], "a") as log:
            log.write(f"{self.path} {self.headers.get('Host', '-')} "
                      f"{self.headers.get('Authorization', '-')} {self.headers.get('PRIVATE-TOKEN', '-')}\n")

    def auth(self, path):
        self.record_auth()
        basic = "Basic " + base64.b64encode(f"{USER}:{PASSWORD}".encode()).decode()
        wanted = {"/auth/basic.xml": ("Authorization", basic),
                  "/auth/bearer.xml": ("Authorization", "Bearer " + TOKEN),
                  "/auth/header.xml": ("PRIVATE-TOKEN", PRIVATE_TOKEN)}
        query = urllib.parse.parse_qs(urllib.parse.urlsplit(self.path).query)
        if path == "/auth/away.xml":
            # To another host name of this same server: what arrives there
            # is logged with the Host it was sent to.
            port = self.server.server_address[1]
            self.answer(302, headers=[("Location", f"http://localhost:{port}/auth/seen.xml")])
        elif path == "/auth/here.xml":
            self.answer(302, headers=[("Location", query.get("to", ["/auth/basic.xml"])[0])])
        elif path == "/auth/seen.xml":
            self.answer(200, PASSING)
        elif path in wanted:
            name, value = wanted[path]
            if self.headers.get(name) == value:
                self.answer(200, PASSING)
            else:
                self.answer(401, b"who are you", [("WWW-Authenticate", 'Basic realm="ci"')])
        else:
            self.answer(404, b"not here")

    def from_folder(self, name):
        folder = os.environ["TAVIREL_FEED_FILES"]
        if "/" in name or name.startswith("."):
            return self.answer(404, b"not here")
        status = 200
        try:
            with open(os.path.join(folder, name + ".status")) as mode:
                word = mode.read().strip()
            if word == "drop":
                self.close_connection = True
                return
            status = int(word)
        except FileNotFoundError:
            pass
        try:
            with open(os.path.join(folder, name), "rb") as body:
                self.answer(status, body.read())
        except FileNotFoundError:
            self.answer(404, b"not here")

    def do_GET(self):
        self.record()
        path = urllib.parse.urlsplit(self.path).path
        fixed = {"/passing.xml": PASSING, "/failing.xml": FAILING, "/building.xml": BUILDING,
                 "/malformed.xml": MALFORMED, "/pending.xml": PENDING, "/utf16.xml": UTF16,
                 "/sign-in.xml": SIGN_IN}
        if path.startswith("/auth/"):
            self.auth(path)
        elif path.startswith("/files/"):
            self.from_folder(path[len("/files/"):])
        elif path == "/downgrade.xml":
            self.answer(302, headers=[("Location", os.environ["TAVIREL_FEED_HTTP"] + "/passing.xml")])
        elif path in fixed:
            self.answer(200, fixed[path])
        elif path == "/etag.xml":
            if self.headers.get("If-None-Match") == ETAG:
                self.answer(304, headers=[("ETag", ETAG)])
            else:
                self.answer(200, PASSING, [("ETag", ETAG)])
        elif path == "/last-modified.xml":
            if self.headers.get("If-Modified-Since") == LAST_MODIFIED:
                self.answer(304)
            else:
                self.answer(200, FAILING, [("Last-Modified", LAST_MODIFIED)])
        elif path == "/moved.xml":
            self.answer(302, headers=[("Location", "/building.xml")])
        elif path == "/slow.xml":
            stopping.wait(SLOWEST)
            self.answer(200, PASSING)
        elif path == "/huge.xml":
            self.send_response(200)
            self.send_header("Content-Length", str(len(HUGE_PROJECT) * HUGE_COUNT + 21))
            self.end_headers()
            try:
                self.wfile.write(b"<Projects>\n")
                for _ in range(HUGE_COUNT):
                    self.wfile.write(HUGE_PROJECT)
                self.wfile.write(b"</Projects>")
            except (BrokenPipeError, ConnectionResetError):
                pass  # the client stopped reading at its cap, as it should
        else:
            self.answer(404, b"not here")


def serve(server):
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    return thread


def main():
    if "--" not in sys.argv:
        print(__doc__, file=sys.stderr)
        return 2
    command = sys.argv[sys.argv.index("--") + 1:]
    if shutil.which("openssl") is None:
        print("SKIP: openssl is not installed", file=sys.stderr)
        return 77
    with tempfile.TemporaryDirectory(prefix="tavirel-feed-") as scratch:
        cert = os.path.join(scratch, "cert.pem")
        key = os.path.join(scratch, "key.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key,
                        "-out", cert, "-days", "1", "-subj", "/CN=127.0.0.1",
                        "-addext", "subjectAltName=IP:127.0.0.1"],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.environ["TAVIREL_FEED_LOG"] = os.path.join(scratch, "requests.log")
        open(os.environ["TAVIREL_FEED_LOG"], "w").close()
        os.environ["TAVIREL_FEED_AUTH_LOG"] = os.path.join(scratch, "auth.log")
        open(os.environ["TAVIREL_FEED_AUTH_LOG"], "w").close()
        os.environ["TAVIREL_FEED_FILES"] = os.path.join(scratch, "files")
        os.mkdir(os.environ["TAVIREL_FEED_FILES"])

        plain = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Fixtures)
        secure = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Fixtures)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        secure.socket = context.wrap_socket(secure.socket, server_side=True)
        for server in (plain, secure):
            server.daemon_threads = True
            serve(server)

        os.environ["TAVIREL_FEED_HTTP"] = f"http://127.0.0.1:{plain.server_address[1]}"
        environment = dict(os.environ,
                           TAVIREL_FEED_HTTP=f"http://127.0.0.1:{plain.server_address[1]}",
                           TAVIREL_FEED_HTTPS=f"https://127.0.0.1:{secure.server_address[1]}",
                           TAVIREL_FEED_CA=cert,
                           # a proxy of the machine's must not stand between
                           # the test and its server
                           no_proxy="127.0.0.1,localhost", NO_PROXY="127.0.0.1,localhost")
        try:
            return subprocess.run(command, env=environment, timeout=240).returncode
        finally:
            stopping.set()
            plain.shutdown()
            secure.shutdown()


if __name__ == "__main__":
    sys.exit(main())
