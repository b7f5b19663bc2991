// The pinned CA over WinHTTP against https_world.py's servers: the CA-signed
// one (8443), the self-signed one (9443) and the impostor (10443), whose
// certificate names the world's CA as issuer but was signed by another key
// and is sent with that CA's real certificate. The prefix trusts the CA.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/client.h"
#include "client/errors.h"
#include "client/winhttp_transport.h"
#include "registry/server_ca_pins.h"
#include "support/result_matchers.h"
#include "unit/client/https_world.h"
#include "unit/client/world_certificates_win.h"

namespace qo::client {
namespace {

using qo::testing::HasKind;
using qo::testing::HasMessage;
using qo::testing::IsOk;
using testing::readWorldFile;
using testing::worldPath;
using testing::writeAnswer;

const Environment kNoProxy = [](const std::string&) { return std::string(); };

// The hash of the certificate in the world's PEM file `name`, as the world
// computed it apart from Windows.
Sha256Digest hashOf(const std::string& name) {
    const auto pins = registry::parseServerCaPins(readWorldFile(name + ".sha256"));
    if (!pins || pins->size() != 1) {
        ADD_FAILURE() << name << ".sha256 holds no hash";
        return {};
    }
    return pins->front();
}

std::unique_ptr<Client> pinnedClient(bool verify, std::vector<Sha256Digest> pins) {
    return std::make_unique<Client>(ClientSettings{.verifyServerCertificate = verify, .serverCaPins = std::move(pins)},
                                    systemClock(), kNoProxy, makeWinHttpTransport(systemClock()));
}

bool serverSaw(const std::string& caseName) {
    return GetFileAttributesA(worldPath(caseName + ".head").c_str()) != INVALID_FILE_ATTRIBUTES;
}

class PinnedServer : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_THAT(testing::trustWorldCa(), IsOk()); }
};

struct Accepted {
    const char* name;
    bool verify;
    std::vector<const char*> pinned;
};

TEST_F(PinnedServer, AChainHoldingAPinPassesWithVerificationOnOrOff) {
    const Accepted cases[] = {
        {"ca_verified", true, {"ca.pem"}},
        {"ca_unverified", false, {"ca.pem"}},
        {"own_certificate", true, {"server.pem"}},
        {"second_pin_of_a_ca_change", true, {"self.pem", "ca.pem"}},
    };
    for (const Accepted& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Sha256Digest> pins;
        for (const char* name : c.pinned) pins.push_back(hashOf(name));
        writeAnswer(c.name, R"({"status": 200, "body": "pinned"})");

        const Response response = pinnedClient(c.verify, pins)->Do(
            {.method = "PUT", .url = std::string("https://api.test:8443/case/") + c.name, .body = "{\"report\":1}"});

        ASSERT_FALSE(response.error) << response.error->message();
        EXPECT_EQ(response.statusCode, 200);
        EXPECT_EQ(response.responseBytes, "pinned");
        EXPECT_EQ(readWorldFile(std::string(c.name) + ".body"), "{\"report\":1}");
    }
}

struct Refused {
    const char* name;
    bool verify;
    int port;
    const char* pinned;
};

TEST_F(PinnedServer, AChainWithoutAPinIsRefusedBeforeItsBodyIsSentOrItsAnswerRead) {
    const Refused cases[] = {
        {"other_pin_verified", true, 8443, "self.pem"},
        {"other_pin_unverified", false, 8443, "self.pem"},
        {"self_signed_unverified", false, 9443, "ca.pem"},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.name);
        writeAnswer(c.name, R"({"status": 200, "body": "must not be read"})");
        bool sinkCalled = false;
        const auto client = pinnedClient(c.verify, {hashOf(c.pinned)});
        const std::string url = "https://api.test:" + std::to_string(c.port) + "/case/" + c.name;

        const Response done = client->Do({.method = "PUT", .url = url, .body = "{\"report\":1}"});
        // The body never came, so the server acted on nothing.
        EXPECT_FALSE(serverSaw(c.name));
        // A GET is whole with its head, which goes out before the chain can
        // be read: only its answer is held back.
        const Response streamed = client->Send({.method = "GET", .url = url}, [&](std::string_view) {
            sinkCalled = true;
            return true;
        });

        for (const Response* response : {&done, &streamed}) {
            ASSERT_TRUE(response->error);
            EXPECT_THAT(*response->error,
                        HasMessage("Could not perform a request: Server certificate does not match server_ca_sha256"));
            EXPECT_THAT(*response->error, HasKind<ServerCertificateMismatchError>());
            EXPECT_EQ(response->statusCode, 0);
        }
        EXPECT_FALSE(sinkCalled);
    }
}

// Windows hands the impostor's chain over when verification is off, and the
// pin check finds the pinned CA there without a valid signature below it.
// Wine's TLS refuses the handshake itself, verification or not.
TEST_F(PinnedServer, TheImpostorSendingThePinnedCaIsRefusedWithVerificationOnOrOff) {
    for (const bool verify : {true, false}) {
        const std::string name = verify ? "impostor_verified" : "impostor_unverified";
        SCOPED_TRACE(name);
        writeAnswer(name, R"({"status": 200, "body": "must not be read"})");

        const Response response = pinnedClient(verify, {hashOf("ca.pem")})
                                      ->Do({.method = "PUT",
                                            .url = "https://api.test:10443/case/" + name,
                                            .body = "{\"report\":1}"});

        ASSERT_TRUE(response.error);
        EXPECT_THAT(*response.error, ::testing::AnyOf(testing::IsCertificateRefusal(),
                                                      HasKind<ServerCertificateMismatchError>()));
        EXPECT_FALSE(serverSaw(name));
    }
}

}  // namespace
}  // namespace qo::client
