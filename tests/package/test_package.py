"""The release of `make package` as an operator meets it: the ZIP's layout,
SHA256SUMS, the signatures of a signed release, and the MSI installed,
upgraded and removed under Wine's msiexec.

Run by CTest in the Windows build's shared Wine prefix (its wineserver is
kept alive, so the installed service keeps running between steps). The
environment names the release and the helpers: QO_RELEASE_ZIP, QO_RELEASE_MSI,
QO_RELEASE_SUMS, QO_RELEASE_STAGE (the install directory it was made from),
QO_RELEASE_WXS, QO_RELEASE_PRODUCT_CODE, QO_RELEASE_INSTALLER_ACTIONS (the
installer's own custom actions, built apart from the release),
QO_SERVICE_PROBE, QO_SETTINGS_KEY_PROBE and WINEPREFIX.
"""

import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import time
import uuid
import xml.etree.ElementTree as ElementTree
import zipfile

import pytest

BIN = os.environ.get("QO_BIN_DIR", "")
VERSION = os.environ.get("QO_APP_VERSION", "")
ZIP = os.environ.get("QO_RELEASE_ZIP", "")
MSI = os.environ.get("QO_RELEASE_MSI", "")
SUMS = os.environ.get("QO_RELEASE_SUMS", "")
STAGE = os.environ.get("QO_RELEASE_STAGE", "")
WXS = os.environ.get("QO_RELEASE_WXS", "")
PACKAGING = os.path.dirname(WXS)
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, PACKAGING)
sys.path.insert(0, os.path.join(HERE, "..", "support"))

from code_signing_ca import make_code_signing_ca  # noqa: E402
from release_msi import build_msi  # noqa: E402
from timestamp_authority import TimestampAuthority, unreachable_url  # noqa: E402

PROBE = os.environ.get("QO_SERVICE_PROBE", "")
SETTINGS_KEY_PROBE = os.environ.get("QO_SETTINGS_KEY_PROBE", "")
INSTALLER_ACTIONS = os.environ.get("QO_RELEASE_INSTALLER_ACTIONS", "")
PREFIX = os.environ.get("WINEPREFIX", "")
# Where Windows Installer keeps an installed product, the release's among them.
PRODUCT_CODE = os.environ.get("QO_RELEASE_PRODUCT_CODE", "")
RELEASE_PRODUCT_KEY = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{" + PRODUCT_CODE + "}"

SERVICE = "quorvane-orchestrator-service"
INSTALL_DIR = os.path.join(PREFIX, "drive_c", "Program Files", "Zentaqo", "Quorvane Orchestrator")
DEFAULT_INSTALL_DIR = "C:\\Program Files\\Zentaqo\\Quorvane Orchestrator\\"
INSTALLED_SERVICE_EXE = DEFAULT_INSTALL_DIR + "quorvane-orchestrator-service.exe"
SETTINGS_KEY = "HKLM\\SOFTWARE\\Zentaqo\\Quorvane Orchestrator"
SERVICE_KEY = "HKLM\\SYSTEM\\CurrentControlSet\\Services\\" + SERVICE
EVENT_LOG = "HKLM\\SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application"
EVENT_SOURCES = ["HKLM\\SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\Quorvane Orchestrator",
                 "HKLM\\SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\Quorvane Orchestrator updater"]
DESCRIPTION = "Keeps the log shippers filebeat and winlogbeat under the control of the log-management server."

# A directory other than the default, as INSTALLDIR may name one.
FLEET_DIR = os.path.join(PREFIX, "drive_c", "Fleet")
FLEET_INSTALL_DIR = "C:\\Fleet\\Quorvane Orchestrator\\"
# The properties an operator may set, as the README documents them; the .wxs
# may add none without marking it secure. QUOTE and BACKSLASH only spell
# characters for its conditions.
PUBLIC_PROPERTIES = ["DNS_OVERRIDE_HOST", "DNS_PREFIX", "LOG_LEVEL", "START_SERVICE", "SERVER_CA_SHA256",
                     "SERVER_MAY_DISABLE_VERIFICATION", "HTTPS_PROXY", "NO_PROXY", "SERVER_UPDATES", "INSTALLDIR"]
CHARACTER_PROPERTIES = {"QUOTE", "BACKSLASH"}

# The install directory as the README documents it.
LAYOUT = ["beats/", "beats/README.txt", "beats/filebeat/", "beats/winlogbeat/",
          "quorvane-orchestrator-service.exe", "quorvane-orchestrator-updater.exe"]

PROGRAMS = ["quorvane-orchestrator-service.exe", "quorvane-orchestrator-updater.exe"]

# SYSTEM and the Administrators alone. Wine keeps the entries but reads the
# key back without the flag that stops inheritance ("D:P").
PROTECTED_RIGHTS = "D:(A;CI;KA;;;SY)(A;CI;KA;;;BA)"
# A proxy's password, with a backslash, which reg.exe's command line could not carry.
PROXY_PASSWORD = "s3cr\\et-7d41"
PROXY = f"http://fleet:{PROXY_PASSWORD}@proxy.example:3128"
# The custom action type bit for which Windows Installer logs no target.
HIDE_TARGET = 0x2000

REG_SZ = 1
SERVICE_OWN_PROCESS, AUTO_START, STOPPED, RUNNING = "16", "2", "1", "4"
# ERROR_INSTALL_FAILURE (1603) as a Unix exit status, which keeps the low byte.
INSTALL_FAILED = 1603 & 0xFF


def wine(*args):
    """Runs a Wine program; its output goes through a file (Wine's own
    background processes would hold a pipe open)."""
    with tempfile.TemporaryFile() as out:
        done = subprocess.run(["wine", *args], stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                              timeout=300)
        out.seek(0)
        return done.returncode, out.read().decode("utf-8", "replace")


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def msiexec(action, package, *properties):
    code, output = wine("msiexec", action, windows_path(package), "/qn", *properties)
    return code


def probe():
    code, output = wine(PROBE, SERVICE)
    assert code == 0, output
    if output.strip() == "missing":
        return None
    return dict(line.split("=", 1) for line in output.splitlines() if "=" in line)


def wait_for(condition, what, seconds=60):
    deadline = time.monotonic() + seconds
    while True:
        value = condition()
        if value:
            return value
        assert time.monotonic() < deadline, "timed out waiting for " + what
        time.sleep(0.2)


def service_running():
    found = probe()
    return found if found and found["state"] == RUNNING else None


def registry_values(key):
    """The values under key as {name: (type, data)}, or None without the key."""
    code, output = wine("reg", "query", key)
    if code != 0:
        return None
    values = {}
    for line in output.splitlines():
        parts = line.strip().split("    ")
        if len(parts) >= 2 and parts[1].startswith("REG_"):
            values[parts[0]] = (parts[1], parts[2] if len(parts) > 2 else "")
    return values


def settings_key_probe(*args):
    code, output = wine(SETTINGS_KEY_PROBE, *args)
    assert code == 0, output
    return output.strip()


def stored(name):
    """The setting as stored: (REG_* type, bytes), or None without it."""
    output = settings_key_probe("value", name)
    if output == "missing":
        return None
    found = dict(line.split("=", 1) for line in output.splitlines())
    return int(found["type"]), bytes.fromhex(found["bytes"])


def reg_sz(text):
    return REG_SZ, (text + "\0").encode("utf-16-le")


def settings_key_rights():
    rights = settings_key_probe("rights")
    return "D:" + rights[3:] if rights.startswith("D:P") else rights


def set_setting(name, value):
    code, output = wine("reg", "add", SETTINGS_KEY, "/reg:64", "/f", "/v", name, "/t", "REG_SZ", "/d", value)
    assert code == 0, output


def installed_names():
    names = []
    for directory, subdirectories, files in os.walk(INSTALL_DIR):
        relative = os.path.relpath(directory, INSTALL_DIR)
        prefix = "" if relative == "." else relative.replace(os.sep, "/") + "/"
        names += [prefix + name + "/" for name in subdirectories] + [prefix + name for name in files]
    return sorted(names)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def sha256_of(path):
    return hashlib.sha256(read(path)).hexdigest()


def msi_table(msi, name):
    """The rows of one of the MSI's tables as msiinfo reads them, as lists of columns."""
    rows = subprocess.run(["msiinfo", "export", msi, name], check=True, capture_output=True,
                          text=True).stdout.splitlines()[3:]
    return [row.split("\t") for row in rows]


def msi_properties(msi):
    """The MSI's Property table."""
    return {row[0]: row[1] for row in msi_table(msi, "Property")}


def signature_of(path, ca, tsa_ca="/dev/null"):
    """osslsigncode's verdict on path's Authenticode signature, checked against
    ca, and on its time stamp, if any, checked against tsa_ca."""
    done = subprocess.run(["osslsigncode", "verify", "-CAfile", ca, "-TSA-CAfile", tsa_ca, "-in", path],
                          stdin=subprocess.DEVNULL, capture_output=True, text=True)
    return done.returncode, done.stdout + done.stderr


def next_version(version):
    groups = version.split(".")
    groups[-1] = str(int(groups[-1]) + 1)
    return ".".join(groups)


def build_upgrade_msi(version, out):
    """The release's installer at another version, as an upgrade would ship."""
    build_msi(STAGE, WXS, version, str(uuid.uuid4()), INSTALLER_ACTIONS, out)


@pytest.fixture
def machine(tmp_path):
    """Starts without a settings key (another test of the shared prefix may
    have left one) and leaves the prefix as other tests expect it: no agent
    installed, no settings key."""
    wine("reg", "delete", SETTINGS_KEY, "/reg:64", "/f")
    upgrade = str(tmp_path / "upgrade.msi")
    yield upgrade
    for package in (upgrade, MSI):
        if os.path.exists(package):
            msiexec("/x", package)
    wine("reg", "delete", SETTINGS_KEY, "/reg:64", "/f")
    shutil.rmtree(FLEET_DIR, ignore_errors=True)
    # Wine's msiexec also deletes the keys that removing the event sources
    # leaves empty, Wine's empty Application key among them (on Windows it is
    # never empty); the logger's tests need it.
    wine("reg", "add", EVENT_LOG, "/f")


def test_the_zip_holds_exactly_the_documented_install_directory():
    with zipfile.ZipFile(ZIP) as package:
        assert sorted(package.namelist()) == LAYOUT
        assert package.testzip() is None
        for name in ("quorvane-orchestrator-service.exe", "quorvane-orchestrator-updater.exe"):
            assert package.read(name) == read(os.path.join(os.environ["QO_BIN_DIR"], name))
        readme = package.read("beats/README.txt").decode("utf-8")
    assert "\r\n" in readme and "\n" not in readme.replace("\r\n", "")
    assert "beats\\filebeat\\filebeat.exe" in readme
    assert "beats\\winlogbeat\\winlogbeat.exe" in readme


PIN = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff"


# Characters that would change the registry command, a start choice that is
# none, pins the agent would refuse to talk with and a lock that is no answer.
@pytest.mark.parametrize("refused", [
    "DNS_PREFIX=quorvane\\test",
    'LOG_LEVEL=de"bug',
    "START_SERVICE=no",
    "SERVER_CA_SHA256=abc",
    f"SERVER_CA_SHA256={PIN},",
    f"SERVER_CA_SHA256={PIN}:{PIN}",
    f"SERVER_CA_SHA256={PIN[:-1]}g",
    f"SERVER_CA_SHA256={PIN}0",
    f"SERVER_CA_SHA256={PIN},,{PIN}",
    "SERVER_MAY_DISABLE_VERIFICATION=No",
    "SERVER_MAY_DISABLE_VERIFICATION=false",
    "NO_PROXY=.corp.example,corp\\example",
    "SERVER_UPDATES=No",
    "SERVER_UPDATES=true",
    "SERVER_UPDATES=1",
])
def test_a_refused_property_value_installs_nothing(machine, refused):
    assert msiexec("/i", MSI, refused) == INSTALL_FAILED
    assert probe() is None
    assert not os.path.exists(INSTALL_DIR)
    assert registry_values(SETTINGS_KEY) is None


def test_the_release_ships_sha256sums_and_without_a_certificate_signs_nothing(tmp_path):
    expected = "".join(f"{sha256_of(path)}  {os.path.basename(path)}\n" for path in sorted([MSI, ZIP]))
    assert read(SUMS) == expected.encode()
    checked = subprocess.run(["sha256sum", "--check", "--strict", os.path.basename(SUMS)],
                             cwd=os.path.dirname(SUMS), capture_output=True, text=True)
    assert checked.returncode == 0, checked.stdout + checked.stderr

    with zipfile.ZipFile(ZIP) as package:
        package.extractall(tmp_path)
    for path in [MSI] + [str(tmp_path / name) for name in PROGRAMS]:
        code, verdict = signature_of(path, "/dev/null")
        assert code != 0 and "signature" in verdict.lower(), verdict


def test_every_public_property_is_secure_for_elevated_and_policy_installations():
    secure = msi_properties(MSI)["SecureCustomProperties"].split(";")
    declared = {element.get("Id") for element in ElementTree.parse(WXS).iter()
                if element.tag.endswith("}Property") and element.get("Id").isupper()}
    public = set(PUBLIC_PROPERTIES).union(declared - CHARACTER_PROPERTIES)
    assert sorted(public - set(secure)) == []
    # Without these an elevated upgrade would not see the installed version.
    assert {"OLDER_VERSION_FOUND", "NEWER_VERSION_FOUND"} <= set(secure)
    assert len(secure) == len(set(secure))


def test_start_service_0_installs_the_service_stopped_for_a_machine_image(machine):
    assert msiexec("/i", MSI, "START_SERVICE=0", "LOG_LEVEL=warning", "INSTALLDIR=" + FLEET_INSTALL_DIR) == 0
    installed_exe = FLEET_INSTALL_DIR + "quorvane-orchestrator-service.exe"
    # Stopped, and still started by Windows at the next boot of each copy of the image.
    assert probe() == {"type": SERVICE_OWN_PROCESS, "start": AUTO_START, "account": "LocalSystem",
                       "binary": installed_exe, "description": DESCRIPTION, "state": STOPPED}
    # No identity: only what the installation was given, already closed to
    # users, though the agent, which closes it too, has not run.
    assert registry_values(SETTINGS_KEY) == {"log_level": ("REG_SZ", "warning")}
    assert settings_key_rights() == PROTECTED_RIGHTS
    assert sorted(os.listdir(os.path.join(FLEET_DIR, "Quorvane Orchestrator"))) == ["beats"] + PROGRAMS
    assert not os.path.exists(os.path.join(INSTALL_DIR, PROGRAMS[0]))


def test_an_upgrade_stays_where_the_installation_was_put_unless_told_otherwise(machine, tmp_path):
    version = os.environ["QO_APP_VERSION"]
    middle = str(tmp_path / "middle.msi")
    build_upgrade_msi(next_version(version), middle)
    build_upgrade_msi(next_version(next_version(version)), machine)
    assert msiexec("/i", MSI, "START_SERVICE=0", "INSTALLDIR=" + FLEET_INSTALL_DIR) == 0
    try:
        # Not told: the directory of the installed version, beats and all.
        assert msiexec("/i", middle, "START_SERVICE=0") == 0
        assert probe()["binary"] == FLEET_INSTALL_DIR + PROGRAMS[0]
        assert sorted(os.listdir(os.path.join(FLEET_DIR, "Quorvane Orchestrator"))) == ["beats"] + PROGRAMS
        assert not os.path.exists(os.path.join(INSTALL_DIR, PROGRAMS[0]))
        # Told: the directory given.
        assert msiexec("/i", machine, "START_SERVICE=0", "INSTALLDIR=" + DEFAULT_INSTALL_DIR) == 0
        assert probe()["binary"] == INSTALLED_SERVICE_EXE
        assert not os.path.exists(os.path.join(FLEET_DIR, "Quorvane Orchestrator", PROGRAMS[0]))
    finally:
        msiexec("/x", middle)


def test_the_actions_that_carry_the_proxy_keep_it_out_of_the_log_on_windows():
    hidden = msi_properties(MSI)["MsiHiddenProperties"].split(";")
    assert "HTTPS_PROXY" in hidden
    types = {row[0]: int(row[1]) for row in msi_table(MSI, "CustomAction")}
    carriers = [row for row in msi_table(MSI, "CustomAction") if "[HTTPS_PROXY]" in row[3]]
    assert carriers, "no action hands HTTPS_PROXY on"
    for action, kind, property_set in (row[:3] for row in carriers):
        assert int(kind) & HIDE_TARGET, action
        # The property it sets is the data of the deferred action of that name.
        assert property_set in hidden, action
        assert types[property_set] & HIDE_TARGET, property_set


def test_a_proxy_password_reaches_the_log_only_in_properties_windows_hides(machine, tmp_path):
    log = tmp_path / "install.log"
    assert msiexec("/i", MSI, "START_SERVICE=0", "HTTPS_PROXY=" + PROXY, "/l*v", windows_path(log)) == 0
    assert stored("https_proxy") == reg_sz(PROXY)
    text = read(str(log)).decode("utf-8", "replace")
    assert "InstallFinalize" in text
    # Wine's msiexec writes every property at the end of its log and, unlike
    # Windows, leaves out none that MsiHiddenProperties names; it logs no
    # action's target. CustomActionData is what a deferred action receives.
    hidden = msi_properties(MSI)["MsiHiddenProperties"].split(";") + ["CustomActionData"]
    holding = [line for line in text.splitlines() if PROXY_PASSWORD in line]
    assert [line for line in holding
            if not any(line.startswith(f"Property(S): {name} = ") for name in hidden)] == []


def test_install_upgrade_and_removal_keep_the_settings_and_identity(machine):
    set_setting("log_level", "error")  # a value an earlier installation left, in a key open to users
    assert settings_key_rights() != PROTECTED_RIGHTS

    assert msiexec("/i", MSI, "DNS_OVERRIDE_HOST=orchestrator.invalid", "DNS_PREFIX=fleet", "LOG_LEVEL=debug",
                   f"SERVER_CA_SHA256={PIN} , {PIN.upper()}", "SERVER_MAY_DISABLE_VERIFICATION=no",
                   "HTTPS_PROXY=" + PROXY, "NO_PROXY=.corp.example,10.0.0.0/8", "SERVER_UPDATES=no") == 0
    service = wait_for(service_running, "the installed service to run")
    assert registry_values(RELEASE_PRODUCT_KEY) is not None
    assert service == {"type": SERVICE_OWN_PROCESS, "start": AUTO_START, "account": "LocalSystem",
                       "binary": INSTALLED_SERVICE_EXE, "description": DESCRIPTION, "state": RUNNING}
    # Wine's service manager has no delayed start of its own; the value is
    # what Windows reads at boot.
    assert registry_values(SERVICE_KEY)["DelayedAutostart"] == ("REG_DWORD", "0x1")
    settings = registry_values(SETTINGS_KEY)
    assert settings["dns_override_host"] == ("REG_SZ", "orchestrator.invalid")
    assert settings["dns_prefix"] == ("REG_SZ", "fleet")
    assert settings["log_level"] == ("REG_SZ", "debug")
    assert settings["server_ca_sha256"] == ("REG_SZ", f"{PIN} , {PIN.upper()}")
    assert settings["server_may_disable_verification"] == ("REG_SZ", "no")
    assert stored("https_proxy") == reg_sz(PROXY)
    assert stored("no_proxy") == reg_sz(".corp.example,10.0.0.0/8")
    assert stored("server_updates") == reg_sz("no")
    assert settings_key_rights() == PROTECTED_RIGHTS
    for source in EVENT_SOURCES:
        assert registry_values(source) == {"CustomSource": ("REG_DWORD", "0x1"),
                                           "EventMessageFile": ("REG_SZ", "C:\\windows\\system32\\EventCreate.exe"),
                                           "TypesSupported": ("REG_DWORD", "0x7")}
    assert installed_names() == LAYOUT
    for name in LAYOUT:
        if not name.endswith("/"):
            assert read(os.path.join(INSTALL_DIR, name)) == read(os.path.join(STAGE, name)), name

    # What the agent keeps of its registration, and an operator's beats configuration.
    set_setting("uuid", "0f8c2d4e-6a1b-4c3d-9e5f-7a8b9c0d1e2f")
    set_setting("assigned_id", "agent-4711")
    filebeat_config = os.path.join(INSTALL_DIR, "beats", "filebeat", "filebeat.yml")
    with open(filebeat_config, "wb") as f:
        f.write(b"filebeat.inputs: []\r\n")

    upgrade = machine
    build_upgrade_msi(next_version(os.environ["QO_APP_VERSION"]), upgrade)
    assert msiexec("/i", upgrade) == 0
    assert wait_for(service_running, "the upgraded service to run")["binary"] == INSTALLED_SERVICE_EXE
    assert registry_values(RELEASE_PRODUCT_KEY) is None, "the upgrade removes the older version"
    settings = registry_values(SETTINGS_KEY)
    assert settings["uuid"] == ("REG_SZ", "0f8c2d4e-6a1b-4c3d-9e5f-7a8b9c0d1e2f")
    assert settings["assigned_id"] == ("REG_SZ", "agent-4711")
    assert settings["dns_override_host"] == ("REG_SZ", "orchestrator.invalid")
    assert settings["log_level"] == ("REG_SZ", "debug")
    assert stored("https_proxy") == reg_sz(PROXY)
    assert stored("no_proxy") == reg_sz(".corp.example,10.0.0.0/8")
    assert settings_key_rights() == PROTECTED_RIGHTS
    assert read(filebeat_config) == b"filebeat.inputs: []\r\n"

    assert msiexec("/i", MSI) == INSTALL_FAILED, "an older version must not replace a newer one"
    assert service_running()

    assert msiexec("/x", upgrade) == 0
    wait_for(lambda: probe() is None, "the service to be removed")
    assert installed_names() == ["beats/", "beats/filebeat/", "beats/filebeat/filebeat.yml"]
    for source in EVENT_SOURCES:
        assert registry_values(source) is None
    kept = registry_values(SETTINGS_KEY)
    assert {name: kept.get(name) for name in settings} == settings

    # Installed afresh, the agent is still the machine the server knows.
    assert msiexec("/i", upgrade) == 0
    wait_for(service_running, "the reinstalled service to run")
    kept = registry_values(SETTINGS_KEY)
    assert kept["uuid"] == ("REG_SZ", "0f8c2d4e-6a1b-4c3d-9e5f-7a8b9c0d1e2f")
    assert kept["assigned_id"] == ("REG_SZ", "agent-4711")


@pytest.fixture(scope="module")
def signer(tmp_path_factory):
    directory = make_code_signing_ca(str(tmp_path_factory.mktemp("signer")), "Zentaqo")
    subprocess.run(["openssl", "genrsa", "-out", os.path.join(directory, "other.key"), "2048"], check=True,
                   capture_output=True)
    return directory


@pytest.fixture(scope="module")
def tsa(tmp_path_factory):
    with TimestampAuthority(str(tmp_path_factory.mktemp("tsa"))) as authority:
        yield authority


def make_release(out_dir, *signing):
    return subprocess.run([sys.executable, os.path.join(PACKAGING, "stage_release.py"),
                           "--service", os.path.join(BIN, PROGRAMS[0]), "--updater", os.path.join(BIN, PROGRAMS[1]),
                           "--beats-readme", os.path.join(PACKAGING, "beats-README.txt"), "--wxs", WXS,
                           "--installer-actions", INSTALLER_ACTIONS,
                           "--version", VERSION, "--product-code", PRODUCT_CODE, "--out-dir", out_dir, *signing],
                          stdin=subprocess.DEVNULL, capture_output=True, text=True)


@pytest.mark.parametrize("stamped", [False, True], ids=["unstamped", "time-stamped"])
def test_a_signed_release_signs_both_programs_wherever_they_ship_and_the_msi(signer, tsa, tmp_path, stamped):
    ca = os.path.join(signer, "ca.pem")
    out = tmp_path / "release"
    made = make_release(str(out), "--cert", os.path.join(signer, "code.pem"), "--key",
                        os.path.join(signer, "code.key"), "--chain", ca,
                        *(["--timestamp-url", tsa.url] if stamped else []))
    assert made.returncode == 0, made.stderr
    zip_path, msi_path = (str(out / ("quorvane-orchestrator-" + VERSION + suffix)) for suffix in (".zip", ".msi"))
    assert sorted(os.listdir(out)) == sorted(["SHA256SUMS", "install-dir", os.path.basename(zip_path),
                                              os.path.basename(msi_path)])
    assert read(str(out / "SHA256SUMS")) == "".join(
        f"{sha256_of(path)}  {os.path.basename(path)}\n" for path in sorted([msi_path, zip_path])).encode()

    with zipfile.ZipFile(zip_path) as package:
        package.extractall(tmp_path / "zip")
    subprocess.run(["msiextract", "-C", str(tmp_path / "msi"), msi_path], check=True, capture_output=True)
    for name in PROGRAMS:
        shipped = [str(tmp_path / "zip" / name), str(tmp_path / "msi" / "Zentaqo" / "Quorvane Orchestrator" / name)]
        assert read(shipped[0]) == read(shipped[1]), name + ": the ZIP and the MSI ship the same signed program"
        assert read(shipped[0]) != read(os.path.join(BIN, name))
    for path in [msi_path] + [str(tmp_path / "zip" / name) for name in PROGRAMS]:
        code, verdict = signature_of(path, ca, tsa.ca)
        assert code == 0, verdict
        assert "Subject: /CN=Releases/O=Zentaqo" in verdict
        assert "Text description: Quorvane Orchestrator" in verdict
        if stamped:
            assert "Timestamp Server Signature verification: ok" in verdict, verdict
        else:
            assert "Timestamp is not available" in verdict, verdict
    assert msi_properties(msi_path)["SecureCustomProperties"] == msi_properties(MSI)["SecureCustomProperties"]


UNREACHABLE_TSA = unreachable_url()


@pytest.mark.parametrize("signing, cause", [
    (["--cert", "code.pem", "--key", "other.key"], "signing "),
    (["--cert", "code.pem"], "signing needs both a certificate and its key"),
    (["--key", "code.key", "--chain", "ca.pem"], "signing needs both a certificate and its key"),
    (["--timestamp-url", UNREACHABLE_TSA], "signing needs both a certificate and its key"),
    (["--cert", "absent.pem", "--key", "code.key"], "no such file: "),
    (["--cert", "code.pem", "--key", "code.key", "--timestamp-url", UNREACHABLE_TSA],
     f"time-stamping {os.path.join(BIN, PROGRAMS[0])} at {UNREACHABLE_TSA} failed: "),
], ids=["wrong key", "no key", "no certificate", "time stamp unsigned", "absent certificate", "no time stamp"])
def test_a_release_that_cannot_be_signed_fails_and_leaves_no_release(signer, tmp_path, signing, cause):
    out = tmp_path / "release"
    out.mkdir()
    # An earlier run's release must not pass for this one.
    earlier = [out / ("quorvane-orchestrator-" + VERSION + ".zip"), out / ("quorvane-orchestrator-" + VERSION + ".msi"),
               out / "SHA256SUMS"]
    for path in earlier:
        path.write_bytes(b"earlier")
    arguments = [os.path.join(signer, value) if value.endswith((".pem", ".key")) else value for value in signing]
    made = make_release(str(out), *arguments)
    assert made.returncode != 0
    assert made.stderr.startswith("stage_release.py: ") and cause in made.stderr, made.stderr
    assert [path.name for path in out.iterdir() if path.is_file()] == []
