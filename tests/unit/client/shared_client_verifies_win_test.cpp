// GetClient() with "validate_server_sertificate" absent, in a prefix of its
// own that trusts the world's CA: verification is on, and stays on when the
// setting changes later; the server that CA signed is accepted, the
// self-signed one refused for its certificate.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "client/client.h"
#include "config/product.h"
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

    Client& client = GetClient();
    const Response refused = client.Do(request);
    ASSERT_TRUE(qo::testing::writeTextValue(kSettingsKey, kSetting, "disabled").ok());
    const Response refusedAgain = GetClient().Do(request);

    EXPECT_EQ(&GetClient(), &client);
    for (const Response* response : {&refused, &refusedAgain}) {
        ASSERT_TRUE(response->error);
        EXPECT_THAT(*response->error, testing::IsCertificateRefusal());
        EXPECT_THAT(*response->error, HasMessage(StartsWith("Could not perform a request: ")));
        EXPECT_EQ(response->statusCode, 0);
    }
}

TEST_F(SharedClient, AcceptsAServerSignedByACaThePrefixTrusts) {
    testing::writeAnswer("trusted", R"({"status": 200, "body": "trusted"})");

    const Response response = GetClient().Do({.method = "GET", .url = "https://api.test:8443/case/trusted"});

    ASSERT_FALSE(response.error) << response.error->message();
    EXPECT_TRUE(GetClient().settings().verifyServerCertificate);
    EXPECT_EQ(response.responseBytes, "trusted");
}

}  // namespace
}  // namespace qo::client
