#!/usr/bin/env python3
"""mock_world.py: the mock management server and a Windows side that talks to
it, around one command.

Meant to run inside a test network world (networld.py) with a Wine prefix of
its own (WINEPREFIX set), where port 443 is free and the server's name
resolves to an address of the world (networld's
--dns host-record=orchestrator.test,127.0.0.1). It

  makes a throw-away CA and a server certificate it signed for NAME,
  localhost and 127.0.0.1, with openssl (no key outlives the world);
  starts mock_server.py on port 443 of --address (every address when not
  given) with that certificate (sent with the CA's), keeping its scripts
  and records in DIR;
  lays out an install directory DIR/install: each --program copied in, and
  the --fakebeat executable copied to beats\\<type>\\<type>.exe for
  "filebeat" and "winlogbeat", each with a behaviour file <type>.behaviour
  beside it that makes `version` print "<type> version 8.0.0 (fakebeat)"
  and a line break and lets the service be paused (see fakebeat_win.cpp);
  puts the stand-in --wevtapi DLL in place of the prefix's
  system32\\wevtapi.dll, enumerating the channels listed in
  DIR/channels.txt (Application, System and
  Microsoft-Windows-Ünïcode/Operational until a test writes others), and
  for services, which do not get the variable below, the same list in
  system32\\qo-wevtapi-channels.txt;
  runs `wine SETUP up` (mock_world_setup_win.cpp), which trusts the CA in
  the prefix's LocalMachine "Root" store, sets "dns_override_host" to NAME
  in the settings key (unless --no-override: then the agent finds the
  server through DNS) and installs the beats copies as the services
  "filebeat" and "winlogbeat", and the agent program, when it is one of
  the --program files, as its own service;

then runs COMMAND, in which "{install}" stands for DIR/install, with

  QO_MOCK_WORLD=DIR               the server's directory (see mock_server.py)
  QO_INSTALL_DIR=DIR/install
  QO_MOCK_WORLD_SETUP=SETUP       (its `state SERVICE` reads a service's state)
  QO_MOCK_SERVER_NAME=NAME
  QO_FAKE_WEVTAPI_CHANNELS=Z:\\...\\channels.txt
  WINEDLLOVERRIDES                with wevtapi=n in front, so that the
                                  stand-in is loaded

and on every way out runs `wine SETUP down`, puts the prefix's own
wevtapi.dll back, stops the server and removes DIR. The exit status is
COMMAND's, or 125 when the world could not be built.

Usage: mock_world.py --setup EXE --fakebeat EXE --wevtapi DLL [--name NAME]
                     [--address ADDR] [--no-override] [--program FILE]...
                     -- COMMAND [ARG...]
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile

from https_world import make_ca_and_server_certificate, start, stop, wait_listening

HERE = os.path.dirname(os.path.abspath(__file__))
PORT = 443
BEATS_TYPES = ("filebeat", "winlogbeat")
SAMPLE_CONFIGS = {
    "filebeat": "filebeat.inputs:\n- type: filestream\n  paths:\n  - C:\\ProgramData\\app\\*.log\n",
    "winlogbeat": "winlogbeat.event_logs:\n- name: Application\n- name: System\n",
}
DEFAULT_CHANNELS = "Application\nSystem\nMicrosoft-Windows-Ünïcode/Operational\n"
WORLD_BROKEN = 125


def windows_path(path):
    # Wine maps the Unix root to drive Z: in every prefix.
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def lay_out_install(install, programs, fakebeat):
    os.makedirs(install)
    for program in programs:
        shutil.copy(program, install)
    for beats_type in BEATS_TYPES:
        directory = os.path.join(install, "beats", beats_type)
        os.makedirs(directory)
        shutil.copy(fakebeat, os.path.join(directory, beats_type + ".exe"))
        with open(os.path.join(directory, beats_type + ".behaviour"), "w") as f:
            f.write(f"version={beats_type} version 8.0.0 (fakebeat)\\n\naccept_pause=1\n")
        with open(os.path.join(directory, beats_type + ".yml"), "w", newline="") as f:
            f.write(SAMPLE_CONFIGS[beats_type])


def system32(name):
    return os.path.join(os.environ["WINEPREFIX"], "drive_c", "windows", "system32", name)


def system_wevtapi():
    return system32("wevtapi.dll")


def run_wine(argv, log_path):
    # Wine's background processes keep inherited pipes open: output to a file.
    with open(log_path, "ab") as out:
        return subprocess.run(["wine", *argv], stdin=subprocess.DEVNULL, stdout=out,
                              stderr=subprocess.STDOUT).returncode


def show(d, names):
    for name in names:
        path = os.path.join(d, name)
        if os.path.exists(path):
            with open(path, "rb") as f:
                sys.stdout.buffer.write(f"--- {name}\n".encode() + f.read())
    sys.stdout.flush()


def parse(argv):
    parser = argparse.ArgumentParser(description="Run a command against the mock management server.")
    parser.add_argument("--setup", required=True, help="mock_world_setup.exe")
    parser.add_argument("--fakebeat", required=True, help="fakebeat.exe")
    parser.add_argument("--wevtapi", required=True, help="the stand-in wevtapi.dll")
    parser.add_argument("--name", default="orchestrator.test")
    parser.add_argument("--address", default="0.0.0.0")
    parser.add_argument("--no-override", action="store_true")
    parser.add_argument("--program", action="append", default=[])
    parser.add_argument("command", nargs=argparse.REMAINDER)
    opts = parser.parse_args(argv)
    if opts.command and opts.command[0] == "--":
        opts.command = opts.command[1:]
    if not opts.command:
        parser.error("no COMMAND given")
    if "WINEPREFIX" not in os.environ:
        parser.error("WINEPREFIX is not set: run inside a networld world with --wine-template")
    return opts


def main(argv):
    opts = parse(argv)
    for signum in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(signum, lambda s, _f: sys.exit(128 + s))
    d = tempfile.mkdtemp(prefix="qo-mock-world-")
    install = os.path.join(d, "install")
    ca = windows_path(os.path.join(d, "ca.pem"))
    saved_wevtapi = os.path.join(d, "wevtapi.dll.saved")
    setup_log = os.path.join(d, "setup.log")
    children = []
    setup_started = False
    status = WORLD_BROKEN
    try:
        make_ca_and_server_certificate(d, [opts.name, "localhost", "127.0.0.1"]
                                       + ([opts.address] if opts.address != "0.0.0.0" else []))
        children.append(start([sys.executable, os.path.join(HERE, "mock_server.py"), "--port", str(PORT),
                               "--cert", os.path.join(d, "server-chain.pem"), "--key", os.path.join(d, "server.key"),
                               "--dir", d, "--address", opts.address], os.path.join(d, "mock_server.log")))
        wait_listening(PORT, children, "127.0.0.1" if opts.address == "0.0.0.0" else opts.address)
        lay_out_install(install, opts.program, opts.fakebeat)
        with open(os.path.join(d, "channels.txt"), "w", encoding="utf-8") as f:
            f.write(DEFAULT_CHANNELS)
        shutil.copy(os.path.join(d, "channels.txt"), system32("qo-wevtapi-channels.txt"))
        shutil.copy(system_wevtapi(), saved_wevtapi)
        shutil.copy(opts.wevtapi, system_wevtapi())
        setup_started = True
        override = "" if opts.no_override else opts.name
        if run_wine([opts.setup, "up", ca, override, windows_path(install)], setup_log) != 0:
            raise RuntimeError("the Windows side could not be set up")
        overrides = ";".join(filter(None, ["wevtapi=n", os.environ.get("WINEDLLOVERRIDES")]))
        env = dict(os.environ, QO_MOCK_WORLD=d, QO_MOCK_SERVER_NAME=opts.name, QO_INSTALL_DIR=install,
                   QO_MOCK_WORLD_SETUP=opts.setup,
                   WINEDLLOVERRIDES=overrides,
                   QO_FAKE_WEVTAPI_CHANNELS=windows_path(os.path.join(d, "channels.txt")))
        command = [arg.replace("{install}", install) for arg in opts.command]
        status = subprocess.run(command, stdin=subprocess.DEVNULL, env=env).returncode
    except (OSError, RuntimeError, subprocess.CalledProcessError) as error:
        print(f"mock_world: the world could not be built: {error}", flush=True)
    finally:
        for signum in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            signal.signal(signum, signal.SIG_IGN)
        if setup_started and run_wine([opts.setup, "down", ca], setup_log) != 0 and status == 0:
            status = WORLD_BROKEN
        if os.path.exists(system32("qo-wevtapi-channels.txt")):
            os.remove(system32("qo-wevtapi-channels.txt"))
        if os.path.exists(saved_wevtapi):
            shutil.copy(saved_wevtapi, system_wevtapi())
        stop(children)
        if status != 0:
            show(d, ["mock_server.log", "setup.log"])
        shutil.rmtree(d, ignore_errors=True)
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
