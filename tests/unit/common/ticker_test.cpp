#include "common/ticker.h"

#include <gtest/gtest.h>

#include "support/fake_clock.h"

namespace qo {
namespace {

using namespace std::chrono_literals;

class TickerTest : public ::testing::Test {
protected:
    testing::FakeClock clock;
};

TEST_F(TickerTest, FirstTickComesOnePeriodAfterCreation) {
    Ticker ticker(clock, 120s);
    clock.advance(119s);
    EXPECT_FALSE(ticker.takeTick());
    EXPECT_EQ(ticker.nextDue(), clock.now() + 1s);
    clock.advance(1s);
    EXPECT_TRUE(ticker.takeTick());
    EXPECT_FALSE(ticker.takeTick());
}

TEST_F(TickerTest, TicksAreCountedFromCreationNotFromWhenTaken) {
    Ticker ticker(clock, 10s);
    clock.advance(15s);
    EXPECT_TRUE(ticker.takeTick());
    clock.advance(5s);  // 20 s after creation
    EXPECT_TRUE(ticker.takeTick());
}

TEST_F(TickerTest, HoldsAtMostOnePendingTick) {
    Ticker ticker(clock, 10s);
    clock.advance(35s);  // three ticks fell due
    EXPECT_TRUE(ticker.takeTick());
    EXPECT_FALSE(ticker.takeTick());
    EXPECT_EQ(ticker.nextDue(), clock.now() + 5s);
}

TEST_F(TickerTest, ResetRestartsTheCountWithTheNewPeriod) {
    Ticker ticker(clock, 10s);
    clock.advance(8s);
    ticker.reset(30s);
    clock.advance(29s);
    EXPECT_FALSE(ticker.takeTick());
    clock.advance(1s);
    EXPECT_TRUE(ticker.takeTick());
    EXPECT_EQ(ticker.period(), 30s);
}

TEST_F(TickerTest, ResetKeepsAPendingTick) {
    Ticker ticker(clock, 10s);
    clock.advance(10s);
    ticker.reset(60s);
    EXPECT_EQ(ticker.nextDue(), clock.now());
    EXPECT_TRUE(ticker.takeTick());
    EXPECT_FALSE(ticker.takeTick());
}

}  // namespace
}  // namespace qo
