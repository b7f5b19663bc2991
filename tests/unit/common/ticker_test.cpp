/*
 * Drives a ticker with a fake clock, so that due times are exact and no test waits. A test creates
 * a ticker, advances the clock and then asks takeTick, which hands out a due tick once, and
 * nextDue, which names the moment of the next. The later tests feed refused periods to both create
 * and reset and check the message and that a running count is undisturbed.
 */
#include "common/ticker.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <string>

#include "support/fake_clock.h"
#include "support/result_matchers.h"

namespace qo {
namespace {

using namespace std::chrono_literals;
using testing::HasMessage;
using testing::IsOk;

// The clock is shared with the tickers made from it, so advancing it moves their time too. As a
// fixture member it outlives the tickers, which are locals of the test bodies.
class TickerTest : public ::testing::Test {
protected:
    // A refused period is reported by the expectation before value() is taken, so the helper is
    // meant for valid periods.
    Ticker make(Duration period) {
        Result<Ticker> ticker = Ticker::create(clock, period);
        EXPECT_THAT(ticker, IsOk());
        return std::move(ticker).value();
    }

    testing::FakeClock clock;
};

TEST_F(TickerTest, FirstTickComesOnePeriodAfterCreation) {
    Ticker ticker = make(120s);
    clock.advance(119s);
    EXPECT_FALSE(ticker.takeTick());
    // The tick is due at 120 s and the clock stands at 119 s, so one second remains.
    EXPECT_EQ(ticker.nextDue(), clock.now() + 1s);
    clock.advance(1s);
    EXPECT_TRUE(ticker.takeTick());
    EXPECT_FALSE(ticker.takeTick());
}

TEST_F(TickerTest, TicksAreCountedFromCreationNotFromWhenTaken) {
    Ticker ticker = make(10s);
    clock.advance(15s);
    // This takes the tick of 10 s, five seconds late. The next stays due at 20 s; counting from
    // the taking would put it at 25 s and fail the last check.
    EXPECT_TRUE(ticker.takeTick());
    clock.advance(5s);  // 20 s after creation
    EXPECT_TRUE(ticker.takeTick());
}

TEST_F(TickerTest, HoldsAtMostOnePendingTick) {
    Ticker ticker = make(10s);
    clock.advance(35s);  // three ticks fell due
    EXPECT_TRUE(ticker.takeTick());
    EXPECT_FALSE(ticker.takeTick());
    // The ticks of 10, 20 and 30 s merge into one, and the schedule goes on at 40 s, five seconds
    // from now.
    EXPECT_EQ(ticker.nextDue(), clock.now() + 5s);
}

TEST_F(TickerTest, ResetRestartsTheCountWithTheNewPeriod) {
    Ticker ticker = make(10s);
    clock.advance(8s);
    // The tick due at 10 s is dropped and the count starts again at 8 s, so the next one is due at
    // 38 s: not at 37 s, but one second later.
    EXPECT_THAT(ticker.reset(30s), IsOk());
    clock.advance(29s);
    EXPECT_FALSE(ticker.takeTick());
    clock.advance(1s);
    EXPECT_TRUE(ticker.takeTick());
    EXPECT_EQ(ticker.period(), 30s);
}

TEST_F(TickerTest, ResetKeepsAPendingTick) {
    Ticker ticker = make(10s);
    clock.advance(10s);
    // The tick fell due before the reset, so it is not lost: nextDue stays at the present moment
    // until the tick is taken, and the new period does not add a second one.
    EXPECT_THAT(ticker.reset(60s), IsOk());
    EXPECT_EQ(ticker.nextDue(), clock.now());
    EXPECT_TRUE(ticker.takeTick());
    EXPECT_FALSE(ticker.takeTick());
}

TEST_F(TickerTest, TheLongestPeriodAndTheShortestAreTaken) {
    EXPECT_THAT(Ticker::create(clock, Ticker::kLongestPeriod), IsOk());
    Ticker ticker = make(1ns);
    clock.advance(1ns);
    EXPECT_TRUE(ticker.takeTick());
}

// The period is held in seconds because the largest row, about 9.2e18 s, is far beyond what a
// 64-bit count of nanoseconds can hold, which ends at about 292 years.
struct RefusedPeriod {
    const char* name;
    std::chrono::seconds period;
    const char* message;
};

// GoogleTest finds this by argument-dependent lookup and shows the row's name in its output, where
// it would otherwise dump the bytes of the struct.
void PrintTo(const RefusedPeriod& refused, std::ostream* os) { *os << refused.name; }

class TickerRefuses : public TickerTest, public ::testing::WithParamInterface<RefusedPeriod> {};

TEST_P(TickerRefuses, ThePeriodAtCreation) {
    EXPECT_THAT(Ticker::create(clock, GetParam().period), HasMessage(GetParam().message));
}

TEST_P(TickerRefuses, ThePeriodOfAResetAndKeepsCounting) {
    Ticker ticker = make(10s);
    clock.advance(4s);

    EXPECT_THAT(ticker.reset(GetParam().period), HasMessage(GetParam().message));

    // The refused reset comes 4 s into a period of 10 s and must leave both the period and the 6 s
    // that remain.
    EXPECT_EQ(ticker.period(), 10s);
    EXPECT_EQ(ticker.nextDue(), clock.now() + 6s);
    clock.advance(6s);
    EXPECT_TRUE(ticker.takeTick());
}

// The range is open at zero and closed at the longest period, so one second above that is refused.
// Messages print six significant digits, which is why the extra second does not show in
// 3.1536e+09.
INSTANTIATE_TEST_SUITE_P(
    Periods, TickerRefuses,
    ::testing::Values(
        RefusedPeriod{"Zero", 0s, "ticker period of 0 s is not in (0, 100 years]"},
        RefusedPeriod{"Negative", -5s, "ticker period of -5 s is not in (0, 100 years]"},
        RefusedPeriod{"LongerThanTheLongest", std::chrono::seconds(Ticker::kLongestPeriod) + 1s,
                      "ticker period of 3.1536e+09 s is not in (0, 100 years]"},
        RefusedPeriod{"TooLongForNanoseconds", std::chrono::seconds(std::numeric_limits<long long>::max()),
                      "ticker period of 9.22337e+18 s is not in (0, 100 years]"}),
    [](const ::testing::TestParamInfo<RefusedPeriod>& testInfo) { return std::string(testInfo.param.name); });

}  // namespace
}  // namespace qo
