#include "registry/update_failure.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "registry/settings_store.h"
#include "support/memory_settings.h"
#include "support/result_matchers.h"

namespace qo::registry {
namespace {

using namespace std::chrono_literals;
using qo::testing::HasMessage;
using qo::testing::HoldsValue;
using qo::testing::IsOk;
using qo::testing::MemorySettings;

constexpr char kSha[] = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
// 2026-12-16 10:00:00 UTC.
const WallTime kMorning = WallTime{} + 1797415200s;

TEST(UpdateFailureText, RecordsAreWrittenAndReadBackByteForByte) {
    struct Case {
        UpdateFailure failure;
        std::string text;
    };
    const Case cases[] = {
        {{"1.0.30000", kSha, kMorning, 1}, std::string("1.0.30000 ") + kSha + " 2026-12-16T10:00:00Z 1"},
        {{"v2.1", "", kMorning + 14h + 3min + 59s, 12}, "v2.1 - 2026-12-17T00:03:59Z 12"},
        {{"1.0.0+b7", kSha, WallTime{}, 2}, std::string("1.0.0+b7 ") + kSha + " 1970-01-01T00:00:00Z 2"},
        {{"3", "", WallTime{} + 951782400s, 5}, "3 - 2000-02-29T00:00:00Z 5"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatUpdateFailure(c.failure), c.text);
        EXPECT_THAT(parseUpdateFailure(c.text), HoldsValue(c.failure)) << c.text;
    }
    // Parts of a second are not kept.
    EXPECT_EQ(formatUtcTime(kMorning + 999ms), "2026-12-16T10:00:00Z");
}

TEST(UpdateFailureText, AnythingButARecordIsRefused) {
    const std::string sha = kSha;
    const std::string cases[] = {
        "",
        "1.0.30000",
        "1.0.30000 " + sha + " 2026-12-16T10:00:00Z",
        "1.0.30000 " + sha + " 2026-12-16T10:00:00Z 1 more",
        " 1.0.30000 " + sha + " 2026-12-16T10:00:00Z 1",
        "1.0.30000  " + sha + " 2026-12-16T10:00:00Z 1",
        "1.0.30000 " + sha + " 2026-12-16T10:00:00Z 1 ",
        "1.0.30000 " + sha.substr(1) + " 2026-12-16T10:00:00Z 1",
        "1.0.30000 " + sha + "0 2026-12-16T10:00:00Z 1",
        "1.0.30000 9F86D081884C7D659A2FEAA0C55AD015A3BF4F1B2B0B822CD15D6C15B0F00A08 2026-12-16T10:00:00Z 1",
        "1.0.30000 " + sha.substr(1) + "g 2026-12-16T10:00:00Z 1",
        "1.0.30000 " + sha + " 2026-12-16 10:00:00Z 1",
        "1.0.30000 " + sha + " 2026-12-16T10:00:00 1",
        "1.0.30000 " + sha + " 2026-02-30T10:00:00Z 1",
        "1.0.30000 " + sha + " 2026-12-16T24:00:00Z 1",
        "1.0.30000 " + sha + " 2026-12-16T10:60:00Z 1",
        "1.0.30000 " + sha + " 2026-1-16T10:00:00Z 1",
        "1.0.30000 " + sha + " +026-12-16T10:00:00Z 1",
        "1.0.30000 " + sha + " 0026-12-16T10:00:00Z 1",
        "1.0.30000 " + sha + " 9999-12-16T10:00:00Z 1",
        "1.0.30000 " + sha + " 2026-12-16T10:00:00Z 0",
        "1.0.30000 " + sha + " 2026-12-16T10:00:00Z -1",
        "1.0.30000 " + sha + " 2026-12-16T10:00:00Z 01",
        "1.0.30000 " + sha + " 2026-12-16T10:00:00Z 1x",
        "1.0.30000 " + sha + " 2026-12-16T10:00:00Z 99999999999",
        std::string("1.0.30000 - 2026-12-16T10:00:00Z 1\0", 35),
    };
    for (const std::string& text : cases) {
        EXPECT_THAT(parseUpdateFailure(text), HasMessage("Malformed update failure record: " + text)) << text;
    }
}

class UpdateFailureSettingsTest : public ::testing::Test {
protected:
    MemorySettings registry;
    SettingsStore store{registry, registry};
};

TEST_F(UpdateFailureSettingsTest, TheRecordIsOneValueSavedReadAndCleared) {
    EXPECT_THAT(store.updateFailure(), HoldsValue(std::optional<UpdateFailure>()));
    // Clearing what is not there is no error.
    EXPECT_THAT(store.clearUpdateFailure(), IsOk());

    const UpdateFailure failure{"1.0.30000", kSha, kMorning, 3};
    ASSERT_THAT(store.saveUpdateFailure(failure), IsOk());
    EXPECT_EQ(registry.values.at("update_failure"), std::string("1.0.30000 ") + kSha + " 2026-12-16T10:00:00Z 3");
    EXPECT_THAT(store.updateFailure(), HoldsValue(std::optional<UpdateFailure>(failure)));

    ASSERT_THAT(store.clearUpdateFailure(), IsOk());
    EXPECT_FALSE(registry.values.contains("update_failure"));
}

TEST_F(UpdateFailureSettingsTest, AValueThatIsNoRecordOrCannotBeReadIsAnError) {
    registry.values["update_failure"] = "whatever an operator typed";
    EXPECT_THAT(store.updateFailure(), HasMessage("Malformed update failure record: whatever an operator typed"));
    registry.values["update_failure"] = std::nullopt;
    EXPECT_FALSE(store.updateFailure());
    registry.failOpen = true;
    EXPECT_FALSE(store.updateFailure());
    EXPECT_FALSE(store.clearUpdateFailure());

    registry.failOpen = false;
    registry.failWrite = true;
    EXPECT_THAT(store.saveUpdateFailure({"1.0.30000", "", kMorning, 1}),
                HasMessage("Could not save a registry key value: Access is denied."));
}

}  // namespace
}  // namespace qo::registry
