// GetClient() with "validate_server_sertificate" set to "disabled", in a
// prefix of its own: a self-signed server is accepted, also after the
// setting changes, and the whole-request limit is the production one.
#include <gtest/gtest.h>

#include <chrono>

#include "client/client.h"
#include "registry/settings.h"
#include "unit/client/https_world.h"

namespace qo::client {
namespace {

using namespace std::chrono_literals;

constexpr char kSetting[] = "validate_server_sertificate";

TEST(SharedClient, AcceptsSelfSignedServerWhenDisabledAndKeepsDoingSoAfterItChanges) {
    ASSERT_TRUE(registry::SaveValue(kSetting, "disabled").ok());
    testing::writeAnswer("self", R"({"status": 200, "body": "self"})");
    const Request request{.method = "GET", .url = "https://localhost:9443/case/self"};

    const Response accepted = GetClient().Do(request);
    ASSERT_TRUE(registry::SaveValue(kSetting, "enabled").ok());
    const Response acceptedAgain = GetClient().Do(request);

    ASSERT_FALSE(accepted.error) << accepted.error->message();
    EXPECT_EQ(accepted.responseBytes, "self");
    ASSERT_FALSE(acceptedAgain.error) << acceptedAgain.error->message();
    EXPECT_EQ(acceptedAgain.responseBytes, "self");
    EXPECT_EQ(GetClient().settings().requestTimeout, 120s);
}

}  // namespace
}  // namespace qo::client
