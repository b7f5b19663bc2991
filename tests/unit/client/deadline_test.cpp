#include "client/deadline.h"

#include <gtest/gtest.h>

#include "support/fake_clock.h"

namespace qo::client {
namespace {

using namespace std::chrono_literals;

TEST(Deadline, LeavesConnectAndHandshakeTheirOwnLimitWhileTimeRemains) {
    testing::FakeClock clock;
    const Deadline deadline(clock, 120s);
    clock.advance(20s);

    const OperationTimeouts timeouts = deadline.timeouts();

    EXPECT_EQ(timeouts.resolveMs, 10000);
    EXPECT_EQ(timeouts.connectMs, 10000);
    EXPECT_EQ(timeouts.sendMs, 10000);
    EXPECT_EQ(timeouts.receiveMs, 100000);
    EXPECT_FALSE(deadline.expired());
}

TEST(Deadline, CutsEveryOperationToTheRemainingTime) {
    testing::FakeClock clock;
    const Deadline deadline(clock, 120s);
    clock.advance(117s + 500ms);

    const OperationTimeouts timeouts = deadline.timeouts();

    EXPECT_EQ(timeouts.connectMs, 2500);
    EXPECT_EQ(timeouts.sendMs, 2500);
    EXPECT_EQ(timeouts.receiveMs, 2500);
}

TEST(Deadline, ExpiredDeadlineNeverAsksWinHttpToWaitForever) {
    testing::FakeClock clock;
    const Deadline deadline(clock, 2s);
    clock.advance(3s);

    EXPECT_TRUE(deadline.expired());
    EXPECT_EQ(deadline.remaining(), Duration::zero());
    const OperationTimeouts timeouts = deadline.timeouts();
    for (const int ms : {timeouts.resolveMs, timeouts.connectMs, timeouts.sendMs, timeouts.receiveMs}) {
        EXPECT_EQ(ms, 1);
    }
}

}  // namespace
}  // namespace qo::client
