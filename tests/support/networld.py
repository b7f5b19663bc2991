#!/usr/bin/env python3
"""networld.py: run one command inside a throw-away test network world.

A world is a network namespace of its own (loopback up, plus any extra
loopback addresses), with /etc/netns/NAME/resolv.conf pointing at a dnsmasq
that runs inside it and answers only the records the case gives, optional
/etc/netns/NAME/hosts lines, optional TCP listeners and background servers,
and optionally its own copy of the build's Wine template prefix, whose
wineserver and services.exe start inside the namespace. Everything is torn
down on every way out (normal end, failure, SIGTERM/SIGINT/SIGHUP, which
COMMAND is sent first, with up to a minute to end): wineserver
-k, background processes, dnsmasq, the namespace, /etc/netns/NAME and the
prefix copy. Needs root, iproute2 and dnsmasq-base.

Usage (as root):

  networld.py [options] -- COMMAND [ARG...]

  --search DOMAIN         resolv.conf `search` domain (what Windows under Wine
                          reports as the adapters' DNS suffix)
  --address ADDR/PLEN     extra loopback address, e.g. 127.0.0.2/8 (repeatable)
  --hosts "IP NAME..."    a line of /etc/netns/NAME/hosts (repeatable)
  --dns OPTION            a dnsmasq option without its leading "--" (repeatable):
                            srv-host=_svc._tcp.example.test,a.example.test,443,10,0
                            host-record=a.example.test,127.0.0.2
                            cname=alias.example.test,a.example.test
                            local-ttl=60
  --tcp-listen ADDR:PORT  a plain TCP listener that accepts and closes every
                          connection (repeatable)
  --tcp-stall ADDR:PORT   a TCP listener whose accept queue is full: a
                          connection to it is neither accepted nor refused,
                          its SYNs are dropped (repeatable)
  --background "CMD"      any server of the test, run inside the namespace, its
                          output in the world's directory, killed at teardown
                          (repeatable; split like a shell line, never run by one)
  --wine-template DIR     copy this template prefix (see cmake/wine-prefix.sh)
                          and export WINEPREFIX to the command
  --machine-env NAME=VALUE  a system environment variable of the prefix
                          (Session Manager\Environment), written in a Wine
                          session of its own before the prefix's start, so
                          that services.exe and every service see it
                          (repeatable)
  --wine-debug=CHANNELS   WINEDEBUG for the prefix's start only: services.exe
                          and every service of the session inherit it and
                          write their debug output (with +eventlog, the
                          services' event log entries) to the start's log,
                          whose path the command gets as QO_WINE_SESSION_LOG
  --keep-output DIR       copy the world's logs there before teardown
  --pass-output           COMMAND writes to this tool's own standard output
                          and error as it runs (for a live view; its Wine
                          programs must then write to files themselves)

COMMAND runs inside the namespace (`ip netns exec NAME env ... COMMAND`), with
WINEPREFIX set when a template was given, and with QO_WORLD set to the world's
name. Its output goes to files (Wine's background processes keep inherited
pipes open) and is copied to this tool's standard output after it ends. The
exit status is COMMAND's, or 125 when the world could not be built.

Example, a gtest program under Wine with two SRV targets:

  networld.py --search example.test --address 127.0.0.2/8 \
      --dns srv-host=_quorvane._tcp.example.test,a.example.test,443,10,0 \
      --dns host-record=a.example.test,127.0.0.2 --tcp-listen 127.0.0.2:443 \
      --wine-template build/windows/wine-template \
      -- wine build/windows/bin/dns_world_test.exe --gtest_filter='Srv.*'
"""

import argparse
import itertools
import os
import shlex
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

WORLD_BROKEN = 125
MACHINE_ENVIRONMENT_KEY = r"HKLM\System\CurrentControlSet\Control\Session Manager\Environment"
READY_TIMEOUT_S = 10
COMMAND_STOP_TIMEOUT_S = 60
# Under load a Wine process of the prefix's start has been seen to end before
# its own start-up was done (wineboot: "ShellExecuteEx failed: Internal
# error."), inside Wine, with nothing shared between worlds: the start is
# tried again on a fresh copy.
PREFIX_ATTEMPTS = 3
_world_numbers = itertools.count()


class WorldError(Exception):
    pass


def run(*args, **kwargs):
    return subprocess.run(list(args), check=True, stdin=subprocess.DEVNULL, **kwargs)


class World:
    def __init__(self, opts):
        self.opts = opts
        self.name = f"qo-{os.getpid()}-{next(_world_numbers)}"
        self.etc_dir = f"/etc/netns/{self.name}"
        self.dir = tempfile.mkdtemp(prefix=f"{self.name}-")
        self.prefix = None
        self.session_log = None
        self.children = []
        self.namespace_made = False

    # Output of every process of the world goes to a file of its own.
    def _log(self, name):
        return open(os.path.join(self.dir, name), "wb")

    def _in_namespace(self, argv):
        return ["ip", "netns", "exec", self.name] + argv

    def _spawn(self, argv, log_name, env=None):
        with self._log(log_name) as out:
            child = subprocess.Popen(self._in_namespace(argv), stdin=subprocess.DEVNULL, stdout=out,
                                     stderr=subprocess.STDOUT, env=env, start_new_session=True)
        self.children.append(child)
        return child

    def wine_env(self):
        env = dict(os.environ)
        env.setdefault("WINEDEBUG", "-all")
        env.setdefault("WINEDLLOVERRIDES", "mscoree,mshtml=")
        env["QO_WORLD"] = self.name
        if self.prefix:
            env["WINEPREFIX"] = self.prefix
        if self.session_log:
            env["QO_WINE_SESSION_LOG"] = self.session_log
        return env

    def up(self):
        run("ip", "netns", "add", self.name)
        self.namespace_made = True
        run("ip", "netns", "exec", self.name, "ip", "link", "set", "lo", "up")
        for address in self.opts.address:
            run("ip", "netns", "exec", self.name, "ip", "addr", "add", address, "dev", "lo")
        os.makedirs(self.etc_dir)
        with open(os.path.join(self.etc_dir, "resolv.conf"), "w") as f:
            f.write("nameserver 127.0.0.1\n")
            if self.opts.search:
                f.write(f"search {self.opts.search}\n")
        if self.opts.hosts:
            with open(os.path.join(self.etc_dir, "hosts"), "w") as f:
                f.write("".join(line + "\n" for line in self.opts.hosts))
        self._start_dnsmasq()
        for endpoint in self.opts.tcp_listen:
            self._spawn([sys.executable, os.path.abspath(__file__), "--serve-tcp", endpoint],
                        f"listen-{endpoint.replace(':', '_')}.log")
            self._wait_listening("tcp", endpoint)
        for endpoint in self.opts.tcp_stall:
            self._spawn([sys.executable, os.path.abspath(__file__), "--serve-tcp-stalled", endpoint],
                        f"stall-{endpoint.replace(':', '_')}.log")
            self._wait_listening("tcp", endpoint, queue_full=True)
        for index, line in enumerate(self.opts.background):
            self._spawn(shlex.split(line), f"background-{index}.log")
        if self.opts.wine_template:
            self._make_prefix()

    def _start_dnsmasq(self):
        argv = ["dnsmasq", "--keep-in-foreground", "--no-resolv", "--no-hosts", "--conf-file=/dev/null",
                "--pid-file=", "--bind-interfaces", "--listen-address=127.0.0.1", "--port=53",
                "--user=root", "--log-queries", f"--log-facility={os.path.join(self.dir, 'dnsmasq.log')}"]
        argv += ["--" + option for option in self.opts.dns]
        self._spawn(argv, "dnsmasq.out")
        self._wait_listening("udp", "127.0.0.1:53")

    def _wait_listening(self, proto, endpoint, queue_full=False):
        flag = "-Hlun" if proto == "udp" else "-Hltn"
        port = endpoint.rsplit(":", 1)[1]
        deadline = time.monotonic() + READY_TIMEOUT_S
        while time.monotonic() < deadline:
            for child in self.children:
                if child.poll() is not None:
                    raise WorldError(f"{child.args[4:]} ended with status {child.returncode}")
            listing = subprocess.run(self._in_namespace(["ss", flag, f"sport = :{port}"]),
                                     stdin=subprocess.DEVNULL, capture_output=True, text=True).stdout
            # Columns: state, Recv-Q, Send-Q, local address, peer; for a
            # listener the queues are its waiting connections and backlog.
            for state, waiting, backlog, local, *_ in (line.split() for line in listing.splitlines()):
                if local == endpoint and (not queue_full or int(waiting) > int(backlog)):
                    return
            time.sleep(0.05)
        raise WorldError(f"nothing listens on {proto} {endpoint}" + (" with a full queue" if queue_full else ""))

    def _make_prefix(self):
        template = self.opts.wine_template
        if not os.path.isfile(os.path.join(template, "system.reg")):
            raise WorldError(f"{template} is not a Wine prefix")
        self.prefix = os.path.join(self.dir, "wineprefix")
        for attempt in range(1, PREFIX_ATTEMPTS + 1):
            try:
                self._copy_and_boot_prefix(template, f"wine-start-{attempt}.log")
                return
            except subprocess.CalledProcessError as error:
                if attempt == PREFIX_ATTEMPTS:
                    raise
                print(f"networld: world {self.name}: starting its Wine prefix failed ({error}); "
                      f"see wine-start-{attempt}.log; starting a fresh copy", flush=True)
                self._stop_wineserver()
                shutil.rmtree(self.prefix, ignore_errors=True)

    def _copy_and_boot_prefix(self, template, log_name):
        run("cp", "-a", template, self.prefix)
        # Debian's Wine records its server directory here; a copy must not share it.
        for stale in ("wineserver", ".qo-ready"):
            path = os.path.join(self.prefix, stale)
            if os.path.exists(path):
                os.remove(path)
        if self.opts.machine_env:
            self._write_machine_environment(log_name)
        # Started here, detached from our output, so that no test program's
        # pipes are inherited by the server or services.exe.
        env = self.wine_env()
        if self.opts.wine_debug:
            env["WINEDEBUG"] = self.opts.wine_debug
        self.session_log = os.path.join(self.dir, log_name)
        with self._log(log_name) as out:
            for argv in (["wineserver", "-p"], ["wineboot"]):
                subprocess.run(self._in_namespace(argv), stdin=subprocess.DEVNULL, stdout=out,
                               stderr=subprocess.STDOUT, env=env, check=True)

    def _write_machine_environment(self, log_name):
        # Services take the machine's variables from services.exe, which reads
        # them when a session starts: this session ends before the real one.
        with self._log("machine-env-" + log_name) as out:
            for setting in self.opts.machine_env:
                name, _, value = setting.partition("=")
                subprocess.run(self._in_namespace(["wine", "reg", "add", MACHINE_ENVIRONMENT_KEY, "/v", name,
                                                   "/d", value, "/f"]),
                               stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT, env=self.wine_env(),
                               check=True)
            subprocess.run(self._in_namespace(["wineserver", "-w"]), stdin=subprocess.DEVNULL, stdout=out,
                           stderr=subprocess.STDOUT, env=self.wine_env(), check=True)

    def _stop_wineserver(self):
        subprocess.run(self._in_namespace(["wineserver", "-k"]), stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=self.wine_env())

    def run_command(self, command):
        if self.opts.pass_output:
            return self._wait_command(subprocess.Popen(self._in_namespace(["env"] + command),
                                                       stdin=subprocess.DEVNULL, env=self.wine_env()))
        out_path = os.path.join(self.dir, "command.out")
        with open(out_path, "wb") as out:
            status = self._wait_command(subprocess.Popen(self._in_namespace(["env"] + command),
                                                         stdin=subprocess.DEVNULL, stdout=out,
                                                         stderr=subprocess.STDOUT, env=self.wine_env()))
        with open(out_path, "rb") as out:
            sys.stdout.buffer.write(out.read())
        sys.stdout.flush()
        return status

    @staticmethod
    def _wait_command(child):
        try:
            return child.wait()
        except BaseException:
            # Stopped by a signal: the command gets its own chance to clean
            # up (test worlds undo what they set up) while the world still
            # stands.
            child.terminate()
            try:
                child.wait(timeout=COMMAND_STOP_TIMEOUT_S)
            except subprocess.TimeoutExpired:
                child.kill()
                child.wait()
            raise

    def show_logs(self):
        for name in sorted(os.listdir(self.dir)):
            path = os.path.join(self.dir, name)
            if name != "command.out" and os.path.isfile(path):
                with open(path, "rb") as f:
                    sys.stdout.buffer.write(f"--- world {self.name}: {name}\n".encode() + f.read())
        sys.stdout.flush()

    def down(self):
        for signum in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            signal.signal(signum, signal.SIG_IGN)
        # Each step on its own: one failing must not leave the others behind.
        if self.prefix:
            self._stop_wineserver()
        for child in reversed(self.children):
            if child.poll() is None:
                try:
                    os.killpg(child.pid, signal.SIGTERM)
                    child.wait(timeout=5)
                except (ProcessLookupError, subprocess.TimeoutExpired):
                    try:
                        os.killpg(child.pid, signal.SIGKILL)
                    except ProcessLookupError:
                        pass
                    child.wait()
        if self.namespace_made:
            subprocess.run(["ip", "netns", "del", self.name], stdin=subprocess.DEVNULL)
        shutil.rmtree(self.etc_dir, ignore_errors=True)
        if self.opts.keep_output:
            shutil.copytree(self.dir, self.opts.keep_output, dirs_exist_ok=True,
                            ignore=shutil.ignore_patterns("wineprefix"))
        shutil.rmtree(self.dir, ignore_errors=True)


def serve_tcp(endpoint):
    host, port = endpoint.rsplit(":", 1)
    with socket.create_server((host, int(port))) as server:
        while True:
            connection, _ = server.accept()
            connection.close()


def serve_tcp_stalled(endpoint):
    host, port = endpoint.rsplit(":", 1)
    with socket.create_server((host, int(port)), backlog=0) as server:
        # With a backlog of 0 one waiting connection fills the queue; as none
        # is ever accepted, the kernel drops every later SYN.
        with socket.create_connection((host, int(port))):
            signal.pause()


def parse(argv):
    parser = argparse.ArgumentParser(description="Run a command inside a test network world.")
    parser.add_argument("--search")
    parser.add_argument("--address", action="append", default=[])
    parser.add_argument("--hosts", action="append", default=[])
    parser.add_argument("--dns", action="append", default=[])
    parser.add_argument("--tcp-listen", action="append", default=[])
    parser.add_argument("--tcp-stall", action="append", default=[])
    parser.add_argument("--background", action="append", default=[])
    parser.add_argument("--wine-template")
    parser.add_argument("--machine-env", action="append", default=[])
    parser.add_argument("--wine-debug")
    parser.add_argument("--keep-output")
    parser.add_argument("--pass-output", action="store_true")
    parser.add_argument("--serve-tcp", help=argparse.SUPPRESS)
    parser.add_argument("--serve-tcp-stalled", help=argparse.SUPPRESS)
    parser.add_argument("command", nargs=argparse.REMAINDER)
    opts = parser.parse_args(argv)
    if opts.command and opts.command[0] == "--":
        opts.command = opts.command[1:]
    if not opts.serve_tcp and not opts.serve_tcp_stalled and not opts.command:
        parser.error("no COMMAND given")
    return opts


def stop_on_signal(signum, _frame):
    raise SystemExit(128 + signum)


def main(argv):
    opts = parse(argv)
    if opts.serve_tcp:
        serve_tcp(opts.serve_tcp)
        return 0
    if opts.serve_tcp_stalled:
        serve_tcp_stalled(opts.serve_tcp_stalled)
        return 0
    for signum in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(signum, stop_on_signal)
    world = World(opts)
    status = WORLD_BROKEN
    try:
        world.up()
        status = world.run_command(opts.command)
    except (WorldError, subprocess.CalledProcessError, OSError) as error:
        print(f"networld: world {world.name} could not be built: {error}", flush=True)
    finally:
        if status != 0:
            world.show_logs()
        world.down()
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
