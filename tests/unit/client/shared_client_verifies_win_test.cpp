// GetClient() with "validate_server_sertificate" absent, in a prefix of its
// own: verification is on, and stays on when the setting changes later.
#include <gtest/gtest.h>

#include "client/client.h"
#include "registry/settings.h"
#include "unit/client/https_world.h"

namespace qo::client {
namespace {

constexpr char kSetting[] = "validate_server_sertificate";

TEST(SharedClient, VerifiesWhenTheSettingIsAbsentAndKeepsDoingSoAfterItChanges) {
    (void)registry::DeleteValue(kSetting);
    testing::writeAnswer("self", R"({"status": 200, "body": "self"})");
    const Request request{.method = "GET", .url = "https://localhost:9443/case/self"};

    Client& client = GetClient();
    const Response refused = client.Do(request);
    ASSERT_TRUE(registry::SaveValue(kSetting, "disabled").ok());
    const Response refusedAgain = GetClient().Do(request);

    EXPECT_EQ(&GetClient(), &client);
    ASSERT_TRUE(refused.error);
    EXPECT_TRUE(refused.error->message().starts_with("Could not perform a request: ")) << refused.error->message();
    ASSERT_TRUE(refusedAgain.error);
    EXPECT_EQ(refusedAgain.statusCode, 0);
}

}  // namespace
}  // namespace qo::client
