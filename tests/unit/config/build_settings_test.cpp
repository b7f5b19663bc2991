#include "config/build_settings.h"

#include <gtest/gtest.h>

namespace qo::config {
namespace {

TEST(BuildSettings, CarryTheValuesTheBuildWasConfiguredWith) {
    EXPECT_EQ(AppVersion, QO_TEST_APP_VERSION);
    EXPECT_EQ(AutoUpdateEnabled, QO_TEST_AUTO_UPDATE_ENABLED);
    EXPECT_EQ(ExpectedPublisher, QO_TEST_EXPECTED_PUBLISHER);
}

}  // namespace
}  // namespace qo::config
