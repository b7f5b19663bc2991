#include <gtest/gtest.h>

#include <chrono>

#include "update/updater.h"

namespace qo::update {
namespace {

using namespace std::chrono_literals;

// The world that the shipped updater program runs in.
TEST(ProcessUpdaterWorld, WaitsFiveThreeHundredAndSixtySecondsOnTheSystemClock) {
    const UpdaterWorld world = processUpdaterWorld();
    EXPECT_EQ(world.waits.stopRetry, 5s);
    EXPECT_EQ(world.waits.verificationFailed, 300s);
    EXPECT_EQ(world.waits.recovery, 60s);
    EXPECT_EQ(world.clock, &systemClock());
    EXPECT_EQ(world.serviceName, "quorvane-orchestrator-service");
}

}  // namespace
}  // namespace qo::update
