"""The agent installed as a service under Wine against the mock management
server: each scenario runs in a world of its own (see CMakeLists.txt)."""

import datetime
import io
import os
import subprocess
import time
import zipfile

import pytest

from agent_world import BEATS_TYPES, RUNNING, STOPPED, AgentWorld, status_answer
from code_signing_ca import make_code_signing_ca
from https_world import start, stop, wait_listening

# Short enough to keep the suite fast, long enough that a report sent "at
# once" can be told from one sent at the next tick on a loaded machine: the
# tick comes a whole interval after the answer was handled, and each report
# runs both beats' `version` first (a Wine process start each).
INTERVAL = 6
AT_ONCE_S = INTERVAL
SERVER_HOST = "mgmt.e2e.test"
MAKE_UPDATE_PACKAGE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools",
                                   "make-update-package")
# The machine-wide HTTPS_PROXY of the proxy scenarios (CMakeLists.txt).
PROXY_PORT = 3128
OUTPUT_SECTION = (f"\noutput.logstash:\n  hosts: {SERVER_HOST}:5044\n  ssl.enabled: true\n"
                  "  ssl.verification_mode: full\n")


@pytest.fixture
def world():
    w = AgentWorld()
    w.mock.set_default("status", status_answer(INTERVAL))
    yield w
    # The world's teardown removes the services; stopping the agent first
    # keeps its last cycle from running into that.
    if w.service_state("quorvane-orchestrator-service") != STOPPED:
        w.agent_command("stop")


def beats_state(report, beats_type):
    return report.json()["agents"][beats_type]["state"]


def answered_with(report, beats_type, state):
    agents = report.answer_json()["agent"]["agents"]
    return agents.get(beats_type, {}).get("state") == state


def follow_up_of(world, beats_type, state, after=0.0):
    """The first report after `after` answered with `state` for the beats
    agent, and the one after it."""
    def probe():
        reports = world.reports()
        for i, report in enumerate(reports[:-1]):
            if report.time > after and answered_with(report, beats_type, state):
                return report, reports[i + 1]
        return None
    return world.wait_for(f'the report after the answer "{state}" for {beats_type}', probe)


def update_package(entries):
    data = io.BytesIO()
    with zipfile.ZipFile(data, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, content in entries:
            archive.writestr(name, content)
    return data.getvalue()


def test_fresh_install_through_srv(world):
    assert "dns_override_host" not in world.settings()
    world.start_agent()
    reports = world.wait_reports(4)[:4]
    first = reports[0]

    register = world.requests()[0]
    assert (register.method, register.target) == ("PUT", "/agent/register")
    assert set(register.json()) == {"hostname", "node_id", "os_type", "os_version", "version"}
    assigned = register.answer_json()["id"]
    assert (first.method, first.target) == ("PUT", f"/agent/{assigned}/status")
    assert first.time - register.time < AT_ONCE_S
    # The server's interval took over from the first answer on. A tick of the
    # installation's 2-second interval that fell due during a slow cycle may
    # still come at once (a reset keeps a pending tick); two intervals of the
    # server's hold the next three reports, where the old one would fit six.
    assert 2 * INTERVAL - 0.5 <= reports[3].time - first.time < 4 * INTERVAL

    body = first.json()
    assert body["version"] == register.json()["version"]
    assert body["win_evt_channels"] == ["Application", "System", "Microsoft-Windows-Ünïcode/Operational"]
    for beats_type in BEATS_TYPES:
        # The whole output of `<beats> version`, as the stand-in beats print it.
        assert body["agents"][beats_type] == {"version": f"{beats_type} version 8.0.0 (fakebeat)\n",
                                              "state": "stopped"}

    # Only the refresh that met the unhealthy target failed.
    failures = [e.text for e in world.events() if e.level == "warning"]
    assert len(failures) == 1 and "DNS healthchecker error: dial tcp down.e2e.test:443" in failures[0], failures

    settings = world.settings()
    assert settings["assigned_id"] == assigned
    assert settings["uuid"] == register.json()["node_id"] == body["node_id"]
    assert settings["agent_check_inverval"] == str(INTERVAL)
    assert settings["validate_server_sertificate"] == "enabled"
    # What an operator reads on the machine: the version running, and when
    # the server last accepted a report (written after each, to the second).
    assert settings["running_version"] == body["version"]
    last_report = datetime.datetime.strptime(settings["last_report_utc"], "%Y-%m-%dT%H:%M:%SZ").replace(
        tzinfo=datetime.timezone.utc).timestamp()
    # Report 3 was sent once the cycle of report 2 had written its time.
    assert reports[2].time - 1 <= last_report <= time.time()
    assert not [e for e in world.events() if e.text.startswith("Updated to version")]
    # The one entry that says a start went well, at the first server found.
    started = [(e.level, e.text) for e in world.events() if " started, management server " in e.text]
    assert started == [("info", f"Version {body['version']} started, management server https://{SERVER_HOST}:443")]


def test_beats_state_follows_the_server(world):
    started = False
    after = 0.0
    for wanted in ("running", "stopped", "running"):
        world.mock.queue("status", status_answer(INTERVAL, {"filebeat": {"state": wanted}}))
        if not started:
            world.start_agent()
            started = True
        answered, follow_up = follow_up_of(world, "filebeat", wanted, after)
        assert beats_state(answered, "filebeat") != wanted
        assert beats_state(follow_up, "filebeat") == wanted
        assert follow_up.time - answered.time < AT_ONCE_S, "the new state is reported at once"
        assert world.service_state("filebeat") == (RUNNING if wanted == "running" else STOPPED)
        after = follow_up.time
    # winlogbeat was asked for nothing and stays as it was.
    assert world.service_state("winlogbeat") == STOPPED


def test_new_winlogbeat_config(world):
    config = "winlogbeat.event_logs:\r\n- name: Security\r\n  ignore_older: 72h\r\n# Ünïcode, no final break"
    world.mock.set_config("winlogbeat", config)
    world.mock.queue("status", status_answer(INTERVAL, {"winlogbeat": {"state": "running"}}))
    world.mock.set_default("status", status_answer(
        INTERVAL, {"winlogbeat": {"configVersion": "v1.2", "state": "running"}}))
    world.start_agent()
    world.wait_event("info", "Service [winlogbeat] was restarted with a newer config version")
    fetch = [r for r in world.requests() if r.route == "config"]
    # Two more reports carrying the same version fetch nothing more.
    world.wait_reports(len([r for r in world.reports() if r.time <= fetch[-1].time]) + 2)

    fetches = [r for r in world.requests() if r.route == "config"]
    assert len(fetches) == 1
    assigned = world.settings()["assigned_id"]
    assert (fetches[0].method, fetches[0].target) == ("GET", f"/agent/{assigned}/config/winlogbeat")
    with open(os.path.join(world.install, "beats", "winlogbeat", "winlogbeat.yml"), "rb") as f:
        assert f.read() == (config + OUTPUT_SECTION).encode("utf-8")
    assert world.settings()["winlogbeat_config_version"] == "1.2.0"
    assert world.service_state("winlogbeat") == RUNNING
    assert "filebeat_config_version" not in world.settings()


def test_rejected_config_is_never_installed(world):
    config_path = os.path.join(world.install, "beats", "winlogbeat", "winlogbeat.yml")
    checked_path = os.path.join(world.install, "beats", "winlogbeat", "winlogbeat.config-tests")
    running = b"winlogbeat.event_logs:\r\n- name: Application\r\n" + OUTPUT_SECTION.encode()
    with open(config_path, "wb") as f:
        f.write(running)
    world.set_setting("winlogbeat_config_version", "1.0.0")
    world.mock.set_config("winlogbeat", "winlogbeat.event_logs:\n- name: Security\nfakebeat: refuse\n")
    world.mock.set_default("status", status_answer(
        INTERVAL, {"winlogbeat": {"configVersion": "2.0.0", "state": "running"}}))
    world.start_agent()

    refusal = ("Could not validate config: winlogbeat test config exited with status 1: "
               "Exiting: error loading config file: setting 'fakebeat' is not allowed")
    world.wait_event("warning", refusal)
    # The same offer in the next answers is checked again, and refused again.
    world.wait_for("the offer checked three times",
                   lambda: len([e for e in world.events() if e.level == "warning" and e.text == refusal]) >= 3)
    with open(checked_path, "rb") as f:
        checked = f.read().decode("utf-8").splitlines()
    assert len(checked) >= 3, checked
    assert all(line.endswith("\\beats\\winlogbeat\\winlogbeat.yml.new") for line in checked), checked
    with open(config_path, "rb") as f:
        assert f.read() == running
    assert not os.path.exists(config_path + ".new")
    assert world.settings()["winlogbeat_config_version"] == "1.0.0"
    assert not [e for e in world.events() if "Restarting service [winlogbeat]" in e.text]

    fixed = "winlogbeat.event_logs:\n- name: Security\n"
    world.mock.set_config("winlogbeat", fixed)
    world.mock.set_default("status", status_answer(
        INTERVAL, {"winlogbeat": {"configVersion": "3.0.0", "state": "running"}}))
    world.wait_event("info", "Service [winlogbeat] was restarted with a newer config version")
    with open(config_path, "rb") as f:
        assert f.read() == (fixed + OUTPUT_SECTION).encode()
    assert world.settings()["winlogbeat_config_version"] == "3.0.0"
    assert len([e for e in world.events() if e.text == "Config validated by winlogbeat"]) == 1
    assert len([e for e in world.events() if e.text == "Restarting service [winlogbeat]"]) == 1
    assert world.service_state("winlogbeat") == RUNNING


def test_reregistration_after_orchestrator_not_found(world):
    world.mock.queue("status", {"status": 404, "body": '{"code":"orchestrator_not_found"}'})
    world.start_agent()
    world.wait_for("a report under a second id",
                   lambda: [r for r in world.requests() if r.route == "register"][1:] and
                   world.requests()[-1].route == "status")

    register1, refused, register2, report = world.requests()[:4]
    first_id = register1.answer_json()["id"]
    second_id = register2.answer_json()["id"]
    assert first_id != second_id
    assert [r.route for r in (register1, refused, register2, report)] == ["register", "status", "register", "status"]
    assert refused.target == f"/agent/{first_id}/status" and refused.answer["status"] == 404
    assert report.target == f"/agent/{second_id}/status" and report.answer["status"] == 200
    assert report.time - refused.time < AT_ONCE_S, "within the same cycle"
    assert world.settings()["assigned_id"] == second_id


def test_stop_from_command_line(world):
    world.mock.queue("status", status_answer(INTERVAL, {t: {"state": "running"} for t in BEATS_TYPES}))
    world.start_agent()
    world.wait_for("a report of both beats running",
                   lambda: [r for r in world.reports() if all(beats_state(r, t) == "running" for t in BEATS_TYPES)])
    world.agent_command("stop")
    world.wait_for("the agent stopped", lambda: world.service_state("quorvane-orchestrator-service") == STOPPED)
    for beats_type in BEATS_TYPES:
        assert world.service_state(beats_type) == STOPPED
    said = [e.text for e in world.events()]
    assert said.index("Stopping windows service and beats agents") < \
        said.index("quorvane-orchestrator-service service stopped")


def offer_update(world, entries):
    world.mock.offer_file("/packages/update-99.zip", update_package(entries))
    world.mock.queue("status", status_answer(INTERVAL, version="99.0.0", update_url="/packages/update-99.zip"))


def signed_programs(directory):
    """A sample program signed by the expected publisher, as the service and
    the updater of a package: the agent checks both before it starts the
    installed updater."""
    signer = make_code_signing_ca(directory, os.environ["QO_EXPECTED_PUBLISHER"])
    out = os.path.join(directory, "signed.zip")
    sample = os.environ["QO_PE_SAMPLE"]
    made = subprocess.run([MAKE_UPDATE_PACKAGE, "--service", sample, "--updater", sample,
                           "--cert", os.path.join(signer, "code.pem"), "--key", os.path.join(signer, "code.key"),
                           "--out", out], capture_output=True, text=True)
    assert made.returncode == 0, made.stderr
    with zipfile.ZipFile(out) as archive:
        return (archive.read("orchestrator/quorvane-orchestrator-service.exe"),
                archive.read("orchestrator/quorvane-orchestrator-updater.exe"))


def test_update_package_started(world, tmp_path):
    service, updater = signed_programs(str(tmp_path))
    offer_update(world, [("orchestrator/quorvane-orchestrator-service.exe", service),
                         ("orchestrator/quorvane-orchestrator-updater.exe", updater),
                         ("orchestrator/notes/", b""),
                         ("orchestrator/notes/readme.txt", b"what is new\n")])
    world.start_agent()
    record_path = os.path.join(world.install, "updater-ran.txt")
    world.wait_for("the updater's record", lambda: os.path.exists(record_path))

    downloads = [r for r in world.requests() if r.route == "file"]
    assert [(r.method, r.target) for r in downloads] == [("GET", "/packages/update-99.zip")]
    with open(record_path, encoding="utf-8") as f:
        command_line, *listing = f.read().splitlines()
    # Started with no arguments besides its own path.
    assert command_line.strip('"').endswith("quorvane-orchestrator-updater.exe")
    assert sorted(listing) == sorted([
        f"update\\orchestrator\\quorvane-orchestrator-service.exe {len(service)}",
        f"update\\orchestrator\\quorvane-orchestrator-updater.exe {len(updater)}",
        "update\\orchestrator\\notes\\readme.txt 12"])


def test_offered_versions_wait_while_server_updates_is_no(world):
    world.set_setting("server_updates", "no")
    world.mock.offer_file("/packages/update-99.zip", update_package([("orchestrator/x.exe", b"MZ")]))
    world.mock.set_default("status", status_answer(INTERVAL, version="99.0.0", update_url="/packages/update-99.zip"))
    world.start_agent()
    world.wait_reports(3)

    assert [r for r in world.requests() if r.route == "file"] == []
    assert not os.path.exists(os.path.join(world.install, "updater-ran.txt"))
    said = [(e.level, e.text) for e in world.events() if "server_updates" in e.text]
    assert said == [("info", 'The server offers version 99.0.0: not downloaded, server_updates is not "yes"')]


def test_update_package_with_escaping_entry(world):
    offer_update(world, [("orchestrator/quorvane-orchestrator-service.exe", b"MZ new service"),
                         ("../evil.exe", b"MZ evil")])
    before = set(os.listdir(os.path.dirname(world.install)))
    world.start_agent()
    world.wait_event("warning", "Could extract update zip: invalid file path")
    # An updater started would have left its record within the two cycles
    # that follow.
    download = [r for r in world.requests() if r.route == "file"][0]
    world.wait_for("two more reports", lambda: len([r for r in world.reports() if r.time > download.time]) >= 2)

    assert not os.path.exists(os.path.join(world.install, "updater-ran.txt"))
    assert not os.path.exists(os.path.join(world.install, "evil.exe"))
    assert set(os.listdir(os.path.dirname(world.install))) == before
    for root, _dirs, files in os.walk(world.install):
        assert "evil.exe" not in files, root


@pytest.fixture
def proxy(tmp_path):
    """tinyproxy where the machine's HTTPS_PROXY points; gives the requests it
    logged (not the connections alone: waiting for it to listen makes one)."""
    log = tmp_path / "tinyproxy.log"
    config = tmp_path / "tinyproxy.conf"
    config.write_text(f'Port {PROXY_PORT}\nListen 127.0.0.1\nTimeout 30\nLogFile "{log}"\nLogLevel Connect\n'
                      "Allow 127.0.0.1\nConnectPort 443\n")
    children = [start(["tinyproxy", "-d", "-c", str(config)], str(tmp_path / "proxy.out"))]
    wait_listening(PROXY_PORT, children)
    yield lambda: [line for line in (log.read_text() if log.exists() else "").splitlines() if "Request (" in line]
    stop(children)


def test_reports_through_the_machine_proxy(world, proxy):
    world.start_agent()
    world.wait_reports(2)
    requests = proxy()
    assert requests and all(f"CONNECT {SERVER_HOST}:443 " in line for line in requests), requests


def test_proxy_setting_wins_over_the_machine_proxy(world, proxy):
    # The machine's variable names a proxy where nothing listens.
    world.set_setting("https_proxy", f"http://127.0.0.1:{PROXY_PORT}")
    world.start_agent()
    world.wait_reports(2)
    requests = proxy()
    assert requests and all(f"CONNECT {SERVER_HOST}:443 " in line for line in requests), requests


def test_no_proxy_entry_sends_reports_direct(world, proxy):
    world.start_agent()
    world.wait_reports(2)
    assert proxy() == []
