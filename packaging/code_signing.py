"""Authenticode signatures for the release's programs and its MSI, made with
osslsigncode from a certificate and key in PEM files."""

import os
import shutil
import subprocess

# What Windows shows as the signed program's name, in the elevation prompt
# for the MSI among others.
SIGNED_NAME = "Quorvane Orchestrator"


class SigningError(Exception):
    pass


class Signer:
    """Signs with cert and key; chain, when given, names the certificates
    above the signer, which go into every signature."""

    def __init__(self, cert, key, chain=None):
        for path in (cert, key) + ((chain,) if chain else ()):
            if not os.path.isfile(path):
                raise SigningError(f"no such file: {path}")
        if shutil.which("osslsigncode") is None:
            raise SigningError("osslsigncode is not installed (Debian package osslsigncode)")
        self.cert, self.key, self.chain = cert, key, chain

    def sign(self, source, target):
        certs = self.cert
        if self.chain:
            # osslsigncode takes the signer's certificate followed by its chain.
            certs = target + ".certs.pem"
            with open(certs, "wb") as out:
                for part in (self.cert, self.chain):
                    with open(part, "rb") as f:
                        out.write(f.read())
        try:
            done = subprocess.run(["osslsigncode", "sign", "-certs", certs, "-key", self.key, "-h", "sha256",
                                   "-n", SIGNED_NAME, "-in", source, "-out", target],
                                  stdin=subprocess.DEVNULL, capture_output=True, text=True)
        finally:
            if certs != self.cert:
                os.remove(certs)
        if done.returncode != 0:
            if os.path.exists(target):
                os.remove(target)
            cause = (done.stderr.strip() or done.stdout.strip()).splitlines()
            raise SigningError(f"signing {source} failed: {cause[0] if cause else 'osslsigncode failed'}")
