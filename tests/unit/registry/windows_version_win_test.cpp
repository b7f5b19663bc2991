#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "common/reg_key.h"
#include "registry/windows_version.h"
#include "support/fake_event_log.h"
#include "support/result_matchers.h"

namespace qo::registry {
namespace {

using qo::testing::IsOk;

constexpr char kCurrentVersionKey[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

Result<RegKey> openCurrentVersion() {
    return RegKey::open(HKEY_LOCAL_MACHINE, kCurrentVersionKey, KEY_QUERY_VALUE | KEY_SET_VALUE);
}

Result<std::string> readText(const char* name) {
    QO_ASSIGN_OR_RETURN(const RegKey key, openCurrentVersion());
    return key.readText(name);
}

Result<DWORD> readNumber(const char* name) {
    QO_ASSIGN_OR_RETURN(const RegKey key, openCurrentVersion());
    return key.readNumber(name);
}

std::string stringValue(const char* name) {
    const Result<std::string> value = readText(name);
    EXPECT_THAT(value, IsOk()) << name;
    return value ? *value : "";
}

DWORD dwordValue(const char* name) {
    const Result<DWORD> value = readNumber(name);
    EXPECT_THAT(value, IsOk()) << name;
    return value ? *value : 0;
}

// A value of the CurrentVersion key deleted, or replaced by a DWORD.
struct ValueChange {
    std::string name;
    std::optional<DWORD> dword;
};

// Changes values of the CurrentVersion key of this throwaway prefix and puts
// them back, type and bytes, when the test ends.
class ChangedValues {
public:
    explicit ChangedValues(const std::vector<ValueChange>& changes) {
        Result<RegKey> key = openCurrentVersion();
        if (!key) {
            ADD_FAILURE() << "cannot open CurrentVersion: " << key.error().message();
            return;
        }
        for (const ValueChange& change : changes) {
            Result<RegValue> saved = key->read(change.name);
            if (!saved) {
                ADD_FAILURE() << "cannot save " << change.name << ": " << saved.error().message();
                continue;
            }
            saved_.push_back({change.name, std::move(*saved)});
            EXPECT_THAT(change.dword ? key->writeNumber(change.name, *change.dword) : key->deleteValue(change.name),
                        IsOk());
        }
    }

    ~ChangedValues() {
        Result<RegKey> key = openCurrentVersion();
        if (!key) {
            ADD_FAILURE() << "cannot open CurrentVersion: " << key.error().message();
            return;
        }
        for (const auto& [name, value] : saved_) EXPECT_THAT(key->write(name, value), IsOk()) << name;
    }

    ChangedValues(const ChangedValues&) = delete;
    ChangedValues& operator=(const ChangedValues&) = delete;

private:
    std::vector<std::pair<std::string, RegValue>> saved_;
};

// The event log entries written while `log` was in place.
std::vector<std::string> reports(const testing::CapturedLog& log) {
    std::vector<std::string> out;
    for (const std::string& record : log.journal.records()) {
        if (record.rfind("report ", 0) == 0) out.push_back(record);
    }
    return out;
}

std::string versionFromTheRegistry() {
    return stringValue("ProductName") + " " + std::to_string(dwordValue("CurrentMajorVersionNumber")) + "." +
           std::to_string(dwordValue("CurrentMinorVersionNumber")) + "." + stringValue("CurrentBuild");
}

TEST(WindowsVersionName, IsProductNameThenMajorMinorAndBuild) {
    const testing::CapturedLog log("debug");
    const Result<std::string> name = GetWindowsVersionName();
    ASSERT_TRUE(name.ok()) << name.error().message();
    EXPECT_TRUE(std::regex_match(*name, std::regex(R"(Microsoft Windows \S+ \d+\.\d+\.\d+)"))) << *name;
    EXPECT_EQ(*name, versionFromTheRegistry());
    EXPECT_EQ(reports(log), std::vector<std::string>{});
}

TEST(WindowsVersionName, UnreadableValuesAreWarnedAboutAndLeftEmptyOrZero) {
    const std::string product = stringValue("ProductName");
    const std::string numbers = std::to_string(dwordValue("CurrentMajorVersionNumber")) + "." +
                                std::to_string(dwordValue("CurrentMinorVersionNumber"));
    const std::string build = stringValue("CurrentBuild");
    struct Case {
        const char* name;
        std::vector<ValueChange> changes;
        std::string expected;
        std::vector<std::string> warnings;
    };
    const Case cases[] = {
        {"no major and minor numbers",
         {{"CurrentMajorVersionNumber", std::nullopt}, {"CurrentMinorVersionNumber", std::nullopt}},
         product + " 0.0." + build,
         {"Could not read registry value: CurrentMajorVersionNumber",
          "Could not read registry value: CurrentMinorVersionNumber"}},
        {"no product name", {{"ProductName", std::nullopt}}, " " + numbers + "." + build,
         {"Could not read registry value: ProductName"}},
        {"a build that is a number", {{"CurrentBuild", 18362}}, product + " " + numbers + ".",
         {"Could not read registry value: CurrentBuild"}},
    };
    for (const auto& c : cases) {
        const ChangedValues changed(c.changes);
        const testing::CapturedLog log("debug");
        const Result<std::string> name = GetWindowsVersionName();
        ASSERT_TRUE(name.ok()) << c.name << ": " << name.error().message();
        EXPECT_EQ(*name, c.expected) << c.name;
        std::vector<std::string> warnings;
        for (const std::string& warning : c.warnings) warnings.push_back("report warning " + warning);
        EXPECT_EQ(reports(log), warnings) << c.name;
    }
    EXPECT_EQ(GetWindowsVersionName().value(), versionFromTheRegistry()) << "the values are back";
}

}  // namespace
}  // namespace qo::registry
