#include "registry/settings_store.h"

#include <gtest/gtest.h>

#include <utility>

#include "registry/errors.h"
#include "support/fake_event_log.h"
#include "support/memory_settings.h"
#include "support/result_matchers.h"

namespace qo::registry {
namespace {

using ::testing::Not;
using qo::testing::CapturedLog;
using qo::testing::HasKind;
using qo::testing::HasMessage;
using qo::testing::HoldsSystemError;
using qo::testing::HoldsValue;
using qo::testing::IsOk;
using qo::testing::MemorySettings;
using Values = std::map<std::string, std::optional<std::string>>;
using Lines = std::vector<std::string>;

class SettingsStoreTest : public ::testing::Test {
protected:
    MemorySettings registry;
    SettingsStore store{registry, registry};
    CapturedLog log{"debug"};
};

// The values read as stored, with no default of the store's own.
TEST_F(SettingsStoreTest, PlainReadsReturnStoredTextAndTellMissingValuesApart) {
    struct Reader {
        std::string name;
        Result<std::string> (SettingsStore::*read)();
    };
    const Reader readers[] = {
        {"dns_override_host", &SettingsStore::dnsOverrideHost},
        {"dns_prefix", &SettingsStore::dnsPrefix},
        {"assigned_id", &SettingsStore::assignedID},
    };
    for (const Reader& r : readers) {
        SCOPED_TRACE(r.name);
        for (const char* text : {"logs", ""}) {
            registry.values = {{r.name, text}};
            EXPECT_THAT((store.*r.read)(), HoldsValue(std::string(text)));
        }

        // The read's own error stays under the kind: the system's "not found"
        // for an absent value, the type complaint for a value of another type.
        for (const bool ofAnotherType : {false, true}) {
            registry.values.clear();
            if (ofAnotherType) registry.values[r.name] = std::nullopt;
            const auto value = (store.*r.read)();
            EXPECT_THAT(value, HasMessage("Windows registry key [" + r.name + "] does not exist"));
            ASSERT_THAT(value, HasKind<KeyDoesNotExistError>());
            EXPECT_EQ(value.error().as<KeyDoesNotExistError>()->KeyName, r.name);
            ASSERT_NE(value.error().cause(), nullptr);
            if (ofAnotherType) {
                EXPECT_EQ(value.error().cause()->message(), "registry value [" + r.name + "] is of type 4, not a text");
                EXPECT_THAT(value, Not(HasKind<SystemError>()));
            } else {
                EXPECT_EQ(value.error().cause()->message(), "The system cannot find the file specified.");
                EXPECT_THAT(value, HoldsSystemError(2));
            }
        }

        registry.failOpen = true;
        const auto unopened = (store.*r.read)();
        EXPECT_THAT(unopened,
                    HasMessage("Could not read or create a registry key [" + r.name + "]: Access is denied."));
        EXPECT_THAT(unopened, Not(HasKind<KeyDoesNotExistError>()));
        EXPECT_THAT(unopened, HoldsSystemError(5));
        registry.failOpen = false;
    }
}

TEST_F(SettingsStoreTest, SaveAndDeleteReportEachFailureWithItsContext) {
    registry.values = {{"assigned_id", std::nullopt}};
    ASSERT_THAT(store.saveAssignedID("a1"), IsOk());
    EXPECT_EQ(registry.values, (Values{{"assigned_id", "a1"}}));
    ASSERT_THAT(store.deleteAssignedID(), IsOk());
    EXPECT_TRUE(registry.values.empty());

    const Outcome missing = store.deleteAssignedID();
    EXPECT_THAT(missing, HasMessage("Could not delete a registry key value: The system cannot find the file specified."));
    EXPECT_THAT(missing, HoldsSystemError(2));

    registry.failWrite = true;
    EXPECT_THAT(store.saveAssignedID("y"), HasMessage("Could not save a registry key value: Access is denied."));
    EXPECT_THAT(store.saveCheckInterval(std::chrono::seconds(60)),
                HasMessage("Could not save a registry key value: Access is denied."));
    EXPECT_THAT(store.saveBeatsConfigVersion("filebeat", "1.0.0"),
                HasMessage("Could not save a registry key value: Access is denied."));
    registry.failOpen = true;
    EXPECT_THAT(store.saveAssignedID("y"), HasMessage("Could not create a registry key: Access is denied."));
    EXPECT_THAT(store.deleteAssignedID(), HasMessage("Could not create a registry key: Access is denied."));
    EXPECT_TRUE(registry.values.empty());
}

TEST_F(SettingsStoreTest, LogLevelIsReturnedAsStoredOrDefaultsToInfo) {
    struct Case {
        Values before;
        bool failOpen, failWrite;
        std::string expected;
        Values after;
        Lines lines;
    };
    const Case cases[] = {
        {{{"log_level", "debug"}}, false, false, "debug", {{"log_level", "debug"}}, {}},
        {{{"log_level", ""}}, false, false, "", {{"log_level", ""}}, {}},
        {{{"log_level", "INFO"}}, false, false, "INFO", {{"log_level", "INFO"}}, {}},
        {{}, false, false, "info", {{"log_level", "info"}}, {}},
        {{{"log_level", std::nullopt}}, false, false, "info", {{"log_level", "info"}}, {}},
        {{},
         false,
         true,
         "info",
         {},
         {"Warning: Could not create a registry key: Could not save a registry key value: Access is denied."}},
        {{}, true, false, "info", {}, {}},
    };
    for (const Case& c : cases) {
        registry.values = c.before;
        registry.failOpen = c.failOpen;
        registry.failWrite = c.failWrite;
        log.journal.clear();
        EXPECT_EQ(store.logLevel(), c.expected);
        EXPECT_EQ(registry.values, c.after);
        EXPECT_EQ(log.journal.lines(), c.lines);
    }
}

TEST_F(SettingsStoreTest, ServerCertificateIsVerifiedUnlessExactlyDisabled) {
    struct Case {
        Values before;
        bool failOpen;
        bool expected;
        Values after;
    };
    const Case cases[] = {
        {{{"validate_server_sertificate", "disabled"}}, false, false, {{"validate_server_sertificate", "disabled"}}},
        {{{"validate_server_sertificate", "enabled"}}, false, true, {{"validate_server_sertificate", "enabled"}}},
        {{{"validate_server_sertificate", "Disabled"}}, false, true, {{"validate_server_sertificate", "Disabled"}}},
        {{{"validate_server_sertificate", "no"}}, false, true, {{"validate_server_sertificate", "no"}}},
        {{}, false, true, {{"validate_server_sertificate", "enabled"}}},
        {{{"validate_server_sertificate", std::nullopt}}, false, true, {{"validate_server_sertificate", "enabled"}}},
        {{}, true, true, {}},
    };
    for (const Case& c : cases) {
        registry.values = c.before;
        registry.failOpen = c.failOpen;
        EXPECT_EQ(store.validateServerCertificate(), c.expected);
        EXPECT_EQ(registry.values, c.after);
    }
}

TEST_F(SettingsStoreTest, SavingTheCertificateChoiceWarnsWhenItCannotBeStored) {
    store.saveValidateServerCertificate(false);
    EXPECT_EQ(registry.values, (Values{{"validate_server_sertificate", "disabled"}}));
    store.saveValidateServerCertificate(true);
    EXPECT_EQ(registry.values, (Values{{"validate_server_sertificate", "enabled"}}));

    registry.failWrite = true;
    store.saveValidateServerCertificate(false);
    EXPECT_EQ(registry.values, (Values{{"validate_server_sertificate", "enabled"}}));
    EXPECT_EQ(log.journal.lines(),
              (Lines{"Warning: Could not create a registry key: Could not save a registry key value: Access is denied."}));
}

// The administrator's switches: the lock on the certificate check and
// whether the server's versions are taken.
TEST_F(SettingsStoreTest, SwitchesAreOnOnlyWhenAbsentEmptyOrYes) {
    struct Switch {
        const char* name;
        bool (SettingsStore::*read)();
    };
    struct Case {
        std::optional<std::optional<std::string>> value;  // nullopt: absent; inner nullopt: of another type
        bool failOpen;
        bool on;
    };
    const Switch switches[] = {{"server_may_disable_verification", &SettingsStore::serverMayDisableVerification},
                               {"server_updates", &SettingsStore::serverUpdates}};
    const Case cases[] = {
        {std::nullopt, false, true},
        {std::optional<std::string>(""), false, true},
        {std::optional<std::string>("yes"), false, true},
        {std::optional<std::string>("no"), false, false},
        {std::optional<std::string>("No"), false, false},
        {std::optional<std::string>("YES"), false, false},
        {std::optional<std::string>(" yes"), false, false},
        {std::optional<std::string>(std::nullopt), false, false},
        {std::nullopt, true, false},
    };
    for (const Switch& setting : switches) {
        for (const Case& c : cases) {
            registry.values.clear();
            if (c.value) registry.values[setting.name] = *c.value;
            const Values before = registry.values;
            registry.failOpen = c.failOpen;

            EXPECT_EQ((store.*setting.read)(), c.on)
                << setting.name << " " << (c.value && *c.value ? **c.value : "(none)")
                << (c.failOpen ? " unopenable" : "");
            EXPECT_EQ(registry.values, before);
        }
    }
}

// The proxy settings may hold a password: a value that cannot be read is
// said without its text.
TEST_F(SettingsStoreTest, ProxySettingsAreTheirTextOrEmpty) {
    struct Proxy {
        const char* name;
        std::string (SettingsStore::*read)();
    };
    const Proxy settings[] = {{"https_proxy", &SettingsStore::httpsProxy}, {"no_proxy", &SettingsStore::noProxy}};
    for (const Proxy& setting : settings) {
        SCOPED_TRACE(setting.name);
        registry.values.clear();
        registry.failOpen = false;
        EXPECT_EQ((store.*setting.read)(), "");
        EXPECT_TRUE(registry.values.empty());

        registry.values[setting.name] = "http://agent:s3cret@proxy.corp:3128";
        EXPECT_EQ((store.*setting.read)(), "http://agent:s3cret@proxy.corp:3128");

        registry.values[setting.name] = std::nullopt;
        log.journal.clear();
        EXPECT_EQ((store.*setting.read)(), "");
        EXPECT_EQ(log.journal.lines(),
                  Lines{std::string("Warning: Setting ") + setting.name + " cannot be read, taken as absent: Windows " +
                        "registry key [" + setting.name + "] does not exist"});

        registry.failOpen = true;
        EXPECT_EQ((store.*setting.read)(), "");
    }
    for (const std::string& record : log.journal.records()) {
        EXPECT_EQ(record.find("s3cret"), std::string::npos) << record;
    }
}

TEST_F(SettingsStoreTest, TheLockKeepsTheCheckOnWhateverWasStored) {
    registry.values = {{"validate_server_sertificate", "disabled"}, {"server_may_disable_verification", "no"}};
    EXPECT_TRUE(store.validateServerCertificate());

    registry.values["server_may_disable_verification"] = "yes";
    EXPECT_FALSE(store.validateServerCertificate());
}

TEST_F(SettingsStoreTest, UnderTheLockTheServersWishToTurnTheCheckOffIsRefusedAndSaidOncePerChange) {
    registry.values = {{"validate_server_sertificate", "enabled"}, {"server_may_disable_verification", "no"}};
    const std::string refusal =
        "Info: The server asked not to check its certificate: refused, server_may_disable_verification is not "
        "\"yes\"";

    for (const bool validate : {false, false, false, true, true, false, false}) store.saveValidateServerCertificate(validate);

    EXPECT_EQ(registry.values["validate_server_sertificate"], std::optional<std::string>("enabled"));
    EXPECT_EQ(log.journal.lines(), (Lines{refusal, refusal}));
    EXPECT_TRUE(store.validateServerCertificate());
}

TEST_F(SettingsStoreTest, WithoutTheLockTheServersWishIsStoredSilently) {
    registry.values = {{"server_may_disable_verification", "yes"}};
    store.saveValidateServerCertificate(false);
    EXPECT_EQ(registry.values["validate_server_sertificate"], std::optional<std::string>("disabled"));
    EXPECT_FALSE(store.validateServerCertificate());
    EXPECT_EQ(log.journal.lines(), Lines{});
}

TEST_F(SettingsStoreTest, ServerCaPinsAreNoneWhenAbsentAndAnErrorWhenTheyCannotBeUsed) {
    const std::string pin(64, 'a');
    EXPECT_THAT(store.serverCaPins(), HoldsValue(std::vector<Sha256Digest>{}));
    registry.values = {{"server_ca_sha256", ""}};
    EXPECT_THAT(store.serverCaPins(), HoldsValue(std::vector<Sha256Digest>{}));
    registry.values = {{"server_ca_sha256", pin + ", " + pin}};
    Sha256Digest allA{};
    allA.fill(0xAA);
    EXPECT_THAT(store.serverCaPins(), HoldsValue(std::vector<Sha256Digest>{allA, allA}));

    struct Case {
        std::optional<std::string> stored;
        bool failOpen;
        std::string message;
    };
    const Case refused[] = {
        {pin + ",", false, "Setting server_ca_sha256 is malformed: entry 2 is empty"},
        {"abc", false, "Setting server_ca_sha256 is malformed: entry 1 (\"abc\") is not 64 hexadecimal digits"},
        {std::nullopt, false,
         "Setting server_ca_sha256 cannot be read: Windows registry key [server_ca_sha256] does not exist"},
        {pin, true,
         "Setting server_ca_sha256 cannot be read: Could not read or create a registry key [server_ca_sha256]: "
         "Access is denied."},
    };
    for (const Case& c : refused) {
        registry.values = {{"server_ca_sha256", c.stored}};
        registry.failOpen = c.failOpen;
        EXPECT_THAT(store.serverCaPins(), HasMessage(c.message));
    }
    registry.failOpen = false;
    EXPECT_EQ(registry.values, (Values{{"server_ca_sha256", pin}}));
}

TEST_F(SettingsStoreTest, AgentUUIDIsCreatedOnceAndKept) {
    registry.keyExists = false;
    const auto first = store.agentUUID();
    ASSERT_THAT(first, IsOk());
    EXPECT_EQ(*first, "00010203-0405-4607-8809-0a0b0c0d0e0f");
    EXPECT_EQ(registry.values, (Values{{"uuid", *first}}));

    EXPECT_EQ(store.agentUUID().value(), *first);

    registry.values.clear();
    const auto renewed = store.agentUUID();
    ASSERT_THAT(renewed, IsOk());
    EXPECT_EQ(*renewed, "10111213-1415-4617-9819-1a1b1c1d1e1f");
    EXPECT_EQ(registry.values, (Values{{"uuid", *renewed}}));
}

TEST_F(SettingsStoreTest, AgentUUIDFailuresStoreNothing) {
    struct Case {
        bool keyExists;
        Values before;
        bool failOpen, failWrite, failRandom;
        std::string message;
    };
    const Case cases[] = {
        {true, {}, true, false, false, "Could not create a registry key: Access is denied."},
        {false, {}, false, true, false, "Could not save a registry key value: Access is denied."},
        {true, {}, false, true, false, "Could not save a registry key value: Access is denied."},
        {false, {}, false, false, true, "Could not generate a UUID: no entropy"},
        {true, {}, false, false, true, "Could not generate a UUID: no entropy"},
        {true,
         {{"uuid", std::nullopt}},
         false,
         false,
         false,
         "Could not retrieve agent UUID: registry value [uuid] is of type 4, not a text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        MemorySettings world;
        world.keyExists = c.keyExists;
        world.values = c.before;
        world.failOpen = c.failOpen;
        world.failWrite = c.failWrite;
        world.failRandom = c.failRandom;
        SettingsStore failing(world, world);
        const auto uuid = failing.agentUUID();
        EXPECT_THAT(uuid, HasMessage(c.message));
        EXPECT_EQ(world.values, c.before);
    }
}

TEST_F(SettingsStoreTest, CheckIntervalDefaultsTo120SecondsAndParsesStoredText) {
    registry.values = {{"agent_check_inverval", std::nullopt}};
    EXPECT_EQ(store.checkInterval().value(), std::chrono::seconds(120));
    EXPECT_EQ(registry.values, (Values{{"agent_check_inverval", "120"}}));
    EXPECT_EQ(log.journal.lines(), (Lines{"Info: Check interval value not found, default: 2m0s"}));

    registry.values = {{"agent_check_inverval", "+90"}};
    EXPECT_EQ(store.checkInterval().value(), std::chrono::seconds(90));

    registry.values = {{"agent_check_inverval", "1m30s"}};
    EXPECT_THAT(store.checkInterval(), HasMessage("Invalid check interval \"1m30s\": not a decimal number"));
}

TEST_F(SettingsStoreTest, CheckIntervalFailuresAreReturnedUnchanged) {
    registry.failWrite = true;
    EXPECT_THAT(store.checkInterval(), HasMessage("Could not save a registry key value: Access is denied."));
    EXPECT_TRUE(registry.values.empty());

    registry.failOpen = true;
    EXPECT_THAT(store.checkInterval(),
                HasMessage("Could not read or create a registry key [agent_check_inverval]: Access is denied."));
    EXPECT_TRUE(log.journal.lines().empty());
}

TEST_F(SettingsStoreTest, CheckIntervalIsStoredInDecimal) {
    for (const auto& [interval, text] : {std::pair{std::chrono::seconds(300), "300"},
                                         std::pair{std::chrono::seconds(3153600000), "3153600000"}}) {
        ASSERT_THAT(store.saveCheckInterval(interval), IsOk());
        EXPECT_EQ(registry.values, (Values{{"agent_check_inverval", text}}));
        EXPECT_THAT(store.checkInterval(), HoldsValue(interval));
    }
}

TEST_F(SettingsStoreTest, BeatsConfigVersionIsKeptPerBeatAndIsZeroWhenNoneCanBeRead) {
    EXPECT_THAT(store.beatsConfigVersion("filebeat"), HoldsValue(std::string("0.0.0")));
    registry.values = {{"winlogbeat_config_version", std::nullopt}};
    EXPECT_THAT(store.beatsConfigVersion("winlogbeat"), HoldsValue(std::string("0.0.0")));
    EXPECT_EQ(registry.values, (Values{{"winlogbeat_config_version", std::nullopt}}));

    ASSERT_THAT(store.saveBeatsConfigVersion("filebeat", "1.2.0"), IsOk());
    ASSERT_THAT(store.saveBeatsConfigVersion("winlogbeat", "2.0.0"), IsOk());
    EXPECT_EQ(registry.values, (Values{{"filebeat_config_version", "1.2.0"}, {"winlogbeat_config_version", "2.0.0"}}));
    EXPECT_THAT(store.beatsConfigVersion("filebeat"), HoldsValue(std::string("1.2.0")));
    EXPECT_THAT(store.beatsConfigVersion("winlogbeat"), HoldsValue(std::string("2.0.0")));

    registry.failOpen = true;
    EXPECT_THAT(store.beatsConfigVersion("filebeat"),
                HasMessage("Could not read or create a registry key [filebeat_config_version]: Access is denied."));
}

}  // namespace
}  // namespace qo::registry
