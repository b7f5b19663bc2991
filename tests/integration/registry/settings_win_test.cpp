#include <windows.h>

#include <gtest/gtest.h>

#include "common/windows_error.h"
#include "registry/errors.h"
#include "registry/registry_settings.h"
#include "registry/settings_key_rights_win.h"
#include "registry/settings_store.h"
#include "support/fake_event_log.h"
#include "support/registry_values.h"
#include "support/result_matchers.h"

namespace qo::registry {
namespace {

using ::testing::Not;
using qo::testing::HasKind;
using qo::testing::HasMessage;
using qo::testing::HoldsSystemError;
using qo::testing::IsOk;
using qo::testing::kRegDword;
using qo::testing::kRegExpandSz;
using qo::testing::kRegSz;
using qo::testing::RawValue;
using qo::testing::utf16z;

constexpr char kSettingsKey[] = "SOFTWARE\\Zentaqo\\Quorvane Orchestrator";

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_THAT(qo::testing::deleteKeyTree(kSettingsKey), IsOk()); }
    void TearDown() override { EXPECT_THAT(qo::testing::deleteKeyTree(kSettingsKey), IsOk()); }

    RegistrySettingsRoot key;
    SystemRandom random;
    SettingsStore settings{key, random};

    static void put(const std::string& name, const RawValue& value) {
        ASSERT_THAT(qo::testing::writeRawValue(kSettingsKey, name, value), IsOk());
    }
    static void putText(const std::string& name, std::u16string_view text) { put(name, {kRegSz, utf16z(text)}); }

    static RawValue stored(const std::string& name) {
        auto value = qo::testing::readRawValue(kSettingsKey, name);
        if (!value.ok()) return RawValue{0, "missing: " + value.error().message()};
        return *value;
    }

    qo::testing::CapturedLog log{"debug"};
};

TEST_F(SettingsTest, FirstUseCreatesTheKeyAndStoresTextDefaults) {
    EXPECT_EQ(settings.logLevel(), "info");
    EXPECT_EQ(stored("log_level"), (RawValue{kRegSz, utf16z(u"info")}));

    EXPECT_TRUE(settings.validateServerCertificate());
    EXPECT_EQ(stored("validate_server_sertificate"), (RawValue{kRegSz, utf16z(u"enabled")}));

    EXPECT_EQ(settings.checkInterval().value(), std::chrono::seconds(120));
    EXPECT_EQ(stored("agent_check_inverval"), (RawValue{kRegSz, utf16z(u"120")}));
    EXPECT_EQ(log.journal.lines(), (std::vector<std::string>{"Info: Check interval value not found, default: 2m0s"}));
}

TEST_F(SettingsTest, DwordCheckIntervalIsReplacedByTheTextDefault) {
    put("agent_check_inverval", {kRegDword, qo::testing::dwordBytes(90)});
    EXPECT_EQ(settings.checkInterval().value(), std::chrono::seconds(120));
    EXPECT_EQ(stored("agent_check_inverval"), (RawValue{kRegSz, utf16z(u"120")}));
}

TEST_F(SettingsTest, CheckIntervalIsParsedFromTheStoredText) {
    const std::pair<std::u16string, std::string> cases[] = {
        {u"90", ""},
        {u"+90", ""},
        {u" 90", "Invalid check interval \" 90\": not a decimal number"},
        {u"1m30s", "Invalid check interval \"1m30s\": not a decimal number"},
    };
    for (const auto& [text, error] : cases) {
        putText("agent_check_inverval", text);
        const auto interval = settings.checkInterval();
        if (error.empty()) {
            ASSERT_THAT(interval, IsOk());
            EXPECT_EQ(*interval, std::chrono::seconds(90));
        } else {
            EXPECT_THAT(interval, HasMessage(error));
        }
    }
}

TEST_F(SettingsTest, CertificateChoiceAndLogLevelAreReadAsStored) {
    putText("validate_server_sertificate", u"Disabled");
    EXPECT_TRUE(settings.validateServerCertificate());
    settings.saveValidateServerCertificate(false);
    EXPECT_EQ(stored("validate_server_sertificate"), (RawValue{kRegSz, utf16z(u"disabled")}));
    EXPECT_FALSE(settings.validateServerCertificate());

    putText("log_level", u"");
    EXPECT_EQ(settings.logLevel(), "");
    EXPECT_EQ(stored("log_level"), (RawValue{kRegSz, utf16z(u"")}));
}

TEST_F(SettingsTest, AgentUUIDIsKeptAcrossCallsAndRenewedAfterDeletion) {
    const auto first = settings.agentUUID();
    ASSERT_THAT(first, IsOk());
    ASSERT_EQ(first->size(), 36u);
    EXPECT_EQ(first->find_first_not_of("0123456789abcdef-"), std::string::npos) << *first;
    EXPECT_EQ((*first)[14], '4');
    EXPECT_EQ(settings.agentUUID().value(), *first);
    EXPECT_EQ(stored("uuid"), (RawValue{kRegSz, utf16z(std::u16string(first->begin(), first->end()))}));

    ASSERT_THAT(qo::testing::deleteRawValue(kSettingsKey, "uuid"), IsOk());
    const auto renewed = settings.agentUUID();
    ASSERT_THAT(renewed, IsOk());
    EXPECT_NE(*renewed, *first);
    EXPECT_EQ(stored("uuid"), (RawValue{kRegSz, utf16z(std::u16string(renewed->begin(), renewed->end()))}));
}

TEST_F(SettingsTest, AgentUUIDOfAnotherTypeIsAnErrorAndLeftAlone) {
    put("uuid", {kRegDword, qo::testing::dwordBytes(7)});
    EXPECT_THAT(settings.agentUUID(),
                HasMessage("Could not retrieve agent UUID: registry value [uuid] is of type 4, not a text"));
    EXPECT_EQ(stored("uuid"), (RawValue{kRegDword, qo::testing::dwordBytes(7)}));
}

TEST_F(SettingsTest, DeletingAMissingValueReportsTheSystemsNotFound) {
    const Outcome deleted = settings.deleteAssignedID();
    EXPECT_THAT(deleted, HasMessage("Could not delete a registry key value: " + systemError(2).message()));
    EXPECT_THAT(deleted, HoldsSystemError(2));
}

TEST_F(SettingsTest, TextIsReadFromTextTypesAsStoredUpToTheFirstNul) {
    const auto read = [this] { return settings.dnsOverrideHost(); };
    put("dns_override_host", {kRegExpandSz, utf16z(u"%SystemRoot%\\x")});
    EXPECT_EQ(read().value(), "%SystemRoot%\\x");

    put("dns_override_host", {kRegSz, utf16z(std::u16string(u"abc\0def", 7))});
    EXPECT_EQ(read().value(), "abc");

    put("dns_override_host", {kRegSz, std::string("h\0i\0", 4)});
    EXPECT_EQ(read().value(), "hi");

    put("dns_override_host", {kRegDword, qo::testing::dwordBytes(1)});
    const auto dword = read();
    EXPECT_THAT(dword, HasMessage("Windows registry key [dns_override_host] does not exist"));
    EXPECT_THAT(dword, HasKind<KeyDoesNotExistError>());
    EXPECT_THAT(dword, Not(HasKind<SystemError>()));
}

TEST_F(SettingsTest, AnAbsentValueKeepsTheSystemsNotFoundUnderItsKind) {
    const auto absent = settings.dnsPrefix();
    EXPECT_THAT(absent, HasMessage("Windows registry key [dns_prefix] does not exist"));
    ASSERT_THAT(absent, HasKind<KeyDoesNotExistError>());
    EXPECT_EQ(absent.error().as<KeyDoesNotExistError>()->KeyName, "dns_prefix");
    EXPECT_THAT(absent, HoldsSystemError(ERROR_FILE_NOT_FOUND));
}

TEST_F(SettingsTest, SavedTextRoundTripsAsUtf16) {
    ASSERT_THAT(settings.saveAssignedID("mgmt-\xC3\xA9.example"), IsOk());
    EXPECT_EQ(stored("assigned_id"), (RawValue{kRegSz, utf16z(u"mgmt-\u00E9.example")}));
    EXPECT_EQ(settings.assignedID().value(), "mgmt-\xC3\xA9.example");
}

// A key made by hand or by a policy tool inherits rights that let every
// user read it, a proxy's password included.
TEST_F(SettingsTest, ProtectingTheKeyLeavesOnlySystemAndAdministrators) {
    for (const bool existed : {false, true}) {
        SCOPED_TRACE(existed ? "key made before" : "no key before");
        if (existed) putText("https_proxy", u"http://user:secret@proxy.example:3128");
        ASSERT_THAT(protectSettingsKey(), IsOk());
        // Wine keeps the entries but not the flag that stops inheritance
        // ("D:P"); the descriptor handed over holds it.
        Result<std::string> rights = qo::testing::keyRights(kSettingsKey);
        ASSERT_THAT(rights, IsOk());
        if (rights->starts_with("D:P")) rights->erase(2, 1);
        EXPECT_EQ(*rights, "D:(A;CI;KA;;;SY)(A;CI;KA;;;BA)");
        if (existed) {
            EXPECT_EQ(stored("https_proxy"), (RawValue{kRegSz, utf16z(u"http://user:secret@proxy.example:3128")}));
        }
        ASSERT_THAT(qo::testing::deleteKeyTree(kSettingsKey), IsOk());
    }
}

}  // namespace
}  // namespace qo::registry
