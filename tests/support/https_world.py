#!/usr/bin/env python3
"""https_world.py: HTTPS test servers and a CONNECT proxy around one command.

Meant to run inside a test network world (networld.py), where the fixed
ports below are free. Makes a throw-away CA, a server certificate it signed
(for localhost, api.test, 127.0.0.1 and 127.0.0.2) and a self-signed
certificate, all with openssl; starts

  mock_server.py on port 8443 with the CA-signed certificate (sent with
  the CA's),
  mock_server.py on port 9443 with the self-signed certificate,
  mock_server.py on port 10443 with an impostor's certificate for the same
  names: it names the test CA as its issuer but another key signed it,
  and it is sent with the test CA's real certificate,
  tinyproxy on 127.0.0.1:3128, logging every CONNECT to DIR/tinyproxy.log,
  mock_server.py on port 8080 over plain HTTP,
  a second tinyproxy on 127.0.0.1:3129 that asks for the Basic credentials
  agent:s3cret, logging to DIR/guarded_proxy.log,
  a mute server on port 7443 that accepts every connection and never sends
  a byte (a TLS hello stays unanswered),
  a black hole on 127.0.0.1:7444 where connecting never completes (its
  listen queue is held full, so the kernel drops every new SYN),

runs COMMAND with QO_HTTPS_WORLD set to DIR (where the servers keep their
records and read their scripts, and where ca.pem lies, with ca.pem.sha256,
server.pem.sha256 and self.pem.sha256: the hex SHA-256 of each one's DER
form, as an operator pins it), and stops everything
on every way out. Servers also die with this script (parent-death signal).

Usage: https_world.py -- COMMAND [ARG...]
"""

import ctypes
import hashlib
import os
import shutil
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PORTS = {"ca_server": 8443, "self_signed_server": 9443, "impostor_server": 10443, "proxy": 3128,
         "guarded_proxy": 3129, "plain_server": 8080}
MUTE_PORT = 7443
BLACK_HOLE_PORT = 7444
READY_TIMEOUT_S = 10
PR_SET_PDEATHSIG = 1


def openssl(*args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_ca_and_server_certificate(d, names):
    """ca.pem and ca.key, and server.pem, server.key and server-chain.pem for
    `names` (host names and IP addresses; the first is the subject's)."""
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=Test CA",
            "-keyout", "ca.key", "-out", "ca.pem", "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign", cwd=d)
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-subj", f"/CN={names[0]}", "-keyout", "server.key",
            "-out", "server.csr", cwd=d)
    alternatives = ",".join(("IP:" if name[0].isdigit() else "DNS:") + name for name in names)
    with open(os.path.join(d, "server.ext"), "w") as f:
        f.write(f"subjectAltName={alternatives}\nextendedKeyUsage=serverAuth\n")
    openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
            "-days", "2", "-extfile", "server.ext", "-out", "server.pem", cwd=d)
    # Served with its CA, as real servers send their chain: a client then
    # refuses it only for not trusting that CA.
    with open(os.path.join(d, "server-chain.pem"), "wb") as chain:
        for name in ("server.pem", "ca.pem"):
            with open(os.path.join(d, name), "rb") as f:
                chain.write(f.read())


def make_impostor_certificate(d, names):
    """impostor.pem and impostor.key for `names`, issued in the name of the
    CA of ca.pem by a key of its own, without key identifiers that would
    tell the keys apart, and impostor-chain.pem: it followed by ca.pem."""
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=Test CA",
            "-keyout", "impostor-ca.key", "-out", "impostor-ca.pem", cwd=d)
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-subj", f"/CN={names[0]}", "-keyout", "impostor.key",
            "-out", "impostor.csr", cwd=d)
    alternatives = ",".join(("IP:" if name[0].isdigit() else "DNS:") + name for name in names)
    with open(os.path.join(d, "impostor.ext"), "w") as f:
        f.write(f"subjectAltName={alternatives}\nextendedKeyUsage=serverAuth\n"
                "authorityKeyIdentifier=none\nsubjectKeyIdentifier=none\n")
    openssl("x509", "-req", "-in", "impostor.csr", "-CA", "impostor-ca.pem", "-CAkey", "impostor-ca.key",
            "-CAcreateserial", "-days", "2", "-extfile", "impostor.ext", "-out", "impostor.pem", cwd=d)
    with open(os.path.join(d, "impostor-chain.pem"), "wb") as chain:
        for name in ("impostor.pem", "ca.pem"):
            with open(os.path.join(d, name), "rb") as f:
                chain.write(f.read())


def make_certificates(d):
    names = ["api.test", "localhost", "127.0.0.1", "127.0.0.2"]
    make_ca_and_server_certificate(d, names)
    make_impostor_certificate(d, names)
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=localhost",
            "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1", "-keyout", "self.key", "-out", "self.pem",
            cwd=d)
    for name in ("ca.pem", "server.pem", "self.pem"):
        with open(os.path.join(d, name), "r", encoding="ascii") as pem:
            digest = hashlib.sha256(ssl.PEM_cert_to_DER_cert(pem.read())).hexdigest()
        with open(os.path.join(d, name + ".sha256"), "w", encoding="ascii") as f:
            f.write(digest)


def write_proxy_config(d, name, log, extra=""):
    path = os.path.join(d, name + ".conf")
    with open(path, "w") as f:
        f.write(f"Port {PORTS[name]}\nListen 127.0.0.1\nTimeout 30\nMaxClients 20\n"
                f"LogFile \"{os.path.join(d, log)}\"\nLogLevel Connect\n"
                f"Allow 127.0.0.1\nConnectPort {PORTS['ca_server']}\nConnectPort {PORTS['self_signed_server']}\n"
                + extra)
    return path


def die_with_parent():
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


def start(argv, log_path):
    with open(log_path, "wb") as out:
        return subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                                preexec_fn=die_with_parent)


def wait_listening(port, children, host="127.0.0.1"):
    deadline = time.monotonic() + READY_TIMEOUT_S
    while time.monotonic() < deadline:
        for child in children:
            if child.poll() is not None:
                raise RuntimeError(f"{child.args} ended with status {child.returncode}")
        try:
            socket.create_connection((host, port), timeout=1).close()
            return
        except OSError:
            time.sleep(0.05)
    raise RuntimeError(f"nothing listens on port {port}")


def hold_connections(listener, held):
    while True:
        try:
            connection, _ = listener.accept()
        except OSError:
            return
        held.append(connection)


def start_mute_server():
    listener = socket.create_server(("0.0.0.0", MUTE_PORT))
    held = [listener]
    threading.Thread(target=hold_connections, args=(listener, held), daemon=True).start()
    return held


def start_black_hole():
    # A queue of no places still takes one connection: ours fills it.
    listener = socket.socket()
    listener.bind(("127.0.0.1", BLACK_HOLE_PORT))
    listener.listen(0)
    return [listener, socket.create_connection(("127.0.0.1", BLACK_HOLE_PORT), timeout=READY_TIMEOUT_S)]


def stop(children):
    for child in children:
        if child.poll() is None:
            child.terminate()
            try:
                child.wait(timeout=5)
            except subprocess.TimeoutExpired:
                child.kill()
                child.wait()


def main(argv):
    if argv and argv[0] == "--":
        argv = argv[1:]
    if not argv:
        print("usage: https_world.py -- COMMAND [ARG...]", file=sys.stderr)
        return 2
    for signum in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(signum, lambda s, _f: sys.exit(128 + s))
    d = tempfile.mkdtemp(prefix="qo-https-world-")
    children = []
    sockets = []
    status = 125
    try:
        make_certificates(d)
        server = os.path.join(HERE, "mock_server.py")
        for name, cert, key in (("ca_server", "server-chain", "server"), ("self_signed_server", "self", "self"),
                                ("impostor_server", "impostor-chain", "impostor")):
            children.append(start([sys.executable, server, "--port", str(PORTS[name]), "--cert",
                                   os.path.join(d, cert + ".pem"), "--key", os.path.join(d, key + ".key"),
                                   "--dir", d], os.path.join(d, name + ".log")))
        children.append(start([sys.executable, server, "--port", str(PORTS["plain_server"]), "--dir", d],
                              os.path.join(d, "plain_server.log")))
        children.append(start(["tinyproxy", "-d", "-c", write_proxy_config(d, "proxy", "tinyproxy.log")],
                              os.path.join(d, "proxy.out")))
        children.append(start(["tinyproxy", "-d", "-c",
                               write_proxy_config(d, "guarded_proxy", "guarded_proxy.log", "BasicAuth agent s3cret\n")],
                              os.path.join(d, "guarded_proxy.out")))
        for port in PORTS.values():
            wait_listening(port, children)
        sockets += start_mute_server() + start_black_hole()
        status = subprocess.run(argv, stdin=subprocess.DEVNULL, env=dict(os.environ, QO_HTTPS_WORLD=d)).returncode
    finally:
        stop(children)
        for held in sockets:
            held.close()
        if status != 0:
            for name in ("ca_server.log", "self_signed_server.log", "impostor_server.log", "proxy.out",
                         "tinyproxy.log", "plain_server.log", "guarded_proxy.out", "guarded_proxy.log"):
                path = os.path.join(d, name)
                if os.path.exists(path):
                    with open(path, "rb") as f:
                        sys.stdout.buffer.write(f"--- {name}\n".encode() + f.read())
            sys.stdout.flush()
        shutil.rmtree(d, ignore_errors=True)
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
