"""Whom the agent trusts, installed as a service under Wine against the mock
management server: a pinned server CA ("server_ca_sha256") and the lock on
the server's wish not to verify ("server_may_disable_verification"). Each
scenario runs in a world of its own (see CMakeLists.txt)."""

import hashlib
import json
import os
import ssl
import sys

import pytest

from agent_world import STOPPED, AgentWorld
from https_world import make_ca_and_server_certificate, start, stop, wait_listening
from mock_server import MockDir

INTERVAL = 6
SERVER_HOST = "mgmt.e2e.test"
# Where the scenario that moves the server's name starts a second server.
SECOND_ADDRESS = "127.0.0.4"
MISMATCH = "Could not perform a request: Server certificate does not match server_ca_sha256"
REFUSAL = ('The server asked not to check its certificate: refused, server_may_disable_verification is not '
           '"yes"')


def answer(insecure_skip_verify, agents=None):
    body = {"version": "", "update_url": "",
            "agent": {"insecure_skip_verify": insecure_skip_verify, "check_interval_seconds": INTERVAL,
                      "agents": agents or {}}}
    return {"status": 200, "body": json.dumps(body)}


def certificate_hash(pem_path):
    with open(pem_path) as f:
        return hashlib.sha256(ssl.PEM_cert_to_DER_cert(f.read())).hexdigest()


@pytest.fixture
def world():
    w = AgentWorld()
    w.mock.set_default("status", answer(False))
    yield w
    if w.service_state("quorvane-orchestrator-service") != STOPPED:
        w.agent_command("stop")


def warnings_with(world, text):
    return [e for e in world.events() if e.level == "warning" and text in e.text]


def stop_agent(world):
    world.agent_command("stop")
    world.wait_for("the agent stopped", lambda: world.service_state("quorvane-orchestrator-service") == STOPPED)


def test_only_a_pinned_ca_lets_reports_through(world, tmp_path):
    make_ca_and_server_certificate(str(tmp_path), ["elsewhere.test"])
    world.set_setting("server_ca_sha256", certificate_hash(tmp_path / "ca.pem"))
    world.start_agent()
    # Two cycles of attempts: registration is tried in each.
    world.wait_for("two refused cycles", lambda: len(warnings_with(world, MISMATCH)) >= 2)
    stop_agent(world)

    assert world.requests() == [], "no request reached the server whole"
    settings = world.settings()
    assert "assigned_id" not in settings
    assert settings["agent_check_inverval"] == "2", "the server's interval was not taken"

    # A CA change: the old CA's hash beside the server's, upper case, spaced.
    pins = f" {certificate_hash(tmp_path / 'ca.pem')} , {certificate_hash(os.path.join(world.mock.dir, 'ca.pem')).upper()}"
    world.set_setting("server_ca_sha256", pins)
    world.start_agent()
    world.wait_reports(2)
    assert world.settings()["agent_check_inverval"] == str(INTERVAL)


def point_server_name_at(address):
    with open(f"/etc/netns/{os.environ['QO_WORLD']}/hosts", "w") as f:
        f.write(f"127.0.0.1 localhost\n{address} {SERVER_HOST}\n")


@pytest.fixture
def second_server(tmp_path):
    """A mock server with a certificate for the same name from a CA of its
    own, which the machine does not trust, on SECOND_ADDRESS."""
    directory = tmp_path / "second"
    directory.mkdir()
    make_ca_and_server_certificate(str(directory), [SERVER_HOST, "localhost", "127.0.0.1", SECOND_ADDRESS])
    children = [start([sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support",
                                                    "mock_server.py"),
                       "--port", "443", "--cert", str(directory / "server-chain.pem"),
                       "--key", str(directory / "server.key"), "--dir", str(directory), "--address", SECOND_ADDRESS],
                      str(tmp_path / "second-server.log"))]
    wait_listening(443, children, SECOND_ADDRESS)
    yield MockDir(str(directory))
    stop(children)


def test_a_server_that_turned_verification_off_cannot_hand_over_to_another_ca(world, second_server):
    world.set_setting("server_ca_sha256", certificate_hash(os.path.join(world.mock.dir, "ca.pem")))
    world.mock.set_default("status", answer(True))
    world.start_agent()
    world.wait_for("the server's wish stored",
                   lambda: world.settings().get("validate_server_sertificate") == "disabled")
    stop_agent(world)

    # The name now leads to a server of another CA; the agent reads
    # "disabled" at its start and checks no certificate against the
    # machine's trust store.
    point_server_name_at(SECOND_ADDRESS)
    before = len(world.reports())
    world.start_agent()
    world.wait_for("two refused cycles", lambda: len(warnings_with(world, MISMATCH)) >= 2)
    assert second_server.requests() == []
    assert len(world.reports()) == before

    # Without the pin the same agent would talk to it: the world is real.
    stop_agent(world)
    world.set_setting("server_ca_sha256", "")
    world.start_agent()
    world.wait_for("a report at the second server",
                   lambda: [r for r in second_server.requests() if r.answer.get("route") == "status"])


def test_the_lock_keeps_verification_on_whatever_the_server_asks(world):
    world.set_setting("server_may_disable_verification", "no")
    world.mock.set_config("winlogbeat", "winlogbeat.event_logs:\n- name: Application\n")
    world.mock.set_default("status", answer(True, {"winlogbeat": {"configVersion": "2.0", "state": "running"}}))
    world.start_agent()
    world.wait_event("info", "Service [winlogbeat] was restarted with a newer config version")
    world.wait_reports(len(world.reports()) + 2)

    assert world.settings()["validate_server_sertificate"] == "enabled"
    with open(os.path.join(world.install, "beats", "winlogbeat", "winlogbeat.yml"), "rb") as f:
        assert f.read().endswith(b"\n  ssl.enabled: true\n  ssl.verification_mode: full\n")
    # Every answer asked; the refusal was said once.
    assert [e.text for e in world.events() if e.level == "info" and "asked not to check" in e.text] == [REFUSAL]


def test_a_malformed_pin_sends_nothing_at_all(world):
    world.set_setting("server_ca_sha256", "abc")
    world.start_agent()
    cause = 'Setting server_ca_sha256 is malformed: entry 1 ("abc") is not 64 hexadecimal digits'
    world.wait_for("two refused cycles",
                   lambda: len(warnings_with(world, "Could not perform a request: " + cause)) >= 2)

    assert world.requests() == []
    assert [e.text for e in world.events() if e.level == "error"] == ["No request will be sent to any server: " + cause]
