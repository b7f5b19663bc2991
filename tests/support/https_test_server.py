#!/usr/bin/env python3
"""https_test_server.py: a small HTTPS server for the HTTPS client's tests.

Every request to /case/NAME[/...] is recorded in DIR as NAME.head (the
request line and the headers as received, CRLF-separated) and NAME.body (the
body bytes), and answered from the script DIR/NAME.answer, a JSON object read
at that moment:

  {"status": 200, "body": "text", "headers": {"X-Name": "value"},
   "gzip": true,            # body sent gzip-compressed with Content-Encoding: gzip
   "gzip_cut": true,        # with "gzip": only the first half of the gzip data
   "zeros": N,              # body of N zero bytes instead of "body"
   "location": "/case/b",   # sent as Location (use with a 3xx status)
   "delay": 0.8,            # seconds before anything is sent
   "trickle_head": 0.1,     # seconds between the bytes of the status line and headers
   "trickle_body": 0.1,     # seconds between the bytes of the body
   "content_length": N,     # announced instead of the body's length (null: none); the
                            # connection closes after the body
   "silent": true}          # accept, read the request, never answer

The TLS handshake runs on each connection's own thread, so a client that
never finishes it holds up no other.

Usage: https_test_server.py --port N --cert PEM --key PEM --dir DIR
"""

import argparse
import gzip
import json
import os
import re
import ssl
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

# Servers must take the absolute form of a request target too (Wine's
# WinHTTP sends it inside a proxy tunnel).
CASE_PATH = re.compile(r"^(?:https?://[^/]+)?/case/([A-Za-z0-9_-]+)")
ZEROS_BLOCK = bytes(1 << 20)


def gzip_of_zeros(count):
    """gzip data of `count` zero bytes: members of a MiB each, one after the other."""
    whole, rest = divmod(count, len(ZEROS_BLOCK))
    return gzip.compress(ZEROS_BLOCK) * whole + (gzip.compress(bytes(rest)) if rest else b"")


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
            self._answer(404, b"no case in path\n", {}, {})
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
        if "zeros" in answer:
            data = bytes(answer["zeros"])
        else:
            data = answer.get("body", "").encode("utf-8")
        headers = dict(answer.get("headers", {}))
        if answer.get("gzip"):
            data = gzip_of_zeros(answer["zeros"]) if "zeros" in answer else gzip.compress(data)
            if answer.get("gzip_cut"):
                data = data[:len(data) // 2]
            headers["Content-Encoding"] = "gzip"
        if "location" in answer:
            headers["Location"] = answer["location"]
        time.sleep(answer.get("delay", 0))
        try:
            self._answer(answer.get("status", 200), data, headers, answer)
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            # The client gave up, as the time-limit tests want it to.
            self.close_connection = True

    def _answer(self, status, data, headers, answer):
        announced = answer.get("content_length", len(data))
        if announced != len(data):
            self.close_connection = True
        lines = [f"HTTP/1.1 {status} {self.responses.get(status, ('',))[0]}\r\n"]
        lines += [f"{name}: {value}\r\n" for name, value in headers.items()]
        if announced is not None:
            lines.append(f"Content-Length: {announced}\r\n")
        lines.append("\r\n")
        self._write("".join(lines).encode("latin-1"), answer.get("trickle_head", 0))
        self._write(data, answer.get("trickle_body", 0))

    def _write(self, data, pause):
        if not pause:
            self.wfile.write(data)
            return
        for i in range(len(data)):
            self.wfile.write(data[i:i + 1])
            self.wfile.flush()
            time.sleep(pause)

    do_GET = do_PUT = do_POST = do_DELETE = do_PATCH = _handle


class TlsServer(ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, address, context):
        super().__init__(address, Handler)
        self.context = context

    def finish_request(self, request, client_address):
        # Runs on the connection's own thread.
        try:
            tls = self.context.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError):
            return
        try:
            Handler(tls, client_address, self)
        except (ssl.SSLError, OSError):
            pass
        finally:
            tls.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--dir", required=True)
    opts = parser.parse_args()
    Handler.record_dir = opts.dir
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(opts.cert, opts.key)
    server = TlsServer(("0.0.0.0", opts.port), context)
    try:
        server.serve_forever()
    finally:
        Handler.stop.set()


if __name__ == "__main__":
    main()
