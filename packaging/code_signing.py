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
    above the signer, which go into every signature. With timestamp_url,
    every signature is time-stamped by that RFC 3161 server, so that it stays
    valid after the certificate expires."""

    def __init__(self, cert, key, chain=None, timestamp_url=None):
        for path in (cert, key) + ((chain,) if chain else ()):
            if not os.path.isfile(path):
                raise SigningError(f"no such file: {path}")
        if shutil.which("osslsigncode") is None:
            raise SigningError("osslsigncode is not installed (Debian package osslsigncode)")
        self.cert, self.key, self.chain, self.timestamp_url = cert, key, chain, timestamp_url

    def sign(self, source, target):
        if not self.timestamp_url:
            self._sign(source, target)
            return
        # Stamped apart from the signing, so that a failure names its cause.
        unstamped = target + ".unstamped"
        try:
            self._sign(source, unstamped)
            _osslsigncode(["add", "-ts", self.timestamp_url, "-in", unstamped, "-out", target], target,
                          f"time-stamping {source} at {self.timestamp_url} failed")
        finally:
            if os.path.exists(unstamped):
                os.remove(unstamped)

    def _sign(self, source, target):
        certs = self.cert
        if self.chain:
            # osslsigncode takes the signer's certificate followed by its chain.
            certs = target + ".certs.pem"
            with open(certs, "wb") as out:
                for part in (self.cert, self.chain):
                    with open(part, "rb") as f:
                        out.write(f.read())
        try:
            _osslsigncode(["sign", "-certs", certs, "-key", self.key, "-h", "sha256", "-n", SIGNED_NAME,
                           "-in", source, "-out", target], target, f"signing {source} failed")
        finally:
            if certs != self.cert:
                os.remove(certs)


def _osslsigncode(arguments, target, failure):
    done = subprocess.run(["osslsigncode", *arguments], stdin=subprocess.DEVNULL, capture_output=True, text=True)
    if done.returncode != 0:
        if os.path.exists(target):
            os.remove(target)
        cause = (done.stderr.strip() or done.stdout.strip()).splitlines()
        raise SigningError(f"{failure}: {cause[0] if cause else 'osslsigncode failed'}")
