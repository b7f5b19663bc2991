#!/usr/bin/env python3
"""Lays out the install directory of a release and packs it as a ZIP.

Usage: stage_release.py SERVICE_EXE UPDATER_EXE BEATS_README STAGE_DIR ZIP

STAGE_DIR is made anew with both programs, beats\\README.txt (Windows line
ends) and the empty directories beats\\filebeat and beats\\winlogbeat; the
ZIP holds exactly that tree, directories included, with fixed times so that
the same programs give the same archive.
"""

import os
import shutil
import sys
import zipfile

FIXED_TIME = (1980, 1, 1, 0, 0, 0)
BEATS_TYPES = ("filebeat", "winlogbeat")


def stage(service, updater, readme, root):
    if os.path.exists(root):
        shutil.rmtree(root)
    for beats_type in BEATS_TYPES:
        os.makedirs(os.path.join(root, "beats", beats_type))
    shutil.copyfile(service, os.path.join(root, "quorvane-orchestrator-service.exe"))
    shutil.copyfile(updater, os.path.join(root, "quorvane-orchestrator-updater.exe"))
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
    partial = archive + ".partial"
    with zipfile.ZipFile(partial, "w", compression=zipfile.ZIP_DEFLATED) as package:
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
    os.replace(partial, archive)


def main():
    if len(sys.argv) != 6:
        raise SystemExit(__doc__)
    service, updater, readme, root, archive = sys.argv[1:]
    stage(service, updater, readme, root)
    pack(root, archive)
    return 0


if __name__ == "__main__":
    sys.exit(main())
