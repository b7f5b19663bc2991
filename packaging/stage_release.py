#!/usr/bin/env python3
"""Makes the release: the install directory, its ZIP, the MSI that installs
it and SHA256SUMS over both, signed when given a code-signing certificate.

Usage: stage_release.py --service EXE --updater EXE --beats-readme TXT
                        --wxs WXS --installer-actions DLL --version VERSION
                        --product-code GUID --out-dir DIR
                        [--cert PEM --key PEM [--chain PEM] [--timestamp-url URL]]

DIR/install-dir is made anew with both programs, beats\\README.txt (Windows
line ends) and the empty directories beats\\filebeat and beats\\winlogbeat.
DIR/quorvane-orchestrator-VERSION.zip holds exactly that tree, directories
included, with fixed times, so that the same programs give the same archive;
DIR/quorvane-orchestrator-VERSION.msi installs it and carries DLL, its own
custom actions (the check of SERVER_CA_SHA256, the settings key's rights,
the proxy written off any command line). With a certificate, both programs are signed as
they are staged, so the ZIP and the MSI carry the signed ones, and the MSI
is signed in turn; with a time-stamp server, every signature carries its
time stamp. SHA256SUMS is written last, in the form sha256sum checks; a
failed run leaves none of the three behind.
"""

import argparse
import hashlib
import os
import shutil
import sys
import zipfile

from code_signing import Signer, SigningError
from release_msi import MsiError, build_msi

FIXED_TIME = (1980, 1, 1, 0, 0, 0)
BEATS_TYPES = ("filebeat", "winlogbeat")
PROGRAMS = ("quorvane-orchestrator-service.exe", "quorvane-orchestrator-updater.exe")
SUMS_NAME = "SHA256SUMS"


def stage(programs, readme, root, signer):
    """programs maps each file name of PROGRAMS to the built program."""
    if os.path.exists(root):
        shutil.rmtree(root)
    for beats_type in BEATS_TYPES:
        os.makedirs(os.path.join(root, "beats", beats_type))
    for name in PROGRAMS:
        target = os.path.join(root, name)
        if signer:
            signer.sign(programs[name], target)
        else:
            shutil.copyfile(programs[name], target)
    with open(readme, "r", encoding="utf-8") as source:
        text = source.read()
    with open(os.path.join(root, "beats", "README.txt"), "w", encoding="utf-8", newline="\r\n") as target:
        target.write(text)


def entries(root):
    """Archive names under root, a directory's name ending in "/", sorted."""
    names = []
    for directory, subdirectories, files in os.walk(root):
        relative = os.path.relpath(directory, root)
        prefix = "" if relative == "." else relative.replace(os.sep, "/") + "/"
        names += [prefix + name + "/" for name in subdirectories]
        names += [prefix + name for name in files]
    return sorted(names)


def pack(root, archive):
    with zipfile.ZipFile(archive, "w", compression=zipfile.ZIP_DEFLATED) as package:
        for name in entries(root):
            info = zipfile.ZipInfo(name, FIXED_TIME)
            if name.endswith("/"):
                info.external_attr = 0o40755 << 16 | 0x10
                package.writestr(info, b"")
            else:
                info.external_attr = 0o644 << 16
                info.compress_type = zipfile.ZIP_DEFLATED
                with open(os.path.join(root, name), "rb") as f:
                    package.writestr(info, f.read())


def sha256_of(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def write_sums(files, out):
    """One "<hex>  <file name>" line per file, by name, as sha256sum writes
    them; files maps each file's final path to where its content is now."""
    with open(out, "w", encoding="utf-8", newline="\n") as f:
        for path in sorted(files, key=os.path.basename):
            f.write(f"{sha256_of(files[path])}  {os.path.basename(path)}\n")


def make_release(args):
    base = os.path.join(args.out_dir, "quorvane-orchestrator-" + args.version)
    archive, msi, sums = base + ".zip", base + ".msi", os.path.join(args.out_dir, SUMS_NAME)
    # Every output goes in under its name only when the whole release is made.
    for path in (sums, archive, msi):
        if os.path.exists(path):
            os.remove(path)
    signer = None
    if args.cert or args.key or args.chain or args.timestamp_url:
        if not (args.cert and args.key):
            raise SigningError("signing needs both a certificate and its key")
        signer = Signer(args.cert, args.key, args.chain or None, args.timestamp_url or None)
    zip_partial, msi_unsigned, msi_partial, sums_partial = (
        archive + ".partial", msi + ".unsigned", msi + ".partial", sums + ".partial")
    try:
        root = os.path.join(args.out_dir, "install-dir")
        stage({PROGRAMS[0]: args.service, PROGRAMS[1]: args.updater}, args.beats_readme, root, signer)
        pack(root, zip_partial)
        build_msi(root, os.path.abspath(args.wxs), args.version, args.product_code,
                  os.path.abspath(args.installer_actions), msi_unsigned)
        if signer:
            signer.sign(msi_unsigned, msi_partial)
        else:
            os.replace(msi_unsigned, msi_partial)
        write_sums({archive: zip_partial, msi: msi_partial}, sums_partial)
        os.replace(zip_partial, archive)
        os.replace(msi_partial, msi)
        os.replace(sums_partial, sums)
    finally:
        for path in (zip_partial, msi_unsigned, msi_partial, sums_partial):
            if os.path.exists(path):
                os.remove(path)


def main():
    parser = argparse.ArgumentParser(description="Make the release: install directory, ZIP, MSI and SHA256SUMS.")
    parser.add_argument("--service", required=True, help="the built quorvane-orchestrator-service.exe")
    parser.add_argument("--updater", required=True, help="the built quorvane-orchestrator-updater.exe")
    parser.add_argument("--beats-readme", required=True, help="the text of beats\\README.txt")
    parser.add_argument("--wxs", required=True, help="the MSI's source")
    parser.add_argument("--installer-actions", required=True, help="the installer's own custom actions (DLL)")
    parser.add_argument("--version", required=True, help="the release's version")
    parser.add_argument("--product-code", required=True, help="the MSI's product code")
    parser.add_argument("--out-dir", required=True, help="where the release is made")
    parser.add_argument("--cert", default="", help="code-signing certificate (PEM); none: nothing is signed")
    parser.add_argument("--key", default="", help="its private key (PEM)")
    parser.add_argument("--chain", default="", help="the certificates above it (PEM), put into the signatures")
    parser.add_argument("--timestamp-url", default="", help="RFC 3161 time-stamp server for every signature")
    args = parser.parse_args()

    try:
        make_release(args)
    except (SigningError, MsiError) as failure:
        raise SystemExit(f"stage_release.py: {failure}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
