#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "common/win_handles.h"
#include "common/wide.h"
#include "registry/windows_version.h"
#include "support/fake_event_log.h"

namespace qo::registry {
namespace {

constexpr wchar_t kCurrentVersionKey[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

UniqueRegKey openCurrentVersion() {
    UniqueRegKey key;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kCurrentVersionKey, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, key.put()),
              ERROR_SUCCESS);
    return key;
}

std::string stringValue(const wchar_t* name) {
    wchar_t buffer[256] = {};
    DWORD bytes = sizeof buffer;
    EXPECT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, kCurrentVersionKey, name, RRF_RT_REG_SZ, nullptr, buffer, &bytes),
              ERROR_SUCCESS);
    return fromWide(buffer);
}

DWORD dwordValue(const wchar_t* name) {
    DWORD value = 0;
    DWORD bytes = sizeof value;
    EXPECT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, kCurrentVersionKey, name, RRF_RT_REG_DWORD, nullptr, &value, &bytes),
              ERROR_SUCCESS);
    return value;
}

// A value of the CurrentVersion key deleted, or replaced by a DWORD.
struct ValueChange {
    std::wstring name;
    std::optional<DWORD> dword;
};

// Changes values of the CurrentVersion key of this throwaway prefix and puts
// them back, type and bytes, when the test ends.
class ChangedValues {
public:
    explicit ChangedValues(const std::vector<ValueChange>& changes) {
        const UniqueRegKey key = openCurrentVersion();
        for (const ValueChange& change : changes) {
            Saved saved{change.name, 0, std::vector<BYTE>(1024)};
            DWORD bytes = static_cast<DWORD>(saved.data.size());
            if (RegQueryValueExW(key.get(), saved.name.c_str(), nullptr, &saved.type, saved.data.data(), &bytes) !=
                ERROR_SUCCESS) {
                ADD_FAILURE() << "cannot save " << fromWide(saved.name);
                continue;
            }
            saved.data.resize(bytes);
            saved_.push_back(std::move(saved));
            if (change.dword) {
                EXPECT_EQ(RegSetValueExW(key.get(), change.name.c_str(), 0, REG_DWORD,
                                         reinterpret_cast<const BYTE*>(&*change.dword), sizeof(DWORD)),
                          ERROR_SUCCESS);
            } else {
                EXPECT_EQ(RegDeleteValueW(key.get(), change.name.c_str()), ERROR_SUCCESS);
            }
        }
    }

    ~ChangedValues() {
        const UniqueRegKey key = openCurrentVersion();
        for (const Saved& saved : saved_) {
            EXPECT_EQ(RegSetValueExW(key.get(), saved.name.c_str(), 0, saved.type, saved.data.data(),
                                     static_cast<DWORD>(saved.data.size())),
                      ERROR_SUCCESS);
        }
    }

    ChangedValues(const ChangedValues&) = delete;
    ChangedValues& operator=(const ChangedValues&) = delete;

private:
    struct Saved {
        std::wstring name;
        DWORD type;
        std::vector<BYTE> data;
    };
    std::vector<Saved> saved_;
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
    return stringValue(L"ProductName") + " " + std::to_string(dwordValue(L"CurrentMajorVersionNumber")) + "." +
           std::to_string(dwordValue(L"CurrentMinorVersionNumber")) + "." + stringValue(L"CurrentBuild");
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
    const std::string product = stringValue(L"ProductName");
    const std::string numbers = std::to_string(dwordValue(L"CurrentMajorVersionNumber")) + "." +
                                std::to_string(dwordValue(L"CurrentMinorVersionNumber"));
    const std::string build = stringValue(L"CurrentBuild");
    struct Case {
        const char* name;
        std::vector<ValueChange> changes;
        std::string expected;
        std::vector<std::string> warnings;
    };
    const Case cases[] = {
        {"no major and minor numbers",
         {{L"CurrentMajorVersionNumber", std::nullopt}, {L"CurrentMinorVersionNumber", std::nullopt}},
         product + " 0.0." + build,
         {"Could not read registry value: CurrentMajorVersionNumber",
          "Could not read registry value: CurrentMinorVersionNumber"}},
        {"no product name", {{L"ProductName", std::nullopt}}, " " + numbers + "." + build,
         {"Could not read registry value: ProductName"}},
        {"a build that is a number", {{L"CurrentBuild", 18362}}, product + " " + numbers + ".",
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
