// The agent's client with "validate_server_sertificate" absent, in a prefix of its
// own that trusts the world's CA: verification is on, and stays on when the
// setting changes later; the server that CA signed is accepted, the
// self-signed one refused for its certificate.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "client/client.h"
#include "client/process_environment.h"
#include "client/shared_client.h"
#include "client/winhttp_transport.h"
#include "config/product.h"
#include "registry/registry_settings.h"
#include "support/registry_values.h"
#include "support/result_matchers.h"
#include "unit/client/https_world.h"
#include "unit/client/world_certificates_win.h"

namespace qo::client {
namespace {

using ::testing::StartsWith;
using qo::testing::HasMessage;
using qo::testing::IsOk;

constexpr char kSetting[] = "validate_server_sertificate";
const std::string kSettingsKey(config::kSettingsKeyPath);

// Built as the agent program builds it: once, before the setting changes.
const Client& agentClient() {
    static const Client& client = *buildSharedClient(registry::newRegistrySettings(), systemClock(),
                                                     processEnvironment(), makeWinHttpTransport(systemClock()))
                                       .release();
    return client;
}

class SharedClient : public ::testing::Test {
protected:
    // Before the first request of the process, so that no chain engine has
    // read the Root store yet.
    static void SetUpTestSuite() { ASSERT_THAT(testing::trustWorldCa(), IsOk()); }
};

TEST_F(SharedClient, VerifiesWhenTheSettingIsAbsentAndKeepsDoingSoAfterItChanges) {
    (void)qo::testing::deleteRawValue(kSettingsKey, kSetting);
    testing::writeAnswer("self", R"({"status": 200, "body": "self"})");
    const Request request{.method = "GET", .url = "https://localhost:9443/case/self"};

    const Response refused = agentClient().Do(request);
    ASSERT_TRUE(qo::testing::writeTextValue(kSettingsKey, kSetting, "disabled").ok());
    const Response refusedAgain = agentClient().Do(request);

    for (const Response* response : {&refused, &refusedAgain}) {
        ASSERT_TRUE(response->error);
        EXPECT_THAT(*response->error, testing::IsCertificateRefusal());
        EXPECT_THAT(*response->error, HasMessage(StartsWith("Could not perform a request: ")));
        EXPECT_EQ(response->statusCode, 0);
    }
}

TEST_F(SharedClient, AcceptsAServerSignedByACaThePrefixTrusts) {
    testing::writeAnswer("trusted", R"({"status": 200, "body": "trusted"})");

    const Response response = agentClient().Do({.method = "GET", .url = "https://api.test:8443/case/trusted"});

    ASSERT_FALSE(response.error) << response.error->message();
    EXPECT_TRUE(agentClient().settings().verifyServerCertificate);
    EXPECT_EQ(response.responseBytes, "trusted");
}

}  // namespace
}  // namespace qo::client
