#include "app/single_instance.h"

#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "support/result_matchers.h"

namespace qo::app {
namespace {

using qo::testing::HoldsSystemError;
using qo::testing::HoldsValue;

// Names of this test process alone: test programs share one Wine prefix.
std::string uniqueName(const char* what) {
    return std::string("qo-single-instance-test-") + what + "-" + std::to_string(GetCurrentProcessId());
}

TEST(ClaimFirstInstance, OnlyTheFirstClaimOfANameIsFirst) {
    const std::string name = uniqueName("a");
    EXPECT_THAT(claimFirstInstance(name), HoldsValue(true));
    EXPECT_THAT(claimFirstInstance(name), HoldsValue(false));
    EXPECT_THAT(claimFirstInstance(name), HoldsValue(false));
    EXPECT_THAT(claimFirstInstance(uniqueName("b")), HoldsValue(true));
}

TEST(ClaimFirstInstance, ANameThatWindowsRefusesIsAnError) {
    // Only a Global\ or Local\ prefix may hold a backslash.
    EXPECT_THAT(claimFirstInstance("qo\\no-such-namespace\\x"), HoldsSystemError(ERROR_PATH_NOT_FOUND));
}

}  // namespace
}  // namespace qo::app
