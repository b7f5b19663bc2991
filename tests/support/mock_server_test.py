"""The mock management server's routes, scripts and records, over real TLS."""

import http.client
import json
import os
import socket
import ssl
import sys
import threading
import time
import uuid

import pytest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import https_world  # noqa: E402
import mock_server  # noqa: E402

ZERO_STATUS = (b'{"version":"","update_url":"","agent":{"insecure_skip_verify":false,'
               b'"check_interval_seconds":0,"agents":{}}}')


@pytest.fixture(scope="module")
def certificates(tmp_path_factory):
    d = str(tmp_path_factory.mktemp("certificates"))
    https_world.make_ca_and_server_certificate(d, ["localhost", "127.0.0.1"])
    return d


class Running:
    def __init__(self, certificates, directory):
        self.server = mock_server.make_server("127.0.0.1", 0, os.path.join(certificates, "server-chain.pem"),
                                              os.path.join(certificates, "server.key"), directory)
        self.port = self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, kwargs={"poll_interval": 0.05}, daemon=True)
        self.thread.start()
        self.context = ssl.create_default_context(cafile=os.path.join(certificates, "ca.pem"))

    def ask(self, method, target, body=None, headers=None):
        connection = http.client.HTTPSConnection("localhost", self.port, context=self.context, timeout=10)
        try:
            connection.request(method, target, body=body, headers=headers or {})
            response = connection.getresponse()
            return response.status, response.read()
        finally:
            connection.close()

    def send_raw(self, data):
        """Sends bytes as they are; the answer's bytes up to the connection's end."""
        with socket.create_connection(("127.0.0.1", self.port), timeout=10) as plain:
            with self.context.wrap_socket(plain, server_hostname="localhost") as tls:
                tls.sendall(data)
                answer = b""
                while b"\r\n\r\n" not in answer:
                    answer += tls.recv(4096)
                return answer

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


@pytest.fixture
def mock(certificates, tmp_path):
    running = Running(certificates, str(tmp_path))
    yield running, mock_server.MockDir(str(tmp_path))
    running.stop()


def is_uuid(text):
    return str(uuid.UUID(text)) == text


DEFAULTS = [
    ("register", "PUT", "/agent/register", 200,
     lambda b: list(json.loads(b)) == ["id"] and is_uuid(json.loads(b)["id"])),
    ("status", "PUT", "/agent/a1/status", 200, lambda b: b == ZERO_STATUS),
    ("status with the empty id", "PUT", "/agent//status", 200, lambda b: b == ZERO_STATUS),
    ("status in absolute form with a query", "PUT", "https://orchestrator.test/agent/a1/status?x=1", 200,
     lambda b: b == ZERO_STATUS),
    ("config never set", "GET", "/agent/a1/config/filebeat", 404, lambda b: b == b'{"code":"config_not_found"}'),
    ("config of a type that climbs", "GET", "/agent/a1/config/..", 404, lambda b: b == b'{"code":"config_not_found"}'),
    ("file never offered", "GET", "/packages/agent.zip", 404, lambda b: b == b"no such file\n"),
    ("register asked with GET", "GET", "/agent/register", 405, lambda b: b == b"method not allowed\n"),
    ("status asked with GET", "GET", "/agent/a1/status", 405, lambda b: b == b"method not allowed\n"),
    ("config asked with PUT", "PUT", "/agent/a1/config/filebeat", 405, lambda b: b == b"method not allowed\n"),
    ("another path with PUT", "PUT", "/agent/a1", 404, lambda b: b == b"no such route\n"),
]


@pytest.mark.parametrize("name, method, target, status, body_ok", DEFAULTS, ids=[case[0] for case in DEFAULTS])
def test_an_unscripted_request_gets_the_routes_default(mock, name, method, target, status, body_ok):
    running, _ = mock
    got_status, got_body = running.ask(method, target, body=b"{}" if method == "PUT" else None)
    assert got_status == status
    assert body_ok(got_body), got_body


def test_every_registration_gets_a_new_id(mock):
    running, records = mock
    ids = [json.loads(running.ask("PUT", "/agent/register", body=b"{}")[1])["id"] for _ in range(3)]
    assert len(set(ids)) == 3
    assert [json.loads(r.answer["body"])["id"] for r in records.requests()] == ids


def test_a_set_configuration_is_served_as_a_json_string_for_its_type_only(mock):
    running, records = mock
    text = "filebeat.inputs:\n  - type: log\n    paths: [\"C:\\\\logs\\\\*.log\"]\n# Grüße <&>\n"
    records.set_config("filebeat", text)
    status, body = running.ask("GET", "/agent/any-id/config/filebeat")
    assert status == 200
    assert json.loads(body) == {"config": text}
    assert running.ask("GET", "/agent/any-id/config/winlogbeat")[0] == 404


def test_an_offered_file_is_served_byte_for_byte_and_nothing_outside_the_files(mock):
    running, records = mock
    package = bytes(range(256)) * 3
    records.offer_file("/packages/agent.zip", package)
    records.set_config("filebeat", "secret")
    assert running.ask("GET", "/packages/agent.zip") == (200, package)
    assert running.ask("GET", "/packages/../config/filebeat")[0] == 404
    assert running.ask("GET", "/packages/%2e%2e/%2e%2e/config/filebeat")[0] == 404


def test_queued_answers_are_taken_in_order_per_route_then_the_default_returns(mock):
    running, records = mock
    records.queue("status", {"status": 503, "body": "busy"},
                  {"status": 404, "body": '{"code":"orchestrator_not_found"}'})
    records.queue("register", {"status": 201, "body": '{"id":"x"}'})

    assert running.ask("PUT", "/agent/a1/status", body=b"{}") == (503, b"busy")
    assert running.ask("PUT", "/agent/register", body=b"{}") == (201, b'{"id":"x"}')
    assert running.ask("PUT", "/agent/a1/status", body=b"{}") == (404, b'{"code":"orchestrator_not_found"}')
    assert running.ask("PUT", "/agent/a1/status", body=b"{}") == (200, ZERO_STATUS)
    assert running.ask("PUT", "/agent/register", body=b"{}")[0] == 200
    assert [(r.answer["route"], r.answer["status"]) for r in records.requests()] == [
        ("status", 503), ("register", 201), ("status", 404), ("status", 200), ("register", 200)]


def test_a_scripted_answer_without_a_body_sends_none(mock):
    running, records = mock
    records.queue("config", {"status": 500})
    assert running.ask("GET", "/agent/a1/config/filebeat") == (500, b"")


def test_a_standing_default_answers_whenever_the_queue_is_empty(mock):
    running, records = mock
    records.set_default("status", {"status": 200, "body": '{"agent":{"check_interval_seconds":60}}'})
    records.queue("status", {"status": 503})
    assert running.ask("PUT", "/agent/a1/status", body=b"{}")[0] == 503
    for _ in range(2):
        assert running.ask("PUT", "/agent/a1/status", body=b"{}") == (200, b'{"agent":{"check_interval_seconds":60}}')


@pytest.mark.parametrize("script", [b"{not json", b'{"status": 200}', b"[1, 2]"])
def test_an_unreadable_script_is_answered_with_500(mock, script):
    running, records = mock
    with open(os.path.join(records.dir, "script", "register.json"), "wb") as f:
        f.write(script)
    status, body = running.ask("PUT", "/agent/register", body=b"{}")
    assert status == 500
    assert body.startswith(b"script unreadable: ")


def test_a_request_is_recorded_as_sent(mock):
    running, records = mock
    body = b'{"hostname":"h\\u003cx\\u003e"}\xff\x00'
    head = (b"PUT https://orchestrator.test/agent/a%2Fb/status?v=1 HTTP/1.1\r\nHost: orchestrator.test\r\n"
            b"content-TYPE: application/json\r\nX-Second: two words\r\n"
            + f"Content-Length: {len(body)}\r\n\r\n".encode())
    answer = running.send_raw(head + body)
    assert answer.startswith(b"HTTP/1.1 200 OK\r\n")

    [recorded] = records.requests()
    assert recorded.method == "PUT"
    assert recorded.target == "https://orchestrator.test/agent/a%2Fb/status?v=1"
    assert recorded.headers == [("Host", "orchestrator.test"), ("content-TYPE", "application/json"),
                                ("X-Second", "two words"), ("Content-Length", str(len(body)))]
    assert recorded.header("Content-Type") == "application/json"
    assert recorded.body == body
    assert recorded.answer == {"route": "status", "status": 200, "body": ZERO_STATUS.decode()}


def test_a_request_whose_body_never_comes_whole_is_neither_answered_nor_recorded(mock, capfd):
    running, records = mock
    head = b"PUT /agent/register HTTP/1.1\r\nHost: orchestrator.test\r\nContent-Length: 10\r\n\r\n"
    with socket.create_connection(("127.0.0.1", running.port), timeout=10) as plain:
        with running.context.wrap_socket(plain, server_hostname="localhost") as tls:
            tls.sendall(head + b"{}")
            # The connection's end, with TLS kept for reading what comes back.
            socket.socket.shutdown(tls, socket.SHUT_WR)
            assert tls.recv(4096) == b""
    assert records.requests() == []
    assert running.ask("PUT", "/agent/register", body=b"{}")[0] == 200
    assert len(records.requests()) == 1
    assert "PUT /agent/register HTTP/1.1: the body ended after 2 of 10 bytes" in capfd.readouterr().err


def test_the_client_tests_cases_keep_their_files_and_touch_no_queue(mock):
    running, records = mock
    with open(os.path.join(records.dir, "c1.answer"), "w") as f:
        json.dump({"status": 202, "body": "case answer"}, f)
    records.queue("file", {"status": 500})

    assert running.ask("GET", "/case/c1/more") == (202, b"case answer")
    assert running.ask("PUT", "/case/none", body=b"abc") == (404, b"no answer scripted\n")

    with open(os.path.join(records.dir, "c1.head"), "rb") as f:
        assert f.read().startswith(b"GET /case/c1/more HTTP/1.1\r\n")
    with open(os.path.join(records.dir, "none.body"), "rb") as f:
        assert f.read() == b"abc"
    assert [(r.answer["route"], r.answer["status"]) for r in records.requests()] == [("case", 202), ("case", 404)]
    assert running.ask("GET", "/x")[0] == 500


def test_two_servers_sharing_a_directory_keep_every_record(certificates, tmp_path):
    servers = [Running(certificates, str(tmp_path)) for _ in range(2)]
    try:
        threads = [threading.Thread(target=s.ask, args=("PUT", "/agent/register"), kwargs={"body": b"{}"})
                   for s in servers for _ in range(10)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
    finally:
        for server in servers:
            server.stop()
    ids = [json.loads(r.answer["body"])["id"] for r in mock_server.MockDir(str(tmp_path)).requests()]
    assert len(set(ids)) == 20


def test_a_delayed_answer_comes_no_earlier_than_its_delay(mock):
    running, records = mock
    records.queue("register", {"status": 200, "body": "{}", "delay": 0.3})
    start = time.monotonic()
    assert running.ask("PUT", "/agent/register", body=b"{}") == (200, b"{}")
    assert time.monotonic() - start >= 0.3
