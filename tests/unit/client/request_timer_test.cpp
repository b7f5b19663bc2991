#include "client/request_timer.h"

#include <gtest/gtest.h>

#include "client/errors.h"
#include "support/fake_clock.h"
#include "support/result_matchers.h"

namespace qo::client {
namespace {

using namespace std::chrono_literals;
using qo::testing::HasKind;
using qo::testing::HasMessage;

class RequestTimerTest : public ::testing::Test {
protected:
    RequestLimits limits(Duration request = 120s) {
        return RequestLimits{.started = clock.now(), .request = request, .connect = 10s, .tlsHandshake = 10s};
    }

    qo::testing::FakeClock clock;
};

struct StageCase {
    const char* name;
    RequestStage stage;
    Duration lastsUntil;  // after the stage began, within a 120 s request
    std::string message;
};

class RequestTimerStageTest : public RequestTimerTest, public ::testing::WithParamInterface<StageCase> {};

TEST_P(RequestTimerStageTest, EachStageEndsAtItsOwnLimit) {
    const StageCase& c = GetParam();
    RequestTimer timer(clock, limits());
    clock.advance(30s);
    timer.enter(RequestStage::exchanging);
    timer.enter(c.stage);

    clock.advance(c.lastsUntil - 1ms);
    EXPECT_FALSE(timer.passedLimit());
    EXPECT_EQ(timer.wakeAt(), clock.now() + 1ms);
    clock.advance(1ms);

    const auto passed = timer.passedLimit();
    ASSERT_TRUE(passed);
    EXPECT_THAT(*passed, HasMessage(c.message));
    EXPECT_THAT(*passed, HasKind<TimeLimitError>());
}

INSTANTIATE_TEST_SUITE_P(
    Stages, RequestTimerStageTest,
    ::testing::Values(StageCase{"Connecting", RequestStage::connecting, 10s, "connecting took longer than 10 s"},
                      StageCase{"TlsHandshake", RequestStage::handshaking, 10s, "the TLS handshake took longer than 10 s"},
                      StageCase{"Exchanging", RequestStage::exchanging, 90s, "the request took longer than 120 s"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(RequestTimerTest, TheFirstConnectionIsTimedFromTheStart) {
    const RequestTimer timer(clock, limits());

    clock.advance(10s);

    EXPECT_THAT(*timer.passedLimit(), HasMessage("connecting took longer than 10 s"));
}

TEST_F(RequestTimerTest, EveryNewConnectionHasItsOwnConnectLimitButNotMore) {
    RequestTimer timer(clock, limits());
    for (int hop = 0; hop < 3; ++hop) {
        clock.advance(9s);
        timer.enter(RequestStage::handshaking);
        clock.advance(9s);
        timer.enter(RequestStage::exchanging);
        clock.advance(1s);
        timer.enter(RequestStage::connecting);
        timer.enter(RequestStage::connecting);  // resolving, then connecting: one stage
    }
    EXPECT_FALSE(timer.passedLimit());

    clock.advance(9999ms);
    EXPECT_FALSE(timer.passedLimit());
    clock.advance(1ms);
    EXPECT_THAT(*timer.passedLimit(), HasMessage("connecting took longer than 10 s"));
}

TEST_F(RequestTimerTest, TheWholeRequestLimitHoldsAcrossStagesThatEachKeepTheirs) {
    RequestTimer timer(clock, limits(20s));
    for (int hop = 0; hop < 2; ++hop) {
        clock.advance(5s);
        timer.enter(RequestStage::exchanging);
        clock.advance(4s);
        timer.enter(RequestStage::connecting);
    }
    clock.advance(1s);
    EXPECT_FALSE(timer.passedLimit());
    EXPECT_EQ(timer.wakeAt(), clock.now() + 1s) << "the request's end comes before the connection's";

    clock.advance(1s);

    EXPECT_THAT(*timer.passedLimit(), HasMessage("the request took longer than 20 s"));
}

TEST_F(RequestTimerTest, InjectedLimitOfNoWholeSecondIsWrittenInMilliseconds) {
    RequestTimer timer(clock, limits(1500ms));
    timer.enter(RequestStage::exchanging);

    clock.advance(1500ms);

    EXPECT_THAT(*timer.passedLimit(), HasMessage("the request took longer than 1500 ms"));
}

TEST_F(RequestTimerTest, WinHttpBackstopsNeverEndAnOperationFirstNorWaitForever) {
    RequestTimer timer(clock, limits());
    clock.advance(20s);

    const OperationTimeouts early = timer.backstops();
    EXPECT_EQ(early.resolveMs, 11000);
    EXPECT_EQ(early.connectMs, 11000);
    EXPECT_EQ(early.sendMs, 101000);
    EXPECT_EQ(early.receiveMs, 101000);

    clock.advance(97s + 500ms);
    const OperationTimeouts late = timer.backstops();
    EXPECT_EQ(late.connectMs, 3500);
    EXPECT_EQ(late.receiveMs, 3500);

    clock.advance(10s);
    const OperationTimeouts expired = timer.backstops();
    for (const int ms : {expired.resolveMs, expired.connectMs, expired.sendMs, expired.receiveMs}) EXPECT_GE(ms, 1);
}

}  // namespace
}  // namespace qo::client
