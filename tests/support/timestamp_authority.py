"""A throwaway RFC 3161 time-stamp authority on 127.0.0.1: its CA and
signing certificate are made with openssl at test time, and every
application/timestamp-query POST is answered by `openssl ts -reply`."""

import http.server
import os
import socket
import subprocess
import tempfile
import threading

CONFIG = """\
[tsa]
default_tsa = this_tsa

[this_tsa]
serial = {directory}/serial
signer_cert = {directory}/tsa.pem
signer_key = {directory}/tsa.key
certs = {directory}/tsa-ca.pem
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha1, sha256, sha384, sha512
accuracy = secs:1
ess_cert_id_alg = sha256
"""


def _openssl(*args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True, stdin=subprocess.DEVNULL, capture_output=True)


def _make_certificates(directory):
    _openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=Test TSA CA",
             "-keyout", "tsa-ca.key", "-out", "tsa-ca.pem", "-addext", "basicConstraints=critical,CA:TRUE",
             cwd=directory)
    _openssl("req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=Test TSA", "-keyout", "tsa.key", "-out", "tsa.csr",
             cwd=directory)
    with open(os.path.join(directory, "tsa.ext"), "w") as f:
        f.write("extendedKeyUsage=critical,timeStamping\n")
    _openssl("x509", "-req", "-in", "tsa.csr", "-CA", "tsa-ca.pem", "-CAkey", "tsa-ca.key", "-CAcreateserial",
             "-days", "2", "-extfile", "tsa.ext", "-out", "tsa.pem", cwd=directory)
    with open(os.path.join(directory, "serial"), "w") as f:
        f.write("01\n")
    with open(os.path.join(directory, "tsa.cnf"), "w") as f:
        f.write(CONFIG.format(directory=directory))


class _Handler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        query = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        if self.headers.get("Content-Type") != "application/timestamp-query":
            self.send_error(415)
            return
        with tempfile.NamedTemporaryFile(dir=self.server.directory, suffix=".tsq") as request:
            request.write(query)
            request.flush()
            # One reply at a time: openssl bumps the serial file for each.
            with self.server.lock:
                reply = subprocess.run(["openssl", "ts", "-reply", "-config", "tsa.cnf", "-queryfile", request.name,
                                        "-chain", "tsa-ca.pem", "-out", "-"],
                                       cwd=self.server.directory, stdin=subprocess.DEVNULL, capture_output=True)
        if reply.returncode != 0:
            self.send_error(500, reply.stderr.decode(errors="replace").strip().splitlines()[0])
            return
        self.send_response(200)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(reply.stdout)))
        self.end_headers()
        self.wfile.write(reply.stdout)

    def log_message(self, *args):
        pass


class TimestampAuthority:
    """Use as a context manager: `url` takes queries while it is open, and
    `ca` names the PEM file a time stamp of it verifies against."""

    def __init__(self, directory):
        _make_certificates(directory)
        self.ca = os.path.join(directory, "tsa-ca.pem")
        self._server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), _Handler)
        self._server.directory, self._server.lock = directory, threading.Lock()
        self.url = f"http://127.0.0.1:{self._server.server_port}/"

    def __enter__(self):
        threading.Thread(target=self._server.serve_forever, daemon=True).start()
        return self

    def __exit__(self, *failure):
        self._server.shutdown()
        self._server.server_close()


def unreachable_url():
    """A URL on 127.0.0.1 where nothing listens."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        port = probe.getsockname()[1]
    return f"http://127.0.0.1:{port}/"
