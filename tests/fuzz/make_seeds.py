#!/usr/bin/env python3
"""make_seeds.py: writes the fuzz programs' seed corpora (corpus/<target>/)
from the unit tests' own fixtures: answers of the management server, version
texts, update packages written by Python's ZIP writer, a minimal PE32 image
unsigned and signed with osslsigncode under a throwaway CA (the key stays in
a temporary directory), SRV answers and proxy settings.

    make_seeds.py [CORPUS_DIR]     default: corpus/ beside this file
"""

import hashlib
import os
import struct
import sys
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [os.path.join(HERE, "..", "unit", "pe"), os.path.join(HERE, "..", "unit", "ziputils")]
import make_update_zips  # noqa: E402
import signed_files  # noqa: E402

ANSWERS = [
    b'{"id":"new-id"}',
    b'{"ID":"abc","name":"ignored"}',
    b'{"code":"orchestrator_not_found"}',
    b'["abc"]',
    b'{"version":"1.0.30000","update_url":"/u.zip","agent":{"insecure_skip_verify":true,'
    b'"check_interval_seconds":60,"agents":{"filebeat":{"configVersion":"3","state":"running"},'
    b'"winlogbeat":{"configVersion":"1.2","version":"8.1.0","state":"stopped"}}}}',
    b'{"config":"filebeat.inputs:\\n- type: filestream\\r\\n  paths: [\\"C:\\\\\\\\logs\\\\\\\\*.log\\"]\\n\\t# \\u00e9 \\u003c\\n"}',
    b'{"version":"3","CONFIG":"a: 1","Config":null}',
    b'{"agent":{"check_interval_seconds":1e3,"agents":{"filebeat":5}}}',
]

VERSION_PAIRS = [
    "1.0.29264\nv1.0.29264", "1.0\n1.0.0", "1.0.0-rc1\n1.0.0rc1", "v1.0-rc.1+b.2\n1.0.0-rc.1",
    "1.0-beta.2.x-y~z\n1.0~pre", "1.0--x\n1.0-.x", "9223372036854775807\n9223372036854775808",
    "007.000.010\n7.0.10+build.7-x~y", "1.0+a..b\n1.0-rc..1",
]

# Environment values then the URL, in the layout the url_proxy program reads:
# HTTPS_PROXY, https_proxy, HTTP_PROXY, http_proxy, NO_PROXY, no_proxy, each
# ended by a backslash and one other character, then the URL as the rest.
PROXY_CASES = [
    ["http://proxy.corp:3128", "", "", "", "", "", "https://api.test/x"],
    ["", "http://proxy.corp:3128", "http://other.corp:8080", "", "other.org, example.com", "", "https://www.example.com/"],
    ["proxy.corp", "", "", "", "", "*.example.com", "https://API.Example.com:8443/a?b#c"],
    ["http://[fd00::1]:3128", "", "", "", "[fd00::5]:8443", "", "https://[fd00::5]:8443/x"],
    ["proxy.corp:3128", "", "", "", "10.0.0.0/8, ::1/128", "", "https://10.1.2.3/x"],
    ["socks5://proxy.corp:1080", "", "", "", " , ,", "", "http://user@127.3.4.5:80"],
]


def write(directory, name, data):
    os.makedirs(directory, exist_ok=True)
    with open(os.path.join(directory, name), "wb") as f:
        f.write(data)


def zip_bytes(fill):
    path = os.path.join(tempfile.mkdtemp(), "seed.zip")
    with zipfile.ZipFile(path, "w") as zf:
        fill(zf)
    with open(path, "rb") as f:
        return f.read()


def small_package(zf):
    zf.writestr(make_update_zips.entry("orchestrator/", 0o40755), b"")
    info = make_update_zips.entry("orchestrator/quorvane-orchestrator-service.exe", 0o100755)
    info.compress_type = zipfile.ZIP_DEFLATED
    zf.writestr(info, make_update_zips.service_bytes()[:3000])
    info = make_update_zips.entry("orchestrator/nested/notes.txt", 0o100444)
    zf.writestr(info, b"stored notes\r\n")


def traversal(zf):
    small_package(zf)
    zf.writestr(make_update_zips.entry("../evil.exe", 0o100755), b"evil")


def signed_pe32():
    with tempfile.TemporaryDirectory() as d:
        signed_files.make_ca(d)
        signed_files.make_signer(d, "publisher", "/CN=Test Signer/O=Zentaqo", "128")
        with open(os.path.join(d, "pe32-unsigned.exe"), "wb") as f:
            f.write(signed_files.minimal_pe32())
        signed_files.sign(d, "publisher", "pe32-unsigned.exe", "pe32-publisher.exe")
        with open(os.path.join(d, "pe32-publisher.exe"), "rb") as f:
            return f.read()


def srv_answer(records):
    """FuzzedDataProvider takes integers from the end of its input, last byte first."""
    taken = [len(records)]
    for kind, port, priority, weight, ttl, failing in records:
        taken += [kind, *struct.pack(">H", port), *struct.pack(">H", priority), *struct.pack(">H", weight),
                  *struct.pack(">I", ttl), failing]
    return bytes(reversed(taken))


def main():
    corpus = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "corpus")

    def put(target, data):
        write(os.path.join(corpus, target), hashlib.sha1(data).hexdigest()[:16], data)

    for answer in ANSWERS:
        put("api_answers", answer)
    for pair in VERSION_PAIRS:
        put("version", pair.encode())
    put("zip_extract", zip_bytes(small_package))
    put("zip_extract", zip_bytes(traversal))
    put("zip_extract", zip_bytes(lambda zf: None))
    put("pe_certificate", signed_files.minimal_pe32())
    put("pe_certificate", signed_pe32())
    # Two servers of one priority, a lower one, one unreachable and the root.
    put("srv_choice", srv_answer([(2, 443, 10, 60, 300, 0), (2, 443, 10, 40, 300, 0), (2, 443, 20, 0, 60, 0),
                                  (3, 443, 5, 10, 300, 1), (1, 0, 0, 0, 300, 0)]))
    put("srv_choice", srv_answer([(2, 443, 0, 0, 1, 0), (2, 443, 0, 0, 1, 0), (2, 443, 0, 65535, 1, 0)]))
    for case in PROXY_CASES:
        put("url_proxy", "".join(value.replace("\\", "\\\\") + "\\|" for value in case[:-1]).encode() + case[-1].encode())


if __name__ == "__main__":
    main()
