#!/usr/bin/env python3
"""signed_files.py: signed executables for the signature tests, made at test time.

Makes a throw-away CA and code-signing certificates with openssl (no key is
kept anywhere but a temporary directory), signs copies of SAMPLE (a small
PE32+ program of the build) and of a minimal PE32 image written here with
osslsigncode, writes SignedData blobs with openssl cms for the cases that a
signing tool does not make (two SignerInfos, a signer certificate missing
from the set), runs COMMAND with QO_SIGNED_FILES set to that directory, and
removes it on every way out.

Files in the directory:
  unsigned.exe, pe32-unsigned.exe         the images as built
  <signer>.exe, pe32-<signer>.exe          signed by <signer> (see SIGNERS)
  tampered.exe                             publisher.exe with one code byte changed after signing
  not-a-pe.txt                             a text file
  <name>.der                               SignedData content: publisher-cms, two-signers (detached),
                                           signer-missing

Usage: signed_files.py SAMPLE PUBLISHER -- COMMAND [ARG...]
"""

import os
import shutil
import struct
import subprocess
import sys
import tempfile


def run(*argv, cwd):
    subprocess.run(argv, cwd=cwd, check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.PIPE)


def signers(publisher):
    """Subject of each signing certificate, by file name."""
    return {
        "publisher": f"/CN=Test Signer/O={publisher}",
        "other": "/CN=Test Signer/O=Other Publisher",
        "several": f"/CN=Test Signer/O=First Publisher/O={publisher}/O=Third Publisher",
        "common-name-only": f"/CN={publisher}",
        "letter-case": f"/CN=Test Signer/O={publisher.upper()}",
        "trailing-space": f"/CN=Test Signer/O={publisher} ",
    }


def make_ca(d):
    run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=Test Code Signing CA",
        "-keyout", "ca.key", "-out", "ca.pem", "-addext", "basicConstraints=critical,CA:TRUE",
        "-addext", "keyUsage=critical,keyCertSign,cRLSign", cwd=d)
    with open(os.path.join(d, "signer.ext"), "w") as f:
        f.write("basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n")


def make_signer(d, name, subject, serial):
    run("openssl", "req", "-newkey", "rsa:2048", "-nodes", "-subj", subject, "-keyout", f"{name}.key",
        "-out", f"{name}.csr", cwd=d)
    # A serial whose top bit is set is encoded with a leading zero byte.
    run("openssl", "x509", "-req", "-in", f"{name}.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-set_serial", serial,
        "-days", "2", "-extfile", "signer.ext", "-out", f"{name}.pem", cwd=d)
    with open(os.path.join(d, f"{name}-chain.pem"), "wb") as chain:
        for part in (f"{name}.pem", "ca.pem"):
            with open(os.path.join(d, part), "rb") as f:
                chain.write(f.read())


def sign(d, signer, source, target):
    run("osslsigncode", "sign", "-certs", f"{signer}-chain.pem", "-key", f"{signer}.key", "-h", "sha256",
        "-in", source, "-out", target, cwd=d)


def minimal_pe32():
    """A 32-bit console image of one section whose entry point returns."""
    dos = bytearray(64)
    dos[0:2] = b"MZ"
    struct.pack_into("<I", dos, 0x3C, 64)
    coff = struct.pack("<HHIIIHH", 0x14C, 1, 0, 0, 0, 224, 0x0102)
    optional = bytearray(224)
    struct.pack_into("<HBBIIIIIII", optional, 0, 0x10B, 14, 0, 0x200, 0, 0, 0x1000, 0x1000, 0x2000, 0x400000)
    struct.pack_into("<IIHHHHHHIIIIHHIIIIII", optional, 32, 0x1000, 0x200, 6, 0, 0, 0, 6, 0, 0, 0x2000, 0x200, 0,
                     3, 0x0100, 0x100000, 0x1000, 0x100000, 0x1000, 0, 16)
    section = struct.pack("<8sIIIIIIHHI", b".text", 1, 0x1000, 0x200, 0x200, 0, 0, 0, 0, 0x60000020)
    headers = bytes(dos) + b"PE\0\0" + coff + bytes(optional) + section
    code = b"\xC3"
    return headers.ljust(0x200, b"\0") + code.ljust(0x200, b"\0")


def flip_code_byte(path):
    with open(path, "r+b") as f:
        f.seek(0x400)
        byte = f.read(1)
        f.seek(0x400)
        f.write(bytes([byte[0] ^ 0xFF]))


def cms(d, out, *args):
    run("openssl", "cms", "-sign", "-binary", "-outform", "DER", "-in", "content.bin", "-out", out, *args, cwd=d)


def make_files(d, sample, publisher):
    make_ca(d)
    for index, (name, subject) in enumerate(signers(publisher).items()):
        make_signer(d, name, subject, str(0x80 + index))
    shutil.copyfile(sample, os.path.join(d, "unsigned.exe"))
    with open(os.path.join(d, "pe32-unsigned.exe"), "wb") as f:
        f.write(minimal_pe32())
    for name in signers(publisher):
        sign(d, name, "unsigned.exe", f"{name}.exe")
    sign(d, "publisher", "pe32-unsigned.exe", "pe32-publisher.exe")
    shutil.copyfile(os.path.join(d, "publisher.exe"), os.path.join(d, "tampered.exe"))
    flip_code_byte(os.path.join(d, "tampered.exe"))
    with open(os.path.join(d, "not-a-pe.txt"), "w") as f:
        f.write("This is a text file, long enough to hold a DOS header, but it is not an executable.\n")
    with open(os.path.join(d, "content.bin"), "wb") as f:
        f.write(b"signed content")
    cms(d, "publisher-cms.der", "-nodetach", "-signer", "publisher.pem", "-inkey", "publisher.key")
    # Detached: Wine's crypt32 refuses attached content with two signers.
    cms(d, "two-signers.der", "-signer", "publisher.pem", "-inkey", "publisher.key",
        "-signer", "several.pem", "-inkey", "several.key")
    cms(d, "signer-missing.der", "-nodetach", "-signer", "publisher.pem", "-inkey", "publisher.key", "-nocerts",
        "-certfile", "other.pem")


def main():
    if len(sys.argv) < 5 or sys.argv[3] != "--":
        sys.exit(__doc__)
    sample, publisher, command = sys.argv[1], sys.argv[2], sys.argv[4:]
    d = tempfile.mkdtemp(prefix="qo-signed-files-")
    try:
        try:
            make_files(d, sample, publisher)
        except subprocess.CalledProcessError as e:
            sys.exit(f"{e.cmd} failed: {e.stderr.decode(errors='replace')}")
        sys.exit(subprocess.run(command, env={**os.environ, "QO_SIGNED_FILES": d}).returncode)
    finally:
        shutil.rmtree(d, ignore_errors=True)


if __name__ == "__main__":
    main()
