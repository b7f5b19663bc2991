// The shared client's production wiring, called with a settings store in
// memory, a fake clock and a fake transport.
#include "client/shared_client.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "support/fake_clock.h"
#include "support/fake_event_log.h"
#include "support/memory_settings.h"
#include "unit/client/fake_transport.h"

namespace qo::client {
namespace {

using namespace std::chrono_literals;
using testing::FakeTransport;
using testing::TransportRecord;

// The key is matched as spelled: with another spelling here, the tests would set a value that the
// client does not read.
constexpr char kSetting[] = "validate_server_sertificate";

// Builds the client over fakes that the fixture keeps hold of, so a test can change the settings
// after the build and read what reached the transport.
class SharedClientTest : public ::testing::Test {
protected:
    // The default environment answers every name with an empty string, which keeps the proxy
    // variables of the machine running the tests out of them.
    std::unique_ptr<Client> build(Environment environment = [](const std::string&) { return std::string(); }) {
        // The transport moves into the client, so the test sees the requests only through the
        // record both share.
        return buildSharedClient(store, clock, std::move(environment),
                                 std::make_unique<FakeTransport>(
                                     testing::ScriptedAnswer{.head = AnswerHead{.statusCode = 200}}, record));
    }

    Response get(const Client& client) { return client.Do({.method = "GET", .url = "https://api.test/x"}); }

    qo::testing::MemorySettings settings;
    // Declared after settings, from which it is initialised. It works on that object itself:
    // values set later are seen by build(), and what build() stores shows up in settings.
    registry::SettingsStore store{settings, settings};
    qo::testing::FakeClock clock;
    std::shared_ptr<TransportRecord> record = std::make_shared<TransportRecord>();
};

struct VerificationCase {
    const char* name;
    std::optional<std::string> stored;  // nullopt: absent
    bool verifies;
};

class SharedClientVerificationTest : public SharedClientTest,
                                     public ::testing::WithParamInterface<VerificationCase> {};

TEST_P(SharedClientVerificationTest, ReadsTheSettingOnceAndKeepsItWhateverItBecomes) {
    const VerificationCase& c = GetParam();
    // For the absent case the key is left out altogether, which is not the same as storing an
    // empty text.
    if (c.stored) settings.values[kSetting] = *c.stored;

    const auto client = build();
    const Response first = get(*client);
    // The opposite of what is in force, so a client that read the setting again would flip the
    // flag of its second request. The OtherWord row, for example, verifies and gets "disabled"
    // here.
    settings.values[kSetting] = c.verifies ? "disabled" : "enabled";
    const Response later = get(*client);

    ASSERT_FALSE(first.error) << first.error->message();
    ASSERT_FALSE(later.error) << later.error->message();
    EXPECT_EQ(client->settings().verifyServerCertificate, c.verifies);
    // Stops the test before the indexing below could run past the end.
    ASSERT_EQ(record->requests.size(), 2u);
    EXPECT_EQ(record->requests[0].verifyServerCertificate, c.verifies);
    EXPECT_EQ(record->requests[1].verifyServerCertificate, c.verifies);
}

// Only the exact word "disabled" turns verification off. An absent setting or an unknown word such
// as "off" leaves it on.
INSTANTIATE_TEST_SUITE_P(Settings, SharedClientVerificationTest,
                         ::testing::Values(VerificationCase{"Absent", std::nullopt, true},
                                           VerificationCase{"Enabled", "enabled", true},
                                           VerificationCase{"Disabled", "disabled", false},
                                           VerificationCase{"OtherWord", "off", true}),
                         [](const auto& row) { return std::string(row.param.name); });

// Building is enough to store the default; no request is sent.
TEST_F(SharedClientTest, AbsentSettingIsStoredAsEnabled) {
    (void)build();

    EXPECT_EQ(settings.values[kSetting], std::optional<std::string>("enabled"));
}

TEST_F(SharedClientTest, TakesThePinsOnceAndHandsThemToEveryRequest) {
    qo::testing::CapturedLog log("debug");
    // 64 hexadecimal digits make 32 bytes, and each pair "CC" gives 0xCC, the byte expected below.
    // Capital digits are accepted.
    const std::string pin(64, 'C');
    settings.values["server_ca_sha256"] = pin;

    const auto client = build();
    // Changed after the build, so both requests must carry the pins read before.
    settings.values["server_ca_sha256"] = "";
    const Response first = get(*client);
    const Response later = get(*client);

    ASSERT_FALSE(first.error) << first.error->message();
    ASSERT_FALSE(later.error) << later.error->message();
    Sha256Digest pinned{};
    pinned.fill(0xCC);
    ASSERT_EQ(record->requests.size(), 2u);
    EXPECT_EQ(record->requests[0].serverCaPins, std::vector{pinned});
    EXPECT_EQ(record->requests[1].serverCaPins, std::vector{pinned});
    // Well-formed pins leave no entry, even with the log at debug level.
    EXPECT_EQ(log.journal.lines(), std::vector<std::string>{});
}

TEST_F(SharedClientTest, MalformedPinsAreOneErrorEntryAndNoRequestEver) {
    qo::testing::CapturedLog log("error");
    // The semicolon is no separator here: the whole text of 65 characters is entry 1, and the
    // message quotes it with its semicolon.
    settings.values["server_ca_sha256"] = std::string(64, 'c') + ";";

    const auto client = build();
    const Response first = get(*client);
    const Response later = get(*client);

    const std::string cause =
        "Setting server_ca_sha256 is malformed: entry 1 (\"" + std::string(64, 'c') + ";\") is not 64 hexadecimal digits";
    // Compared after the build and both requests, so the single entry covers all three; a client
    // that logged per request would leave more.
    EXPECT_EQ(log.journal.lines(), std::vector<std::string>{"Error: No request will be sent to any server: " + cause});
    for (const Response* response : {&first, &later}) {
        ASSERT_TRUE(response->error);
        EXPECT_EQ(response->error->message(), "Could not perform a request: " + cause);
    }
    // The client answers with the error itself, and the transport is never called.
    EXPECT_TRUE(record->requests.empty());
}

TEST_F(SharedClientTest, UnderTheLockAStoredWishNotToVerifyIsNotTaken) {
    settings.values[kSetting] = "disabled";
    // This alone makes the difference from the Disabled row above, where the same stored word does
    // turn verification off.
    settings.values["server_may_disable_verification"] = "no";

    const auto client = build();
    const Response response = get(*client);

    ASSERT_FALSE(response.error) << response.error->message();
    EXPECT_TRUE(record->requests.at(0).verifyServerCertificate);
}

TEST_F(SharedClientTest, HasTheProductionLimitsOnTheGivenClock) {
    const auto client = build();
    const Response response = get(*client);

    ASSERT_FALSE(response.error) << response.error->message();
    const ClientSettings& built = client->settings();
    EXPECT_EQ(built.requestTimeout, 120s);
    EXPECT_EQ(built.connectTimeout, 10s);
    EXPECT_EQ(built.tlsHandshakeTimeout, 10s);
    // 64u << 20 is 67,108,864 bytes and the streamed limit below is 268,435,456, four times as
    // much.
    EXPECT_EQ(built.answerBytesLimit, 64u << 20);
    EXPECT_EQ(built.streamedBytesLimit, 256u << 20);
    const RequestLimits& limits = record->requests.at(0).limits;
    // The test never advances the fake clock, so the start equals the present moment exactly.
    EXPECT_EQ(limits.started, clock.now());
    EXPECT_EQ(limits.request, 120s);
    EXPECT_EQ(limits.connect, 10s);
    EXPECT_EQ(limits.tlsHandshake, 10s);
}

// Both proxies are set and differ, so the result shows which variable was used: get() asks for an
// https address, hence HTTPS_PROXY.
TEST_F(SharedClientTest, TakesTheProxyFromTheGivenEnvironment) {
    const auto client = build([](const std::string& name) {
        if (name == "HTTPS_PROXY") return std::string("http://secure.corp:3128");
        if (name == "HTTP_PROXY") return std::string("http://plain.corp:8080");
        return std::string();
    });

    const Response response = get(*client);

    ASSERT_FALSE(response.error) << response.error->message();
    // The outer parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(record->requests.at(0).proxy, (ProxyServer{"secure.corp", 3128}));
}

}  // namespace
}  // namespace qo::client
