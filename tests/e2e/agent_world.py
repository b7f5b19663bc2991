"""agent_world.py: an end-to-end test's hold on its world.

The world itself is made around the test by networld.py and mock_world.py
(see tests/e2e/CMakeLists.txt): the mock management server, the install
directory with the agent, the recording updater and both beats, their
services, and Wine's echo of event log entries in QO_WINE_SESSION_LOG. This
module reads and drives that world from inside it: the agent's command
words, the settings key, the services' states, the server's records and the
agent's event log entries. Every Wine program writes to a file, never to a
pipe (Wine's background processes would hold a pipe open).
"""

import json
import os
import re
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

from mock_server import MockDir  # noqa: E402

AGENT_SERVICE = "quorvane-orchestrator-service"
AGENT_EXE = AGENT_SERVICE + ".exe"
SETTINGS_KEY = r"HKLM\SOFTWARE\Zentaqo\Quorvane Orchestrator"
BEATS_TYPES = ("filebeat", "winlogbeat")
STOPPED, RUNNING = 1, 4
# "0024:warn:eventlog:ReportEventW L"text"": Wine's echo of one entry.
EVENT_LINE = re.compile(r'(trace|warn|err):eventlog:\w+ L"(.*)"\s*$')
EVENT_ESCAPES = re.compile(r'\\(x[0-9a-fA-F]{2,4}|u[0-9a-fA-F]{4}|.)')
ESCAPED = {"n": "\n", "r": "\r", "t": "\t"}
REGISTRY_LINE = re.compile(r"^\s+(\S.*?)\s+(REG_\w+)\s*(.*?)\s*$")
POLL_S = 0.2


def status_answer(interval, agents=None, version="", update_url=""):
    """A status answer object of the mock server (see mock_server.py)."""
    body = {"version": version, "update_url": update_url,
            "agent": {"insecure_skip_verify": False, "check_interval_seconds": interval, "agents": agents or {}}}
    return {"status": 200, "body": json.dumps(body)}


def _unescape(text):
    def one(match):
        code = match.group(1)
        if code[0] in "xu" and len(code) > 1:
            return chr(int(code[1:], 16))
        return ESCAPED.get(code, code)
    return EVENT_ESCAPES.sub(one, text)


class Event:
    """One event log entry as Wine echoed it: its level and its text."""

    LEVELS = {"trace": "info", "warn": "warning", "err": "error"}

    def __init__(self, level, text):
        self.level = self.LEVELS[level]
        self.text = text

    def __repr__(self):
        return f"{self.level}: {self.text}"


class Request:
    """One request the mock server recorded, with when its reading ended."""

    def __init__(self, recorded, time_s):
        self.method = recorded.method
        self.target = recorded.target
        self.body = recorded.body
        self.answer = recorded.answer
        self.route = recorded.answer.get("route")
        self.time = time_s

    def json(self):
        return json.loads(self.body)

    def answer_json(self):
        return json.loads(self.answer.get("body") or "null")

    def __repr__(self):
        return f"{self.method} {self.target} -> {self.answer.get('status')}"


class AgentWorld:
    def __init__(self):
        for name in ("QO_MOCK_WORLD", "QO_INSTALL_DIR", "QO_MOCK_WORLD_SETUP", "QO_WINE_SESSION_LOG"):
            if name not in os.environ:
                raise RuntimeError(f"{name} is not set: run inside the agent's world (tests/e2e/CMakeLists.txt)")
        self.mock = MockDir(os.environ["QO_MOCK_WORLD"])
        self.install = os.environ["QO_INSTALL_DIR"]
        self.setup = os.environ["QO_MOCK_WORLD_SETUP"]
        self.session_log = os.environ["QO_WINE_SESSION_LOG"]

    # Wine programs, their output through a file.
    def wine(self, *args, timeout=120):
        with tempfile.TemporaryFile() as out:
            status = subprocess.run(["wine", *args], stdin=subprocess.DEVNULL, stdout=out,
                                    stderr=subprocess.STDOUT, timeout=timeout).returncode
            out.seek(0)
            return status, out.read().decode("utf-8", "replace")

    def agent_command(self, word):
        status, output = self.wine(os.path.join(self.install, AGENT_EXE), word)
        assert status == 0, f"agent {word}: exit status {status}: {output}"
        return output

    def service_state(self, name):
        status, output = self.wine(self.setup, "state", name)
        assert status == 0, f"state of {name}: {output}"
        return int(output.strip().splitlines()[-1])

    def settings(self):
        """The settings key's values, name to text (REG_SZ values as they are);
        none while the key does not exist."""
        status, output = self.wine("reg", "query", SETTINGS_KEY)
        if status != 0 and "Unable to find" in output:
            return {}
        assert status == 0, f"reg query: {output}"
        values = {}
        for line in output.splitlines():
            match = REGISTRY_LINE.match(line)
            if match:
                values[match.group(1)] = match.group(3)
        return values

    def set_setting(self, name, value):
        status, output = self.wine("reg", "add", SETTINGS_KEY, "/v", name, "/t", "REG_SZ", "/d", value, "/f")
        assert status == 0, f"reg add {name}: {output}"

    def start_agent(self, log_level="debug", interval=2):
        """Starts the agent's service with the given settings. The check
        interval stands for what an installation sets: the first cycle meets
        the unhealthy SRV target and fails, and the next one comes after it."""
        self.set_setting("log_level", log_level)
        self.set_setting("agent_check_inverval", str(interval))
        self.agent_command("start")

    # What the server saw.
    def requests(self):
        directory = os.path.join(self.mock.dir, "requests")
        if not os.path.isdir(directory):
            return []
        recorded = self.mock.requests()
        heads = sorted(name for name in os.listdir(directory) if name.endswith(".head"))
        return [Request(r, os.stat(os.path.join(directory, head)).st_mtime) for r, head in zip(recorded, heads)]

    def reports(self):
        return [r for r in self.requests() if r.route == "status"]

    # What the agent said.
    def events(self):
        with open(self.session_log, "rb") as f:
            lines = f.read().decode("utf-8", "replace").splitlines()
        return [Event(m.group(1), _unescape(m.group(2))) for m in map(EVENT_LINE.search, lines) if m]

    def wait_for(self, what, probe, timeout=90):
        """Polls `probe` until it returns something true and returns that."""
        deadline = time.monotonic() + timeout
        while True:
            value = probe()
            if value:
                return value
            if time.monotonic() > deadline:
                raise AssertionError(f"timed out waiting for {what}; requests: {self.requests()}; "
                                     f"agent: {self.events()[-20:]}")
            time.sleep(POLL_S)

    def wait_reports(self, count, timeout=90):
        return self.wait_for(f"{count} status reports", lambda: (r := self.reports()) and len(r) >= count and r,
                             timeout)

    def wait_event(self, level, fragment, timeout=90):
        return self.wait_for(f'a {level} entry with "{fragment}"',
                             lambda: [e for e in self.events() if e.level == level and fragment in e.text],
                             timeout)
