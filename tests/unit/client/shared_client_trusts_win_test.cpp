// The agent's client with "validate_server_sertificate" set to "disabled", in a
// prefix of its own: a self-signed server is accepted, also after the
// setting changes, and the whole-request limit is the production one.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "client/client.h"
#include "client/process_environment.h"
#include "client/shared_client.h"
#include "client/winhttp_transport.h"
#include "config/product.h"
#include "registry/registry_settings.h"
#include "support/registry_values.h"
#include "unit/client/https_world.h"

namespace qo::client {
namespace {

using namespace std::chrono_literals;

constexpr char kSetting[] = "validate_server_sertificate";

// Built as the agent program builds it: once, before the setting changes.
const Client& agentClient() {
    static const Client& client = *buildSharedClient(registry::newRegistrySettings(), systemClock(),
                                                     processEnvironment(), makeWinHttpTransport(systemClock()))
                                       .release();
    return client;
}

bool setSetting(const std::string& text) {
    return qo::testing::writeTextValue(std::string(config::kSettingsKeyPath), kSetting, text).ok();
}

TEST(SharedClient, AcceptsSelfSignedServerWhenDisabledAndKeepsDoingSoAfterItChanges) {
    ASSERT_TRUE(setSetting("disabled"));
    testing::writeAnswer("self", R"({"status": 200, "body": "self"})");
    const Request request{.method = "GET", .url = "https://localhost:9443/case/self"};

    const Response accepted = agentClient().Do(request);
    ASSERT_TRUE(setSetting("enabled"));
    const Response acceptedAgain = agentClient().Do(request);

    ASSERT_FALSE(accepted.error) << accepted.error->message();
    EXPECT_EQ(accepted.responseBytes, "self");
    ASSERT_FALSE(acceptedAgain.error) << acceptedAgain.error->message();
    EXPECT_EQ(acceptedAgain.responseBytes, "self");
    EXPECT_EQ(agentClient().settings().requestTimeout, 120s);
}

}  // namespace
}  // namespace qo::client
