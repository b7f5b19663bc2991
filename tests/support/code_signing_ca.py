"""A throwaway CA and a code-signing certificate it issued, made with openssl
at test time so that no key is ever committed."""

import os
import subprocess


def _openssl(*args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True, stdin=subprocess.DEVNULL, capture_output=True)


def make_code_signing_ca(directory, organization, ca_name="Test CA"):
    """Writes ca.pem and ca.key, and code.pem and code.key for
    "/CN=Releases/O=<organization>", into `directory`; returns it."""
    _openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", f"/CN={ca_name}",
             "-keyout", "ca.key", "-out", "ca.pem", "-addext", "basicConstraints=critical,CA:TRUE", cwd=directory)
    _openssl("req", "-newkey", "rsa:2048", "-nodes", "-subj", f"/CN=Releases/O={organization}",
             "-keyout", "code.key", "-out", "code.csr", cwd=directory)
    with open(os.path.join(directory, "code.ext"), "w") as f:
        f.write("extendedKeyUsage=codeSigning\n")
    _openssl("x509", "-req", "-in", "code.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-days", "2",
             "-extfile", "code.ext", "-out", "code.pem", cwd=directory)
    return directory
