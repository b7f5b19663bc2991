/*
 * Drives bringToState with a fake service manager that answers status reads from a scripted list
 * and a fake clock that records the sleeps. The first test compares requests, sleeps and the
 * reached state for a policy that sends once and polls and for one that sends again at each
 * attempt. The second makes one connection or service opening fail and expects the report to name
 * the step. Both also check that no handle stays open.
 */
#include "servicecontrol/service_state.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/fake_clock.h"
#include "support/fake_service_manager.h"

namespace qo::servicecontrol {
namespace {

using namespace std::chrono_literals;
using testing::FakeServiceManager;

const std::string kName = "svc";

constexpr StatePolicy kSendOnceAndPoll{.interval = 300ms, .deadline = 10s};
constexpr StatePolicy kResend{.resend = true, .interval = 2s, .attempts = 5};

// What the report says and what the manager and the clock saw, per policy.
TEST(BringToState, ReportsTheRequestsSentAndWhetherTheStateWasReached) {
    struct Case {
        const char* name;
        StateRequest request;
        StatePolicy policy;
        std::vector<std::uint32_t> states;
        int requestsSent;
        bool ranOut;
        std::vector<Duration> sleeps;
    };
    // In "stop resent until stopped" the first read gives running, so a stop goes out and 2s pass;
    // the second gives stop pending, so another goes out; the third gives stopped. That makes two
    // requests and two sleeps. When the attempts run out, a sleep follows the fifth request too.
    const Case cases[] = {
        {"already there, sent once", kStopRequest, kSendOnceAndPoll, {kStopped}, 0, false, {}},
        {"already there, resent", kStartRequest, kResend, {kRunning}, 0, false, {}},
        // A start brings no state back: the polls find it.
        {"start polled until running", kStartRequest, kSendOnceAndPoll, {kStopped, kStartPending, kRunning}, 1, false,
         {300ms, 300ms}},
        {"start not awaited", kStartRequest, StatePolicy{}, {kStopped}, 1, false, {}},
        {"stop resent until stopped", kStopRequest, kResend, {kRunning, kStopPending, kStopped}, 2, false, {2s, 2s}},
        {"stop resent until the attempts run out", kStopRequest, kResend, {kRunning}, 5, true,
         std::vector<Duration>(5, 2s)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeServiceManager manager;
        manager.queriedStates = c.states;
        qo::testing::FakeClock clock;

        const StateReport report = bringToState(manager, clock, kName, c.request, c.policy);

        EXPECT_FALSE(report.failure.has_value());
        EXPECT_EQ(report.requestsSent, c.requestsSent);
        EXPECT_EQ(report.ranOut, c.ranOut);
        EXPECT_EQ(clock.sleeps(), c.sleeps);
        // Starts are counted and stops are kept as controls, so the sum fits a row of either kind.
        EXPECT_EQ(manager.starts + static_cast<int>(manager.controls.size()), c.requestsSent);
        EXPECT_EQ(manager.openHandles(), 0);
        EXPECT_EQ(manager.closedOutOfOrder, 0);
    }
}

TEST(BringToState, AFailedStepIsNamedWithTheManagersAnswer) {
    struct Case {
        const char* name;
        StatePolicy policy;
        int failingConnect;
        int failingOpen;
        StateStep step;
    };
    // Sent once, the request's handle is opened before the status read;
    // resent, after it.
    const Case cases[] = {
        {"request's connection, sent once", kSendOnceAndPoll, 1, 0, StateStep::Connect},
        {"request's service, sent once", kSendOnceAndPoll, 0, 1, StateStep::Open},
        {"status read, sent once", kSendOnceAndPoll, 0, 2, StateStep::ReadStatus},
        {"status read, resent", kResend, 0, 1, StateStep::ReadStatus},
        {"request's connection, resent", kResend, 2, 0, StateStep::Connect},
        {"request's service, resent", kResend, 0, 2, StateStep::Open},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeServiceManager manager;
        // The service runs while a stop is asked for, so the state is not reached already and a
        // request is due.
        manager.queriedStates = {kRunning};
        // The numbers count calls from 1; zero leaves the fake's own setting alone.
        if (c.failingConnect != 0) manager.failingConnect = c.failingConnect;
        if (c.failingOpen != 0) manager.failingOpen = c.failingOpen;
        qo::testing::FakeClock clock;

        const StateReport report = bringToState(manager, clock, kName, kStopRequest, c.policy);

        ASSERT_TRUE(report.failure.has_value());
        EXPECT_EQ(report.failure->step, c.step);
        EXPECT_TRUE(report.failure->cause.is<SystemError>());
        // Even where the request's handle was opened before the failing status read, nothing has
        // been sent yet.
        EXPECT_EQ(report.requestsSent, 0);
        EXPECT_FALSE(report.ranOut);
        EXPECT_TRUE(manager.controls.empty());
        EXPECT_EQ(manager.openHandles(), 0);
    }
}

}  // namespace
}  // namespace qo::servicecontrol
