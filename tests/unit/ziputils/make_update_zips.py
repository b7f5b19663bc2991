#!/usr/bin/env python3
"""Writes the update packages that extract_win_test unpacks, with Python's own
ZIP writer, so that the reader meets archives it did not write itself.

    make_update_zips.py OUT_DIR
"""
import os
import sys
import zipfile

LONG_DIRS = "/".join(["d" * 60] * 5)


def service_bytes():
    # Must match serviceBytes() in extract_win_test.cpp.
    return bytes((i * 31 + 7) % 251 for i in range(200000))


def entry(name, mode):
    info = zipfile.ZipInfo(name, date_time=(2026, 1, 2, 3, 4, 6))
    info.create_system = 3
    info.external_attr = mode << 16
    return info


def write_package(zf):
    directory = entry("orchestrator/", 0o40755)
    directory.external_attr |= 0x10
    zf.writestr(directory, b"")
    info = entry("orchestrator/quorvane-orchestrator-service.exe", 0o100755)
    info.compress_type = zipfile.ZIP_DEFLATED
    zf.writestr(info, service_bytes())
    info = entry("orchestrator/nested/deeper/notes.txt", 0o100644)
    info.compress_type = zipfile.ZIP_STORED
    zf.writestr(info, b"stored notes\r\n")
    info = entry("orchestrator/read-only.txt", 0o100444)
    info.compress_type = zipfile.ZIP_DEFLATED
    zf.writestr(info, b"read only " * 100)
    info = entry("orchestrator/" + LONG_DIRS + "/long.txt", 0o100644)
    info.compress_type = zipfile.ZIP_DEFLATED
    zf.writestr(info, b"beyond MAX_PATH")


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    with zipfile.ZipFile(os.path.join(out, "package.zip"), "w") as zf:
        write_package(zf)
    with zipfile.ZipFile(os.path.join(out, "traversal.zip"), "w") as zf:
        write_package(zf)
        zf.writestr(entry("../evil.exe", 0o100755), b"evil")
        zf.writestr(entry("after-evil.txt", 0o100644), b"never written")


if __name__ == "__main__":
    main()
