#include "registry/settings_store.h"

#include <gtest/gtest.h>

#include "registry/settings.h"
#include "support/fake_event_log.h"
#include "support/memory_settings.h"

namespace qo::registry {
namespace {

using qo::testing::CapturedLog;
using qo::testing::MemorySettings;
using Values = std::map<std::string, std::optional<std::string>>;
using Lines = std::vector<std::string>;

class SettingsStoreTest : public ::testing::Test {
protected:
    MemorySettings registry;
    SettingsStore store{registry, registry};
    CapturedLog log{"debug"};
};

TEST_F(SettingsStoreTest, GetValueReturnsStoredTextAndTellsMissingValuesApart) {
    registry.values = {{"dns_prefix", "logs"}, {"empty", ""}, {"dword", std::nullopt}};
    EXPECT_EQ(store.getValue("dns_prefix").value(), "logs");
    EXPECT_EQ(store.getValue("empty").value(), "");

    for (const std::string name : {"absent", "dword"}) {
        const auto value = store.getValue(name);
        ASSERT_FALSE(value.ok());
        EXPECT_EQ(value.error().message(), "Windows registry key [" + name + "] does not exist");
        ASSERT_TRUE(value.error().is<KeyDoesNotExistError>());
        EXPECT_EQ(value.error().as<KeyDoesNotExistError>()->KeyName, name);
    }

    registry.failOpen = true;
    const auto unopened = store.getValue("dns_prefix");
    ASSERT_FALSE(unopened.ok());
    EXPECT_EQ(unopened.error().message(), "Could not read or create a registry key [dns_prefix]: Access is denied.");
    EXPECT_FALSE(unopened.error().is<KeyDoesNotExistError>());
    EXPECT_TRUE(unopened.error().is<SystemError>());
}

TEST_F(SettingsStoreTest, SaveAndDeleteReportEachFailureWithItsContext) {
    registry.values = {{"assigned_id", std::nullopt}};
    ASSERT_TRUE(store.saveValue("assigned_id", "a1").ok());
    EXPECT_EQ(registry.values, (Values{{"assigned_id", "a1"}}));
    ASSERT_TRUE(store.deleteValue("assigned_id").ok());
    EXPECT_TRUE(registry.values.empty());

    const Outcome missing = store.deleteValue("assigned_id");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().message(),
              "Could not delete a registry key value: The system cannot find the file specified.");
    EXPECT_EQ(missing.error().as<SystemError>()->code, 2u);

    registry.failWrite = true;
    EXPECT_EQ(store.saveValue("x", "y").error().message(), "Could not save a registry key value: Access is denied.");
    registry.failOpen = true;
    EXPECT_EQ(store.saveValue("x", "y").error().message(), "Could not create a registry key: Access is denied.");
    EXPECT_EQ(store.deleteValue("x").error().message(), "Could not create a registry key: Access is denied.");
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
        EXPECT_EQ(store.getLogLevel(), c.expected);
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

TEST_F(SettingsStoreTest, AgentUUIDIsCreatedOnceAndKept) {
    registry.keyExists = false;
    const auto first = store.getAgentUUID();
    ASSERT_TRUE(first.ok()) << first.error().message();
    EXPECT_EQ(*first, "00010203-0405-4607-8809-0a0b0c0d0e0f");
    EXPECT_EQ(registry.values, (Values{{"uuid", *first}}));

    EXPECT_EQ(store.getAgentUUID().value(), *first);

    registry.values.clear();
    const auto renewed = store.getAgentUUID();
    ASSERT_TRUE(renewed.ok());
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
        const auto uuid = failing.getAgentUUID();
        ASSERT_FALSE(uuid.ok());
        EXPECT_EQ(uuid.error().message(), c.message);
        EXPECT_EQ(world.values, c.before);
    }
}

TEST_F(SettingsStoreTest, CheckIntervalDefaultsTo120SecondsAndParsesStoredText) {
    registry.values = {{"agent_check_inverval", std::nullopt}};
    EXPECT_EQ(store.getCheckInterval().value(), std::chrono::seconds(120));
    EXPECT_EQ(registry.values, (Values{{"agent_check_inverval", "120"}}));
    EXPECT_EQ(log.journal.lines(), (Lines{"Info: Check interval value not found, default: 2m0s"}));

    registry.values = {{"agent_check_inverval", "+90"}};
    EXPECT_EQ(store.getCheckInterval().value(), std::chrono::seconds(90));

    registry.values = {{"agent_check_inverval", "1m30s"}};
    EXPECT_EQ(store.getCheckInterval().error().message(), "Invalid check interval \"1m30s\": not a decimal number");
}

TEST_F(SettingsStoreTest, CheckIntervalFailuresAreReturnedUnchanged) {
    registry.failWrite = true;
    EXPECT_EQ(store.getCheckInterval().error().message(), "Could not save a registry key value: Access is denied.");
    EXPECT_TRUE(registry.values.empty());

    registry.failOpen = true;
    const auto unopened = store.getCheckInterval();
    EXPECT_EQ(unopened.error().message(),
              "Could not read or create a registry key [agent_check_inverval]: Access is denied.");
    EXPECT_TRUE(log.journal.lines().empty());
}

TEST(Settings, BeatsConfigVersionKeyNamesTheBeat) {
    EXPECT_EQ(BeatsConfigVersionKey("filebeat"), "filebeat_config_version");
    EXPECT_EQ(BeatsConfigVersionKey("winlogbeat"), "winlogbeat_config_version");
}

}  // namespace
}  // namespace qo::registry
