// The client against real servers: https_world.py runs the CA-signed server
// (port 8443), the self-signed one (9443) and tinyproxy (3128) inside a test
// network world where api.test is 127.0.0.2.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "client/client.h"
#include "client/process_environment.h"
#include "client/winhttp_transport.h"
#include "support/result_matchers.h"
#include "unit/client/https_world.h"
#include "unit/client/world_certificates_win.h"

namespace qo::client {
namespace {

using ::testing::StartsWith;
using qo::testing::HasMessage;
using testing::writeAnswer;

std::string readFile(const std::string& name) { return testing::readWorldFile(name); }

int countOf(const std::string& text, const std::string& part) {
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

const Environment kNoProxy = [](const std::string&) { return std::string(); };

std::unique_ptr<Client> winHttpClient(bool verifyServerCertificate, Environment environment = kNoProxy) {
    return std::make_unique<Client>(ClientSettings{.verifyServerCertificate = verifyServerCertificate}, systemClock(),
                                    std::move(environment), makeWinHttpTransport(systemClock()));
}

class ClientTest : public ::testing::Test {
protected:
    std::unique_ptr<Client> owned = winHttpClient(false);
    const Client& client = *owned;
};

TEST_F(ClientTest, GetWithoutBodyIsMarkedAsJson) {
    writeAnswer("get", R"({"status": 200, "body": "{\"ok\":true}"})");

    const Response response = client.Do({.method = "GET", .url = "https://localhost:8443/case/get"});

    ASSERT_FALSE(response.error) << response.error->message();
    EXPECT_EQ(response.statusCode, 200);
    EXPECT_EQ(response.responseBytes, "{\"ok\":true}");
    const std::string head = readFile("get.head");
    EXPECT_TRUE(head.starts_with("GET /case/get HTTP/1.1\r\n")) << head;
    EXPECT_EQ(countOf(head, "\r\nContent-Type: application/json\r\n"), 1) << head;
    EXPECT_EQ(readFile("get.body"), "");
}

TEST_F(ClientTest, PutBodyArrivesByteExactAndTheCallersContentTypeIsReplaced) {
    writeAnswer("put", R"({"status": 200, "body": ""})");
    const std::string body = "{\"hostname\":\"h\\u003cx\\u003e\",\"name\":\"Gr\xc3\xbc\xc3\x9f\"}";

    const Response response = client.Do({.method = "PUT",
                                         .url = "https://localhost:8443/case/put",
                                         .body = body,
                                         .headers = {{"content-type", "text/plain"}}});

    ASSERT_FALSE(response.error) << response.error->message();
    EXPECT_EQ(response.statusCode, 200);
    EXPECT_EQ(readFile("put.body"), body);
    const std::string head = readFile("put.head");
    EXPECT_TRUE(head.starts_with("PUT /case/put HTTP/1.1\r\n")) << head;
    EXPECT_EQ(countOf(head, "\r\nContent-Type: application/json\r\n"), 1) << head;
    EXPECT_EQ(countOf(head, "text/plain"), 0) << head;
}

TEST_F(ClientTest, ErrorStatusComesBackAsStatusAndBody) {
    writeAnswer("fail", R"({"status": 500, "body": "internal trouble"})");

    const Response response = client.Do({.method = "PUT", .url = "https://localhost:8443/case/fail", .body = "{}"});

    ASSERT_FALSE(response.error) << response.error->message();
    EXPECT_EQ(response.statusCode, 500);
    EXPECT_EQ(response.responseBytes, "internal trouble");
}

TEST_F(ClientTest, GzipAnswerIsAskedForAndHandedBackDecompressed) {
    std::string plain;
    for (int i = 0; i < 2000; ++i) plain += "line " + std::to_string(i) + ";";
    writeAnswer("zipped", R"({"status": 200, "gzip": true, "body": ")" + plain + "\"}");

    const Response response = client.Do({.method = "GET", .url = "https://localhost:8443/case/zipped"});

    ASSERT_FALSE(response.error) << response.error->message();
    EXPECT_EQ(response.statusCode, 200);
    EXPECT_EQ(response.responseBytes, plain);
    const std::string head = readFile("zipped.head");
    EXPECT_NE(head.find("Accept-Encoding: gzip"), std::string::npos) << head;
}

TEST_F(ClientTest, RedirectIsFollowed) {
    writeAnswer("moved", R"({"status": 302, "location": "/case/target"})");
    writeAnswer("target", R"({"status": 200, "body": "arrived"})");

    const Response response = client.Do({.method = "GET", .url = "https://localhost:8443/case/moved"});

    ASSERT_FALSE(response.error) << response.error->message();
    EXPECT_EQ(response.statusCode, 200);
    EXPECT_EQ(response.responseBytes, "arrived");
}

TEST_F(ClientTest, ConnectionRefusedIsASendingFailure) {
    const Response response = client.Do({.method = "GET", .url = "https://127.0.0.1:1/case/none"});

    ASSERT_TRUE(response.error);
    EXPECT_TRUE(response.error->message().starts_with("Could not perform a request: ")) << response.error->message();
    EXPECT_EQ(response.statusCode, 0);
    EXPECT_EQ(response.responseBytes, "");
}

// This prefix does not trust the world's CA, so the server it signed (8443)
// is refused like the self-signed one (9443), for its certificate: the same
// servers are accepted with verification off. Wine's WinHTTP pools
// connections without regard to verification, so these use a host name no
// other test connects to.
TEST(ClientVerification, OnRefusesServersWhoseCertificateNoTrustedCaSigned) {
    writeAnswer("self", R"({"status": 200, "body": "self"})");
    const auto verifying = winHttpClient(true);
    const auto trusting = winHttpClient(false);

    for (const std::string port : {"8443", "9443"}) {
        const std::string url = "https://127.0.0.1:" + port + "/case/self";

        const Response refused = verifying->Do({.method = "GET", .url = url});
        const Response accepted = trusting->Do({.method = "GET", .url = url});

        EXPECT_TRUE(refused.error) << port;
        if (refused.error) {
            EXPECT_THAT(*refused.error, testing::IsCertificateRefusal()) << port;
            EXPECT_THAT(*refused.error, HasMessage(StartsWith("Could not perform a request: "))) << port;
        }
        EXPECT_EQ(refused.statusCode, 0);
        EXPECT_EQ(refused.responseBytes, "");
        EXPECT_FALSE(accepted.error) << port << ": " << accepted.error->message();
        EXPECT_EQ(accepted.responseBytes, "self");
    }
}

TEST(ClientVerification, OffAcceptsASelfSignedServer) {
    writeAnswer("self", R"({"status": 200, "body": "self"})");
    const auto client = winHttpClient(false);

    const Response response = client->Do({.method = "GET", .url = "https://localhost:9443/case/self"});

    ASSERT_FALSE(response.error) << response.error->message();
    EXPECT_EQ(response.responseBytes, "self");
}

// The proxy comes from the process environment as it is when the client is
// built; lower-case names count too.
class ClientProxyTest : public ::testing::Test {
protected:
    void TearDown() override {
        SetEnvironmentVariableW(L"https_proxy", nullptr);
        SetEnvironmentVariableW(L"HTTP_PROXY", nullptr);
        SetEnvironmentVariableW(L"NO_PROXY", nullptr);
    }

    static int proxiedConnects() { return countOf(readFile("tinyproxy.log"), "CONNECT api.test:8443 "); }
    static int guardedConnects() { return countOf(readFile("guarded_proxy.log"), "CONNECT api.test:8443 "); }
};

TEST_F(ClientProxyTest, RequestGoesThroughTheProxyFromTheEnvironment) {
    SetEnvironmentVariableW(L"https_proxy", L"http://127.0.0.1:3128");
    writeAnswer("proxied", R"({"status": 200, "body": "via proxy"})");
    const int before = proxiedConnects();
    const auto client = winHttpClient(false, processEnvironment());

    const Response response = client->Do({.method = "GET", .url = "https://api.test:8443/case/proxied"});

    ASSERT_FALSE(response.error) << response.error->message();
    EXPECT_EQ(response.responseBytes, "via proxy");
    EXPECT_EQ(proxiedConnects(), before + 1) << readFile("tinyproxy.log");
}

TEST_F(ClientProxyTest, NoProxyEntryGoesDirect) {
    SetEnvironmentVariableW(L"https_proxy", L"http://127.0.0.1:3128");
    SetEnvironmentVariableW(L"NO_PROXY", L"example.org,.other.test,api.test");
    writeAnswer("bypass", R"({"status": 200, "body": "direct"})");
    const int before = proxiedConnects();
    const auto client = winHttpClient(false, processEnvironment());

    const Response response = client->Do({.method = "GET", .url = "https://api.test:8443/case/bypass"});

    ASSERT_FALSE(response.error) << response.error->message();
    EXPECT_EQ(response.responseBytes, "direct");
    EXPECT_EQ(proxiedConnects(), before) << readFile("tinyproxy.log");
}

// Nothing listens on port 1: the plain proxy would fail the request. Wine's
// WinHTTP pools tunnels by proxy alone, so this one names the proxy
// differently from the tests before it.
TEST_F(ClientProxyTest, HttpsProxyWinsOverHttpProxyForAnHttpsUrl) {
    SetEnvironmentVariableW(L"https_proxy", L"http://localhost:3128");
    SetEnvironmentVariableW(L"HTTP_PROXY", L"http://127.0.0.1:1");
    writeAnswer("secureproxy", R"({"status": 200, "body": "via the https proxy"})");
    const int before = proxiedConnects();
    const auto client = winHttpClient(false, processEnvironment());

    const Response response = client->Do({.method = "GET", .url = "https://api.test:8443/case/secureproxy"});

    ASSERT_FALSE(response.error) << response.error->message();
    EXPECT_EQ(response.responseBytes, "via the https proxy");
    EXPECT_EQ(proxiedConnects(), before + 1) << readFile("tinyproxy.log");
}

// The guarded proxy of the test world asks for agent:s3cret with a 407.
// Wine answers a 407 only for requests it sends to the proxy itself, so
// these go to the plain HTTP server (Wine fails a tunnel the proxy refuses
// with ERROR_WINHTTP_SECURE_CHANNEL_ERROR; Windows hands its 407 back as
// for any request). Each test names the proxy differently, since Wine
// pools connections by proxy alone.
TEST_F(ClientProxyTest, CredentialsOfTheProxySettingAnswerTheProxysAsking) {
    writeAnswer("guarded", R"({"status": 200, "body": "via the guarded proxy"})");
    const auto client = winHttpClient(false, [](const std::string& name) {
        return name == "HTTP_PROXY" ? std::string("http://agent:s3cret@127.0.0.1:3129") : std::string();
    });

    const Response response = client->Do({.method = "GET", .url = "http://api.test:8080/case/guarded"});

    ASSERT_FALSE(response.error) << response.error->message();
    EXPECT_EQ(response.statusCode, 200);
    EXPECT_EQ(response.responseBytes, "via the guarded proxy");
    EXPECT_EQ(countOf(readFile("guarded_proxy.log"), "GET http://api.test:8080/case/guarded "), 2)
        << readFile("guarded_proxy.log");
    // The proxy's credentials are the proxy's alone.
    const std::string head = readFile("guarded.head");
    EXPECT_NE(head, "");
    EXPECT_EQ(head.find("Proxy-Authorization"), std::string::npos) << head;
}

TEST_F(ClientProxyTest, CredentialsTheProxyRefusesAreTriedOnceAndNeverShown) {
    writeAnswer("refused", R"({"status": 200, "body": "must not be reached"})");
    for (const char* url : {"http://api.test:8080/case/refused", "https://api.test:8443/case/refused"}) {
        SCOPED_TRACE(url);
        const auto client = winHttpClient(false, [](const std::string& name) {
            return name == "HTTP_PROXY" || name == "HTTPS_PROXY" ? std::string("http://agent:wrong-pass@localhost:3129")
                                                                 : std::string();
        });

        const Response response = client->Do({.method = "GET", .url = url});

        EXPECT_NE(response.responseBytes, "must not be reached");
        if (response.error) {
            EXPECT_EQ(response.error->message().find("wrong-pass"), std::string::npos);
        } else {
            // tinyproxy asks with a 407 and refuses wrong credentials with a 401.
            EXPECT_THAT(response.statusCode, ::testing::AnyOf(401, 407));
        }
    }
    EXPECT_EQ(readFile("refused.head"), "");
    EXPECT_EQ(countOf(readFile("guarded_proxy.log"), "GET http://api.test:8080/case/refused "), 2)
        << readFile("guarded_proxy.log");
}

}  // namespace
}  // namespace qo::client
