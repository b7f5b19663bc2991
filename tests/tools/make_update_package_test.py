"""tools/make-update-package over the programs of a Windows build.

Usage: pytest make_update_package_test.py (QO_BIN_DIR names the build's bin/)
"""

import os
import subprocess
import sys
import zipfile

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))

from code_signing_ca import make_code_signing_ca  # noqa: E402
from timestamp_authority import TimestampAuthority, unreachable_url  # noqa: E402

TOOL = os.path.join(HERE, "..", "..", "tools", "make-update-package")
BIN = os.environ.get("QO_BIN_DIR", "")
SERVICE = os.path.join(BIN, "quorvane-orchestrator-service.exe")
UPDATER = os.path.join(BIN, "quorvane-orchestrator-updater.exe")


@pytest.fixture(scope="module")
def signer(tmp_path_factory):
    d = str(tmp_path_factory.mktemp("signer"))
    return make_code_signing_ca(d, "Zentaqo")


@pytest.fixture(scope="module")
def tsa(tmp_path_factory):
    with TimestampAuthority(str(tmp_path_factory.mktemp("tsa"))) as authority:
        yield authority


def run_tool(*args):
    return subprocess.run([TOOL, *args], capture_output=True, text=True)


@pytest.mark.parametrize("stamped", [False, True], ids=["unstamped", "time-stamped"])
def test_the_package_holds_both_programs_signed_under_orchestrator(signer, tsa, tmp_path, stamped):
    out = str(tmp_path / "package.zip")
    made = run_tool("--service", SERVICE, "--updater", UPDATER, "--cert", os.path.join(signer, "code.pem"),
                    "--key", os.path.join(signer, "code.key"), "--chain", os.path.join(signer, "ca.pem"),
                    *(["--timestamp-url", tsa.url] if stamped else []), "--out", out)
    assert made.returncode == 0, made.stderr

    with zipfile.ZipFile(out) as package:
        assert package.namelist() == ["orchestrator/", "orchestrator/quorvane-orchestrator-service.exe",
                                      "orchestrator/quorvane-orchestrator-updater.exe"]
        package.extractall(tmp_path / "unpacked")
    for name in ("quorvane-orchestrator-service.exe", "quorvane-orchestrator-updater.exe"):
        unpacked = str(tmp_path / "unpacked" / "orchestrator" / name)
        verified = subprocess.run(["osslsigncode", "verify", "-CAfile", os.path.join(signer, "ca.pem"),
                                   "-TSA-CAfile", tsa.ca, "-in", unpacked], capture_output=True, text=True)
        assert verified.returncode == 0, verified.stdout + verified.stderr
        assert "O=Zentaqo" in verified.stdout
        if stamped:
            assert "Timestamp Server Signature verification: ok" in verified.stdout, verified.stdout
        else:
            assert "Timestamp is not available" in verified.stdout + verified.stderr
        with open(unpacked, "rb") as f:
            signed_bytes = f.read()
        with open(os.path.join(BIN, name), "rb") as f:
            assert signed_bytes != f.read(), "the program in the package carries a signature"


@pytest.mark.parametrize("broken", ["service", "key"])
def test_a_missing_or_unusable_input_fails_clearly_and_writes_no_package(signer, tmp_path, broken):
    out = str(tmp_path / "package.zip")
    key = os.path.join(signer, "code.key")
    service = SERVICE
    if broken == "service":
        service = str(tmp_path / "missing.exe")
    else:
        key = str(tmp_path / "not-a-key.pem")
        with open(key, "w") as f:
            f.write("not a key\n")
    made = run_tool("--service", service, "--updater", UPDATER, "--cert", os.path.join(signer, "code.pem"),
                    "--key", key, "--out", out)
    assert made.returncode != 0
    assert "make-update-package: " in made.stderr
    assert not os.path.exists(out)
    assert not os.path.exists(out + ".partial")


def test_a_time_stamp_that_cannot_be_had_fails_clearly_and_writes_no_package(signer, tmp_path):
    out = str(tmp_path / "package.zip")
    url = unreachable_url()
    made = run_tool("--service", SERVICE, "--updater", UPDATER, "--cert", os.path.join(signer, "code.pem"),
                    "--key", os.path.join(signer, "code.key"), "--timestamp-url", url, "--out", out)
    assert made.returncode != 0
    assert made.stderr.startswith(f"make-update-package: time-stamping {SERVICE} at {url} failed: "), made.stderr
    assert not os.path.exists(out)
    assert not os.path.exists(out + ".partial")
