#!/usr/bin/env python3
"""A small HTTP server on 127.0.0.1 for tests that run the real curl.

It picks a free port and prints "PORT <n>" on its first line of output, then
serves until it is terminated. Routes (DIR is --root):

  /files/<path>            DIR/<path>, GET and HEAD
  /nohead/<path>           HEAD refused with 405, GET as /files/<path>
  /redirect/<path>         302 to /files/<path>
  /status/<code>           that status with a short HTML body (e.g. 404, 401, 500)
  /stall/<anything>        reads the request and never answers
  /delay/<seconds>/<path>  /files/<path>, answered only after <seconds>
  /trickle/<bps>/<path>    /files/<path> sent at about <bps> bytes per second
  /chunked/<bps>/<path>    the same in chunked encoding, its size never announced
  /gzip/<path>             /files/<path> compressed, with Content-Encoding: gzip
  /truncate/<path>         /files/<path> announced in full, but the connection
                           closes after the first half of the body (HEAD is
                           answered normally)
  .../get.php?username=&password=&type=&output=
                           Xtream playlist: DIR/xtream.m3u when the decoded
                           user name and password equal --xtream-user and
                           --xtream-pass, else 401
  .../xmltv.php?username=&password=
                           Xtream guide: DIR/xtream.xml, same check

Every request is appended to --log (when given) as "METHOD PATH" lines, so a
test can tell what curl asked for.
"""

import argparse
import gzip
import http.server
import os
import socketserver
import sys
import threading
import time
import urllib.parse


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "VeldTestServer/1.0"

    def log_message(self, fmt, *args):
        pass

    def _record(self):
        log = self.server.options.log
        if log:
            with self.server.log_lock, open(log, "a", encoding="utf-8") as f:
                f.write(f"{self.command} {self.path}\n")

    def _file(self, rel):
        root = os.path.realpath(self.server.options.root)
        path = os.path.realpath(os.path.join(root, urllib.parse.unquote(rel)))
        if not path.startswith(root + os.sep) or not os.path.isfile(path):
            return None
        with open(path, "rb") as f:
            return f.read()

    def _send(self, code, body=b"", headers=None, head=False, content_type="application/octet-stream"):
        self.send_response(code)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for k, v in (headers or {}).items():
            self.send_header(k, v)
        self.end_headers()
        if not head:
            self.wfile.write(body)

    def _status(self, code, head=False):
        body = f"<html><body>erro {code}</body></html>".encode()
        self._send(code, body, head=head, content_type="text/html")

    def _serve(self, head):
        self._record()
        parsed = urllib.parse.urlsplit(self.path)
        path = parsed.path
        query = urllib.parse.parse_qs(parsed.query, keep_blank_values=True)
        opts = self.server.options

        if path.endswith("/get.php") or path.endswith("/xmltv.php"):
            user = query.get("username", [None])[0]
            password = query.get("password", [None])[0]
            if user != opts.xtream_user or password != opts.xtream_pass:
                return self._status(401, head)
            name = "xtream.m3u" if path.endswith("/get.php") else "xtream.xml"
            body = self._file(name)
            if body is None:
                return self._status(404, head)
            return self._send(200, body, head=head)

        parts = path.lstrip("/").split("/", 1)
        route, rest = parts[0], parts[1] if len(parts) > 1 else ""

        if route == "files" or (route == "nohead" and not head):
            body = self._file(rest)
            return self._status(404, head) if body is None else self._send(200, body, head=head)
        if route == "nohead":
            return self._status(405, head)
        if route == "redirect":
            return self._send(302, b"", {"Location": "/files/" + rest}, head=head)
        if route == "status":
            try:
                code = int(rest.split("/")[0])
            except ValueError:
                code = 500
            return self._status(code, head)
        if route == "delay":
            seconds, _, rel = rest.partition("/")
            time.sleep(float(seconds))
            body = self._file(rel)
            return self._status(404, head) if body is None else self._send(200, body, head=head)
        if route == "stall":
            # Hold the connection open without a byte of answer until the
            # client gives up (or the server is terminated).
            deadline = time.monotonic() + 3600
            while time.monotonic() < deadline:
                time.sleep(0.2)
                if self.rfile.closed:
                    break
            return None
        if route in ("trickle", "chunked"):
            rate_text, _, rel = rest.partition("/")
            body = self._file(rel)
            if body is None:
                return self._status(404, head)
            rate = max(1, int(rate_text))
            chunked = route == "chunked"
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            if chunked:
                self.send_header("Transfer-Encoding", "chunked")
            else:
                self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            if head:
                return None
            chunk = max(1, rate // 10)
            try:
                for i in range(0, len(body), chunk):
                    piece = body[i:i + chunk]
                    self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece) if chunked else piece)
                    self.wfile.flush()
                    time.sleep(chunk / rate)
                if chunked:
                    self.wfile.write(b"0\r\n\r\n")
            except (BrokenPipeError, ConnectionResetError):
                pass
            return None
        if route == "truncate":
            body = self._file(rest)
            if body is None:
                return self._status(404, head)
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            if not head:
                self.wfile.write(body[:len(body) // 2])
                self.wfile.flush()
                self.close_connection = True
            return None
        if route == "gzip":
            body = self._file(rest)
            if body is None:
                return self._status(404, head)
            return self._send(200, gzip.compress(body), {"Content-Encoding": "gzip"}, head=head)
        return self._status(404, head)

    def do_GET(self):
        try:
            self._serve(head=False)
        except (BrokenPipeError, ConnectionResetError):
            pass

    def do_HEAD(self):
        try:
            self._serve(head=True)
        except (BrokenPipeError, ConnectionResetError):
            pass


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--log")
    parser.add_argument("--xtream-user", default="usuario")
    parser.add_argument("--xtream-pass", default="senha")
    options = parser.parse_args()
    server = Server(("127.0.0.1", 0), Handler)
    server.options = options
    server.log_lock = threading.Lock()
    sys.stdout.write(f"PORT {server.server_address[1]}\n")
    sys.stdout.flush()
    try:
        server.serve_forever(poll_interval=0.1)
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
