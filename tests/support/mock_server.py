#!/usr/bin/env python3
"""mock_server.py: the mock management server of the tests, over HTTPS.

It answers the agent's exchanges with the management server, records every
request byte for byte and answers each from a script that the test sets.
Everything it keeps lies in one directory DIR, so that a Python test and a
Windows test program under Wine (through the Z: drive) both reach it as
plain files:

  DIR/requests/NNNNNN.head      every request, numbered from 000001 in the
  DIR/requests/NNNNNN.body      order its reading ended: the request line and
  DIR/requests/NNNNNN.answer    the headers as received (CRLF-separated), the
                                body bytes, and the answer given (an answer
                                object as below, with "route", "status" and
                                "body" filled in). The .head is written last;
                                all three lie there before the answer's first
                                byte is sent.
  DIR/script/ROUTE.json         a queue of answers for ROUTE: a JSON array of
                                answer objects; each request of the route
                                takes the first one and the rest are written
                                back.
  DIR/script/ROUTE.default.json one answer object, given whenever ROUTE's
                                queue is empty, in place of the built-in one.
  DIR/config/TYPE               the configuration text that the config route
                                serves for beats type TYPE.
  DIR/files/PATH                a file offered under GET /PATH (an update
                                package, for example).

Routes and what they answer when nothing is scripted (a request target in
absolute form is taken as its path; a query is ignored):

  register  PUT /agent/register            200 {"id":"<a new UUID each time>"}
  status    PUT /agent/<id>/status         200 {"version":"","update_url":"",
                                           "agent":{"insecure_skip_verify":false,
                                           "check_interval_seconds":0,"agents":{}}}
  config    GET /agent/<id>/config/<type>  200 {"config":"<DIR/config/TYPE>"}
                                           when that file exists, else
                                           404 {"code":"config_not_found"}
  file      any other GET                  200 with DIR/files/PATH, else 404
  (none)    any other request              404, or 405 for a path above asked
                                           with another method; not scriptable

The HTTPS client's tests have routes of their own, kept as they were: a
request to /case/NAME[/...] (any method) is recorded in DIR/NAME.head and
DIR/NAME.body as well and answered from the single answer DIR/NAME.answer,
read at that moment (404 when there is none).

An answer object (every key may be left out):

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

A script that cannot be read is answered with 500 and a line on standard
error, so that the test sees it. A request whose body ends before its
Content-Length is neither answered nor recorded, only named in a line on
standard error.

The TLS handshake runs on each connection's own thread, so a client that
never finishes it holds up no other.

Usage: mock_server.py --port N --cert PEM --key PEM --dir DIR [--address ADDR]

The certificate file may hold the chain after the server's certificate. From
Python, MockDir below sets scripts and reads records.
"""

import argparse
import gzip
import json
import os
import re
import ssl
import sys
import threading
import time
import uuid
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from typing import NamedTuple
from urllib.parse import unquote

# Servers must take the absolute form of a request target too (Wine's
# WinHTTP sends it inside a proxy tunnel).
ABSOLUTE_FORM = re.compile(r"^https?://[^/]+")
CASE_PATH = re.compile(r"^/case/([A-Za-z0-9_-]+)")
REGISTER_PATH = re.compile(r"^/agent/register$")
STATUS_PATH = re.compile(r"^/agent/[^/]*/status$")
CONFIG_PATH = re.compile(r"^/agent/[^/]*/config/([^/]*)$")
PLAIN_NAME = re.compile(r"^(?!\.\.?$)[A-Za-z0-9_.-]+$")
ZEROS_BLOCK = bytes(1 << 20)
ZERO_STATUS_ANSWER = ('{"version":"","update_url":"","agent":{"insecure_skip_verify":false,'
                      '"check_interval_seconds":0,"agents":{}}}')


def compact(value):
    return json.dumps(value, separators=(",", ":"), ensure_ascii=False)


def gzip_of_zeros(count):
    """gzip data of `count` zero bytes: members of a MiB each, one after the other."""
    whole, rest = divmod(count, len(ZEROS_BLOCK))
    return gzip.compress(ZEROS_BLOCK) * whole + (gzip.compress(bytes(rest)) if rest else b"")


def write_atomically(path, data):
    temporary = f"{path}.{threading.get_ident()}.tmp"
    with open(temporary, "wb") as f:
        f.write(data)
    os.replace(temporary, path)


def request_path(target):
    """The path of a request target, without scheme, host and query."""
    return ABSOLUTE_FORM.sub("", target).split("?", 1)[0]


def route_of(method, path):
    """(route, detail) for a request: detail is the config's type or the file's path."""
    if REGISTER_PATH.match(path):
        return ("register", None) if method == "PUT" else ("wrong method", None)
    if STATUS_PATH.match(path):
        return ("status", None) if method == "PUT" else ("wrong method", None)
    config = CONFIG_PATH.match(path)
    if config:
        return ("config", unquote(config.group(1))) if method == "GET" else ("wrong method", None)
    return ("file", path) if method == "GET" else ("none", None)


class MockState:
    """The scripts and records in DIR, shared by every connection's thread."""

    def __init__(self, directory):
        self.dir = directory
        self.lock = threading.Lock()
        self.count = 0
        for sub in ("requests", "script", "config", "files"):
            os.makedirs(os.path.join(directory, sub), exist_ok=True)

    def _script(self, name):
        return os.path.join(self.dir, "script", name)

    def _queued_answer(self, route):
        path = self._script(route + ".json")
        if os.path.exists(path):
            with open(path, "rb") as f:
                queue = json.load(f)
            if not isinstance(queue, list) or not all(isinstance(a, dict) for a in queue):
                raise ValueError(f"{path} is no JSON array of answer objects")
            if queue:
                write_atomically(path, json.dumps(queue[1:]).encode())
                return queue[0]
        path = self._script(route + ".default.json")
        if os.path.exists(path):
            with open(path, "rb") as f:
                answer = json.load(f)
            if not isinstance(answer, dict):
                raise ValueError(f"{path} is no answer object")
            return answer
        return None

    def _builtin_answer(self, route, detail):
        if route == "register":
            return {"status": 200, "body": compact({"id": str(uuid.uuid4())})}
        if route == "status":
            return {"status": 200, "body": ZERO_STATUS_ANSWER}
        if route == "config":
            path = os.path.join(self.dir, "config", detail)
            if PLAIN_NAME.match(detail) and os.path.isfile(path):
                with open(path, "rb") as f:
                    return {"status": 200, "body": compact({"config": f.read().decode("utf-8")})}
            return {"status": 404, "body": '{"code":"config_not_found"}'}
        if route == "file":
            data = self._offered_file(detail)
            if data is not None:
                return {"status": 200, "body_bytes": data,
                        "headers": {"Content-Type": "application/octet-stream"}}
            return {"status": 404, "body": "no such file\n"}
        if route == "wrong method":
            return {"status": 405, "body": "method not allowed\n"}
        return {"status": 404, "body": "no such route\n"}

    def _offered_file(self, path):
        parts = [unquote(part) for part in path.split("/")[1:]]
        if not parts or not all(PLAIN_NAME.match(part) for part in parts):
            return None
        full = os.path.join(self.dir, "files", *parts)
        if not os.path.isfile(full):
            return None
        with open(full, "rb") as f:
            return f.read()

    def answer_and_record(self, method, path, head, body, case_answer=None):
        """The answer to a request, once its record is written; a case's answer is given."""
        with self.lock:
            route, detail = ("case", None) if case_answer is not None else route_of(method, path)
            try:
                answer = case_answer
                if route in ("register", "status", "config", "file"):
                    answer = self._queued_answer(route)
                if answer is None:
                    answer = self._builtin_answer(route, detail)
            except (OSError, ValueError) as error:
                print(f"mock_server: {error}", file=sys.stderr, flush=True)
                answer = {"status": 500, "body": f"script unreadable: {error}\n"}
            answer = dict(answer, route=route)
            answer.setdefault("status", 200)
            if "body_bytes" not in answer:
                answer.setdefault("body", "")
            self._record(head, body, answer)
            return answer

    def _record(self, head, body, answer):
        # Two servers may share a directory (the HTTPS client's world runs
        # two): a number is claimed by creating its .body file.
        while True:
            self.count += 1
            stem = os.path.join(self.dir, "requests", f"{self.count:06d}")
            try:
                claimed = os.open(stem + ".body", os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644)
                break
            except FileExistsError:
                continue
        with os.fdopen(claimed, "wb") as f:
            f.write(body)
        shown = {key: value for key, value in answer.items() if key != "body_bytes"}
        write_atomically(stem + ".answer", compact(shown).encode("utf-8"))
        write_atomically(stem + ".head", head)


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # Set per server (MockHttpServer): its scripts and records, and the end of
    # its silent answers.
    state = None
    stop = None

    def log_message(self, format, *args):  # noqa: A002 - the base class's name
        pass

    def _handle(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length) if length else b""
        if len(body) < length:
            # The client left before its body was whole: no server acts on
            # half a request.
            print(f"mock_server: {self.requestline}: the body ended after {len(body)} of {length} bytes",
                  file=sys.stderr, flush=True)
            self.close_connection = True
            return
        head = (self.requestline + "\r\n" + "".join(f"{k}: {v}\r\n" for k, v in self.headers.items()))
        head = head.encode("latin-1")
        path = request_path(self.path)
        case = CASE_PATH.match(path)
        case_answer = self._case_answer(case.group(1), head, body) if case else None
        self._send(self.state.answer_and_record(self.command, path, head, body, case_answer))

    def _case_answer(self, case, head, body):
        directory = self.state.dir
        with open(os.path.join(directory, case + ".head"), "wb") as f:
            f.write(head)
        with open(os.path.join(directory, case + ".body"), "wb") as f:
            f.write(body)
        try:
            with open(os.path.join(directory, case + ".answer"), "rb") as f:
                return json.load(f)
        except FileNotFoundError:
            return {"status": 404, "body": "no answer scripted\n"}

    def _send(self, answer):
        if answer.get("silent"):
            self.close_connection = True
            self.stop.wait()
            return
        if "zeros" in answer:
            data = bytes(answer["zeros"])
        elif "body_bytes" in answer:
            data = answer["body_bytes"]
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


class MockHttpServer(ThreadingHTTPServer):
    """Over TLS with a context, over plain HTTP without one."""
    daemon_threads = True

    def __init__(self, address, context, state):
        handler = type("BoundHandler", (Handler,), {"state": state, "stop": threading.Event()})
        super().__init__(address, handler)
        self.context = context

    def finish_request(self, request, client_address):
        # Runs on the connection's own thread.
        if self.context is None:
            stream = request
        else:
            try:
                stream = self.context.wrap_socket(request, server_side=True)
            except (ssl.SSLError, OSError):
                return
        try:
            self.RequestHandlerClass(stream, client_address, self)
        except (ssl.SSLError, OSError):
            pass
        finally:
            stream.close()

    def server_close(self):
        self.RequestHandlerClass.stop.set()
        super().server_close()


def make_server(address, port, cert, key, directory):
    """A server bound to (address, port), not yet serving; port 0 takes a free one.
    Without a certificate it speaks plain HTTP."""
    context = None
    if cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
    return MockHttpServer((address, port), context, MockState(directory))


class Recorded(NamedTuple):
    """One recorded request and the answer it was given."""
    method: str
    target: str
    headers: list
    body: bytes
    answer: dict

    def header(self, name):
        """The value of the first header of that name (any letter case), or None."""
        return next((value for key, value in self.headers if key.lower() == name.lower()), None)


class MockDir:
    """A test's hold on the server's directory: scripts in, records out."""

    def __init__(self, directory):
        self.dir = directory

    def queue(self, route, *answers):
        """Appends answers to the route's queue."""
        path = os.path.join(self.dir, "script", route + ".json")
        queue = []
        if os.path.exists(path):
            with open(path, "rb") as f:
                queue = json.load(f)
        write_atomically(path, json.dumps(queue + list(answers)).encode())

    def set_default(self, route, answer):
        write_atomically(os.path.join(self.dir, "script", route + ".default.json"), json.dumps(answer).encode())

    def set_config(self, beats_type, text):
        write_atomically(os.path.join(self.dir, "config", beats_type), text.encode("utf-8"))

    def offer_file(self, path, data):
        full = os.path.join(self.dir, "files", *path.strip("/").split("/"))
        os.makedirs(os.path.dirname(full), exist_ok=True)
        write_atomically(full, data)

    def requests(self):
        """Every recorded request, in order."""
        directory = os.path.join(self.dir, "requests")
        stems = sorted(name[:-len(".head")] for name in os.listdir(directory) if name.endswith(".head"))
        return [self._read(os.path.join(directory, stem)) for stem in stems]

    @staticmethod
    def _read(stem):
        with open(stem + ".head", "rb") as f:
            lines = f.read().decode("latin-1").split("\r\n")
        with open(stem + ".body", "rb") as f:
            body = f.read()
        with open(stem + ".answer", "rb") as f:
            answer = json.load(f)
        method, target, _version = lines[0].split(" ", 2)
        headers = [tuple(line.split(": ", 1)) for line in lines[1:] if line]
        return Recorded(method, target, headers, body, answer)


def main():
    parser = argparse.ArgumentParser(description="The mock management server of the tests.")
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--cert", help="none: plain HTTP")
    parser.add_argument("--key")
    parser.add_argument("--dir", required=True)
    parser.add_argument("--address", default="0.0.0.0")
    opts = parser.parse_args()
    server = make_server(opts.address, opts.port, opts.cert, opts.key, opts.dir)
    try:
        server.serve_forever()
    finally:
        server.server_close()


if __name__ == "__main__":
    main()
