#!/usr/bin/env python3
"""https_test_server.py: a small HTTPS server for the HTTPS client's tests.

Every request to /case/NAME[/...] is recorded in DIR as NAME.head (the
request line and the headers as received, CRLF-separated) and NAME.body (the
body bytes), and answered from the script DIR/NAME.answer, a JSON object read
at that moment:

  {"status": 200, "body": "text", "headers": {"X-Name": "value"},
   "gzip": true,            # body sent gzip-compressed with Content-Encoding: gzip
   "location": "/case/b",   # sent as Location (use with a 3xx status)
   "silent": true}          # accept, read the request, never answer

Usage: https_test_server.py --port N --cert PEM --key PEM --dir DIR
"""

import argparse
import gzip
import json
import os
import re
import ssl
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

# Servers must take the absolute form of a request target too (Wine's
# WinHTTP sends it inside a proxy tunnel).
CASE_PATH = re.compile(r"^(?:https?://[^/]+)?/case/([A-Za-z0-9_-]+)")


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    record_dir = "."
    stop = threading.Event()

    def log_message(self, format, *args):  # noqa: A002 - the base class's name
        pass

    def _handle(self):
        match = CASE_PATH.match(self.path)
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length) if length else b""
        if not match:
            self._answer(404, b"no case in path\n", {})
            return
        case = match.group(1)
        head = self.requestline + "\r\n" + "".join(f"{k}: {v}\r\n" for k, v in self.headers.items())
        with open(os.path.join(self.record_dir, case + ".head"), "wb") as f:
            f.write(head.encode("latin-1"))
        with open(os.path.join(self.record_dir, case + ".body"), "wb") as f:
            f.write(body)
        try:
            with open(os.path.join(self.record_dir, case + ".answer"), "rb") as f:
                answer = json.load(f)
        except FileNotFoundError:
            answer = {"status": 404, "body": "no answer scripted\n"}
        if answer.get("silent"):
            self.close_connection = True
            self.stop.wait()
            return
        data = answer.get("body", "").encode("utf-8")
        headers = dict(answer.get("headers", {}))
        if answer.get("gzip"):
            data = gzip.compress(data)
            headers["Content-Encoding"] = "gzip"
        if "location" in answer:
            headers["Location"] = answer["location"]
        self._answer(answer.get("status", 200), data, headers)

    def _answer(self, status, data, headers):
        self.send_response(status)
        for name, value in headers.items():
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    do_GET = do_PUT = do_POST = do_DELETE = do_PATCH = _handle


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--dir", required=True)
    opts = parser.parse_args()
    Handler.record_dir = opts.dir
    server = ThreadingHTTPServer(("0.0.0.0", opts.port), Handler)
    server.daemon_threads = True
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(opts.cert, opts.key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    try:
        server.serve_forever()
    finally:
        Handler.stop.set()


if __name__ == "__main__":
    main()
