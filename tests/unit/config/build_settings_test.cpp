/*
 * Compares the settings compiled into the program with their delivered values and checks how the
 * auto-update setting is read. The build passes one flag per setting that tells whether the
 * delivered value was kept.
 */
#include "config/build_settings.h"

#include <gtest/gtest.h>

#include <string_view>

namespace qo::config {
namespace {

TEST(BuildSettings, AreTheDeliveredOnesWhereTheBuildKeepsThem) {
    struct Case {
        const char* name;
        std::string_view value;
        std::string_view delivered;
        bool kept;
    };
    const Case cases[] = {
        {"AppVersion", AppVersion, "1.0.29264", QO_TEST_DELIVERED_APP_VERSION},
        {"AutoUpdateEnabled", AutoUpdateEnabled, "yes", QO_TEST_DELIVERED_AUTO_UPDATE_ENABLED},
        {"ExpectedPublisher", ExpectedPublisher, "Zentaqo", QO_TEST_DELIVERED_EXPECTED_PUBLISHER},
    };
    // Both directions are checked: a flag that says a value was replaced while it still equals the
    // delivered one fails too.
    for (const Case& c : cases) {
        if (c.kept) {
            EXPECT_EQ(c.value, c.delivered) << c.name;
        } else {
            EXPECT_NE(c.value, c.delivered) << c.name << ": the build set a value of its own";
        }
    }
    // A build with a value of its own may turn updates on or off, so the result is checked just
    // for the delivered "yes".
    if (QO_TEST_DELIVERED_AUTO_UPDATE_ENABLED) {
        EXPECT_TRUE(IsAutoUpdateEnabled());
    }
}

TEST(BuildSettings, AutoUpdateIsOnForExactlyYes) {
    struct Case {
        std::string_view setting;
        bool enabled;
    };
    // The comparison is exact: other capitals, a trailing blank and an empty setting all leave
    // updates off.
    const Case cases[] = {{"yes", true}, {"Yes", false}, {"YES", false}, {"yes ", false}, {"no", false}, {"", false}};
    for (const Case& c : cases) EXPECT_EQ(isAutoUpdateEnabled(c.setting), c.enabled) << '"' << c.setting << '"';
}

}  // namespace
}  // namespace qo::config
