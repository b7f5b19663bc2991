"""Self-update end to end: the agent of version QO_OLD_VERSION installed as a
service under Wine, with the self-update tests' updater (the real program,
its waits shortened to seconds) installed beside it, against the mock
server offering QO_NEXT_VERSION in a package made with
tools/make-update-package. Each scenario runs in a world of its own (see
CMakeLists.txt)."""

import hashlib
import io
import os
import subprocess
import time
import zipfile

import pytest

from agent_world import BEATS_TYPES, RUNNING, STOPPED, AgentWorld, status_answer
from code_signing_ca import make_code_signing_ca
from mock_world import windows_path

HERE = os.path.dirname(os.path.abspath(__file__))
MAKE_UPDATE_PACKAGE = os.path.join(HERE, "..", "..", "tools", "make-update-package")
OLD_VERSION = os.environ.get("QO_OLD_VERSION", "")
NEXT_VERSION = os.environ.get("QO_NEXT_VERSION", "")
AGENT_SERVICE = "quorvane-orchestrator-service"
SERVICE_EXE = AGENT_SERVICE + ".exe"
UPDATER_EXE = "quorvane-orchestrator-updater.exe"
SERVICE_ENTRY = "orchestrator/" + SERVICE_EXE
UPDATER_ENTRY = "orchestrator/" + UPDATER_EXE
PACKAGE_URL = "/packages/agent-next.zip"
INTERVAL = 3
# The agent's start-up maintenance runs ten seconds after its first cycle.
MAINTENANCE_S = 10
# How long the tests' updater watches a new service that runs, holding its
# lock, before it says that the service is updated.
SETTLE_S = 5
BOTH_RUNNING = {t: {"state": "running"} for t in BEATS_TYPES}


@pytest.fixture(scope="module")
def signer(tmp_path_factory):
    """A throwaway CA and a code-signing certificate of the expected publisher."""
    d = str(tmp_path_factory.mktemp("signer"))
    return make_code_signing_ca(d, os.environ["QO_EXPECTED_PUBLISHER"], ca_name="Self-update Test CA")


def make_package(signer, directory, service):
    """The package of make-update-package: `service` and the shipped updater, signed."""
    out = os.path.join(directory, "package.zip")
    made = subprocess.run([MAKE_UPDATE_PACKAGE, "--service", service, "--updater", os.environ["QO_PACKAGE_UPDATER"],
                           "--cert", os.path.join(signer, "code.pem"), "--key", os.path.join(signer, "code.key"),
                           "--chain", os.path.join(signer, "ca.pem"), "--out", out],
                          capture_output=True, text=True)
    assert made.returncode == 0, made.stderr
    with open(out, "rb") as f:
        return f.read()


def entries_of(package):
    with zipfile.ZipFile(io.BytesIO(package)) as archive:
        return {name: archive.read(name) for name in archive.namelist()}


def with_entry(package, name, content):
    """The package with one entry's content replaced."""
    data = io.BytesIO()
    with zipfile.ZipFile(data, "w", zipfile.ZIP_DEFLATED) as archive:
        for entry, old in entries_of(package).items():
            archive.writestr(entry, content if entry == name else old)
    return data.getvalue()


def read(path):
    with open(path, "rb") as f:
        return f.read()


class FileHolder:
    """A file held open by another Windows process (e2e_file_holder) until release()."""

    def __init__(self, mode, path):
        self.process = subprocess.Popen(["wine", os.environ["QO_FILE_HOLDER"], mode, windows_path(path)],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        assert self.process.stdout.readline().strip() == b"held"

    def release(self):
        self.process.stdin.close()
        self.process.wait(timeout=60)


class UpdaterExits:
    """How each run of the installed updater ended, as e2e_exit_recorder saw it."""

    def __init__(self, world, directory):
        self.world = world
        self.record = os.path.join(directory, "updater-exits.txt")
        self.log = open(os.path.join(directory, "exit-recorder.log"), "wb")
        self.recorder = subprocess.Popen(["wine", os.environ["QO_EXIT_RECORDER"], UPDATER_EXE, self.record],
                                         stdin=subprocess.DEVNULL, stdout=self.log, stderr=subprocess.STDOUT)
        world.wait_for("the exit recorder", lambda: self._lines() is not None, timeout=60)

    def _lines(self):
        if not os.path.exists(self.record):
            return None
        with open(self.record, encoding="utf-8") as f:
            return f.read().splitlines()

    def statuses(self):
        return [int(line.split()[1]) for line in self._lines() if line.startswith("exit ")]

    def wait(self, count):
        """The first `count` exit statuses, once there are so many."""
        return self.world.wait_for(f"{count} updater runs to end",
                                   lambda: len(s := self.statuses()) >= count and s[:count])

    def stop(self):
        self.recorder.kill()
        self.recorder.wait()
        self.log.close()


@pytest.fixture
def world():
    w = AgentWorld()
    w.mock.set_default("status", status_answer(INTERVAL))
    yield w
    if w.service_state(AGENT_SERVICE) != STOPPED:
        w.agent_command("stop")


@pytest.fixture
def updater_exits(world, tmp_path):
    exits = UpdaterExits(world, str(tmp_path))
    yield exits
    exits.stop()


def install_path(world, *parts):
    return os.path.join(world.install, *parts)


def downloads(world):
    return [(r.method, r.target) for r in world.requests() if r.route == "file"]


def reports_after(world, moment, version):
    return [r for r in world.reports() if r.time > moment and r.json()["version"] == version]


def said(world):
    return [e.text for e in world.events()]


def in_order(lines, wanted):
    """Whether `wanted` appear in `lines` in this order (others between)."""
    position = 0
    for line in lines:
        if position < len(wanted) and line == wanted[position]:
            position += 1
    return position == len(wanted)


def test_update_to_the_next_version(world, signer, updater_exits, tmp_path):
    assert OLD_VERSION and NEXT_VERSION and OLD_VERSION != NEXT_VERSION
    package = make_package(signer, str(tmp_path), os.environ["QO_NEXT_SERVICE"])
    entries = entries_of(package)
    old_service = read(install_path(world, SERVICE_EXE))
    world.mock.offer_file(PACKAGE_URL, package)
    # Both beats run before the update, and the server offers the next
    # version from then on.
    world.mock.queue("status", status_answer(INTERVAL, BOTH_RUNNING))
    world.mock.set_default("status", status_answer(INTERVAL, BOTH_RUNNING, version=NEXT_VERSION,
                                                   update_url=PACKAGE_URL))
    world.start_agent(interval=INTERVAL)

    # The report that started the updater changed the beats' states, so
    # the agent reports once more before it takes the updater's stop
    # request; that answer leaves the update to the updater it started.
    world.wait_event("info", "Service updated")
    updated_at = time.time()
    assert updater_exits.wait(1) == [0]
    # The updater kept the old program and moved the new one in.
    assert read(install_path(world, "backup.exe")) == old_service
    assert read(install_path(world, SERVICE_EXE)) == entries[SERVICE_ENTRY]
    assert not os.path.exists(install_path(world, "update", *SERVICE_ENTRY.split("/")))
    assert read(install_path(world, "update", *UPDATER_ENTRY.split("/"))) == entries[UPDATER_ENTRY]
    assert in_order(said(world), [
        "Starting quorvane orchestrator-updater",
        "Stopping windows service and beats agents",
        "Windows service stopped, replacing with new binary",
        "Verifying service PE file certificate",
        "Windows service binary replaced, starting service with new binary",
        "Service updated"])

    first_new = world.wait_for("a report of the new version", lambda: reports_after(world, 0, NEXT_VERSION))[0]
    old_reports = [r for r in world.reports() if r.time < first_new.time]
    assert {r.json()["version"] for r in old_reports} == {OLD_VERSION}
    # The old agent reported both beats running; its shutdown stopped them
    # before the new one looked.
    assert all(old_reports[-1].json()["agents"][t]["state"] == "running" for t in BEATS_TYPES)
    assert all(first_new.json()["agents"][t]["state"] == "stopped" for t in BEATS_TYPES)

    # The new agent's start-up maintenance installs the new updater and
    # removes what the update left.
    world.wait_for("the new updater installed and the update's remains gone", lambda:
                   read(install_path(world, UPDATER_EXE)) == entries[UPDATER_ENTRY]
                   and not os.path.exists(install_path(world, "backup.exe"))
                   and not os.path.exists(install_path(world, "update")))
    maintained_after_s = time.time() - updated_at
    # Ten seconds after the new agent's first cycle, which began before the
    # updater saw the service run and watched it settle; the first cycle's
    # own length (both beats' `version` runs, the unhealthy SRV target) comes
    # on top.
    assert MAINTENANCE_S - SETTLE_S - 2 <= maintained_after_s <= MAINTENANCE_S + 30, maintained_after_s

    # The server still offers the version the agent now has: nothing more
    # is downloaded and no updater runs again.
    settled = time.time()
    world.wait_for("two more reports", lambda: len(reports_after(world, settled, NEXT_VERSION)) >= 2)
    assert downloads(world) == [("GET", PACKAGE_URL)]
    assert [r for r in world.requests() if r.route == "file" and r.time > first_new.time] == []
    assert len(updater_exits.statuses()) == 1
    assert not os.path.exists(install_path(world, "updater.lock"))
    # The try was recorded before the updater started; the new agent, offered
    # what it runs, ended the record.
    settings = world.settings()
    assert "update_failure" not in settings
    assert settings["running_version"] == NEXT_VERSION
    assert [e.text for e in world.events() if e.text.startswith("Updated to version")] == [
        f"Updated to version {NEXT_VERSION} from {OLD_VERSION}"]
    assert not [e for e in world.events() if e.level != "info" and "DNS healthchecker" not in e.text]


def rolled_back(world, updater_exits, package, status, left_in_update):
    """Offers the package once; the updater's run ends with `status`,
    leaving the entries `left_in_update` in the update directory, after
    which the old agent runs and reports its own version again."""
    old_service = read(install_path(world, SERVICE_EXE))
    world.mock.offer_file(PACKAGE_URL, package)
    world.mock.queue("status", status_answer(INTERVAL, version=NEXT_VERSION, update_url=PACKAGE_URL))
    world.start_agent(interval=INTERVAL)

    assert updater_exits.wait(1) == [status]
    ended_at = time.time()
    assert read(install_path(world, SERVICE_EXE)) == old_service
    assert not os.path.exists(install_path(world, "backup.exe"))
    # Checked before the old agent's own start-up maintenance, ten seconds
    # after its first cycle, removes the update directory.
    entries = entries_of(package)
    for name in (SERVICE_ENTRY, UPDATER_ENTRY):
        path = install_path(world, "update", *name.split("/"))
        assert (read(path) if os.path.exists(path) else None) == (entries[name] if name in left_in_update else None)
    assert "Stopping windows service and beats agents" in said(world)
    world.wait_for("two reports of the old agent started again",
                   lambda: len(reports_after(world, ended_at, OLD_VERSION)) >= 2)
    assert not reports_after(world, 0, NEXT_VERSION)
    assert downloads(world) == [("GET", PACKAGE_URL)]


def test_package_of_another_publisher_is_refused_before_anything_stops(world, updater_exits, tmp_path):
    stranger = tmp_path / "stranger"
    stranger.mkdir()
    make_code_signing_ca(str(stranger), "Another Publisher", ca_name="Stranger Test CA")
    package = make_package(str(stranger), str(tmp_path), os.environ["QO_NEXT_SERVICE"])
    old_service = read(install_path(world, SERVICE_EXE))
    world.mock.offer_file(PACKAGE_URL, package)
    world.mock.set_default("status", status_answer(INTERVAL, BOTH_RUNNING, version=NEXT_VERSION,
                                                   update_url=PACKAGE_URL))
    world.start_agent(interval=INTERVAL)

    refusal = world.wait_event("warning", "Update package refused: ")
    assert refusal[0].text == ("Update package refused: Error in finding PE file certificate signer: "
                               + os.environ["QO_EXPECTED_PUBLISHER"])
    refused_at = time.time()
    world.wait_for("three reports after the refusal", lambda: len(reports_after(world, refused_at, OLD_VERSION)) >= 3)

    # No updater ran; the agent and the beats never stopped.
    assert updater_exits.statuses() == []
    lines = said(world)
    assert "Stopping windows service and beats agents" not in lines
    assert lines.count("Running service " + AGENT_SERVICE) == 1
    both_running = [all(r.json()["agents"].get(t, {}).get("state") == "running" for t in BEATS_TYPES)
                    for r in world.reports()]
    assert True in both_running and all(both_running[both_running.index(True):]), both_running
    assert world.service_state(AGENT_SERVICE) == RUNNING
    assert read(install_path(world, SERVICE_EXE)) == old_service
    assert not os.path.exists(install_path(world, "update"))
    assert not reports_after(world, 0, NEXT_VERSION)

    # Recorded, and not downloaded again within the back-off.
    assert downloads(world) == [("GET", PACKAGE_URL)]
    record = world.settings()["update_failure"].split(" ")
    assert record[:2] == [NEXT_VERSION, hashlib.sha256(package).hexdigest()] and record[3] == "1", record
    assert [e for e in world.events() if e.level == "info" and e.text.startswith(
        f"Update to version {NEXT_VERSION} failed (1 in a row), next try after ")]


def test_new_service_that_cannot_start_is_rolled_back(world, signer, updater_exits, tmp_path):
    package = make_package(signer, str(tmp_path), os.environ["QO_NOT_A_SERVICE"])
    # The program that could not start is lost; the new updater stays.
    rolled_back(world, updater_exits, package, status=0, left_in_update=(UPDATER_ENTRY,))

    assert world.wait_event("warning", "Could not start windows service with the binary, recovering: ")
    assert in_order(said(world), [
        "Windows service binary replaced, starting service with new binary",
        "Recovering service binary from previous version",
        "Service binary recovered, starting service after 60 seconds"])
    assert not [e for e in world.events() if e.level == "error"]


def test_new_agent_that_does_not_stay_running_is_rolled_back(world, signer, updater_exits, tmp_path):
    package = make_package(signer, str(tmp_path), os.environ["QO_SHORT_LIVED_SERVICE"])
    old_service = read(install_path(world, SERVICE_EXE))
    world.mock.offer_file(PACKAGE_URL, package)
    # The offer stands: only the record of the failed try keeps the agent
    # from downloading it again.
    world.mock.set_default("status", status_answer(INTERVAL, version=NEXT_VERSION, update_url=PACKAGE_URL))
    world.start_agent(interval=INTERVAL)

    # The new agent ran, and ended two seconds later while it was watched.
    assert updater_exits.wait(1) == [1]
    ended_at = time.time()
    assert read(install_path(world, SERVICE_EXE)) == old_service
    assert not os.path.exists(install_path(world, "backup.exe"))
    assert [e.text for e in world.events() if e.level == "error"] == [
        "New service did not stay running, rolled back: Service left the running state (state=1)"]
    assert in_order(said(world), [
        "Windows service binary replaced, starting service with new binary",
        "New service did not stay running, recovering: Service left the running state (state=1)",
        "Recovering service binary from previous version",
        "Service binary recovered, starting service after 60 seconds"])
    assert "Service updated" not in said(world)

    world.wait_for("three reports of the old agent started again",
                   lambda: len(reports_after(world, ended_at, OLD_VERSION)) >= 3)
    assert not reports_after(world, 0, NEXT_VERSION)
    record = world.settings()["update_failure"].split(" ")
    assert record[:2] == [NEXT_VERSION, hashlib.sha256(package).hexdigest()] and record[3] == "1", record
    # Held back for five minutes, far longer than this test.
    assert downloads(world) == [("GET", PACKAGE_URL)]
    assert len(updater_exits.statuses()) == 1
    assert [e for e in world.events() if e.level == "info" and e.text.startswith(
        f"Update to version {NEXT_VERSION} failed (1 in a row), next try after ")]


def test_updater_leaves_the_update_to_the_holder_of_the_lock(world, signer, updater_exits, tmp_path):
    package = make_package(signer, str(tmp_path), os.environ["QO_NEXT_SERVICE"])
    old_service = read(install_path(world, SERVICE_EXE))
    lock = install_path(world, "updater.lock")
    holder = FileHolder("lock", lock)
    try:
        world.mock.offer_file(PACKAGE_URL, package)
        world.mock.set_default("status", status_answer(INTERVAL, version=NEXT_VERSION, update_url=PACKAGE_URL))
        world.start_agent(interval=INTERVAL)

        # The agent, offered the version while the lock is held, leaves it
        # for a later answer and downloads nothing.
        world.wait_reports(3)
        assert downloads(world) == []
        assert "The updater's lock is held, leaving the update to a later answer" in said(world)

        # An updater started all the same, with what an agent unpacked,
        # leaves the update to the holder and touches nothing.
        with zipfile.ZipFile(io.BytesIO(package)) as archive:
            archive.extractall(install_path(world, "update"))
        # Run from here, it writes its entries to its standard error too.
        status, output = world.wine(install_path(world, UPDATER_EXE))
        assert status == 0, output
        assert updater_exits.wait(1) == [0]
        assert "Another updater is running, leaving the update to it" in output
        assert "Stopping windows service and beats agents" not in said(world)
        assert read(install_path(world, SERVICE_EXE)) == old_service
        assert not os.path.exists(install_path(world, "backup.exe"))
        assert os.path.exists(lock)
    finally:
        holder.release()
    assert not os.path.exists(lock)

    # Once the lock is let go, the next answer's offer is taken.
    world.wait_for("a report of the next version", lambda: reports_after(world, 0, NEXT_VERSION), timeout=180)
    assert downloads(world) == [("GET", PACKAGE_URL)]


def test_a_backup_that_cannot_be_made_leaves_the_old_agent_running(world, signer, updater_exits, tmp_path):
    package = make_package(signer, str(tmp_path), os.environ["QO_NEXT_SERVICE"])
    old_service = read(install_path(world, SERVICE_EXE))
    # Read without delete sharing: the service program can run, but cannot be
    # moved to backup.exe.
    holder = FileHolder("read", install_path(world, SERVICE_EXE))
    try:
        world.mock.offer_file(PACKAGE_URL, package)
        world.mock.queue("status", status_answer(INTERVAL, version=NEXT_VERSION, update_url=PACKAGE_URL))
        world.start_agent(interval=INTERVAL)

        assert updater_exits.wait(1) == [1]
        ended_at = time.time()
        world.wait_for("two reports of the old agent started again",
                       lambda: len(reports_after(world, ended_at, OLD_VERSION)) >= 2)
    finally:
        holder.release()
    assert read(install_path(world, SERVICE_EXE)) == old_service
    assert [e for e in world.events() if e.level == "error" and e.text.startswith(
        "Could not backup service exe file: ")]
    assert in_order(said(world), ["Stopping windows service and beats agents",
                                  "Update failed, starting the service with the program in place"])
    assert downloads(world) == [("GET", PACKAGE_URL)]
