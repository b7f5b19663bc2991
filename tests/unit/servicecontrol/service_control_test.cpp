/*
 * Tests starting, controlling and querying a service against a fake service manager and a fake
 * clock. Each test scripts the states that successive queries answer, or the call that is to fail,
 * then runs one operation and checks its outcome along with the fake's counters, journal and
 * recorded sleeps. Start and control open the service, read its status over a second connection,
 * and send a request only if the service is not yet in the wanted state; control then polls until
 * it is. A table of failure rows at the end covers the error of each step.
 */
#include "servicecontrol/service_control.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "servicecontrol/errors.h"
#include "servicecontrol/service_state.h"
#include "support/fake_clock.h"
#include "support/fake_event_log.h"
#include "support/fake_service_manager.h"
#include "support/result_matchers.h"

namespace qo::servicecontrol {
namespace {

using namespace std::chrono_literals;
using qo::testing::HasMessage;
using qo::testing::IsOk;
using testing::FakeServiceManager;
using testing::fakeSystemError;

const std::string kName = "svc";

class ServiceControlTest : public ::testing::Test {
protected:
    // Runs after every test of the fixture, the failure rows included, so an early error return
    // that leaks a handle is caught too. It sees only the fixture's own manager: a test that
    // builds its own world has to check that world's handles itself.
    void TearDown() override {
        EXPECT_EQ(manager.openHandles(), 0) << "a handle stayed open";
        EXPECT_EQ(manager.closedOutOfOrder, 0) << "a manager was closed before its service";
    }

    Outcome control(std::uint32_t cmd) { return ServiceControl(manager, clock).controlService(kName, cmd); }

    FakeServiceManager manager;
    qo::testing::FakeClock clock;
};

// Keeps the event log's report records in the order they were written and drops the journal's
// other records, so that tests can compare the messages alone.
std::vector<std::string> reports(const qo::testing::CapturedLog& log) {
    std::vector<std::string> out;
    for (const std::string& record : log.journal.records()) {
        if (record.starts_with("report ")) out.push_back(record);
    }
    return out;
}

TEST_F(ServiceControlTest, ControlOfServiceAlreadyInTargetStateSendsNothing) {
    struct Case {
        std::uint32_t cmd;
        std::uint32_t state;
    };
    for (const Case& c : {Case{kControlStop, kStopped}, Case{kControlPause, kPaused},
                          Case{kControlContinue, kRunning}}) {
        SCOPED_TRACE(c.cmd);
        // A fresh manager for each row keeps one row's controls and handles out of the next. The
        // clock is shared, so the check after the loop covers the sleeps of all rows.
        FakeServiceManager world;
        world.queriedStates = {c.state};
        EXPECT_THAT(ServiceControl(world, clock).controlService(kName, c.cmd), IsOk());
        EXPECT_TRUE(world.controls.empty());
        EXPECT_EQ(world.openHandles(), 0);
    }
    EXPECT_TRUE(clock.sleeps().empty());
}

TEST_F(ServiceControlTest, StopCompletedWithinTheControlCallNeedsNoSleep) {
    manager.queriedStates = {kRunning};
    // The control call itself hands back a status with this state. As it is already the target,
    // the single query counted below is the one made before the control was sent.
    manager.stateAfterControl = kStopped;

    EXPECT_THAT(control(kControlStop), IsOk());
    EXPECT_EQ(manager.controls, std::vector<std::uint32_t>{kControlStop});
    EXPECT_EQ(manager.queries, 1);
    EXPECT_TRUE(clock.sleeps().empty());
}

TEST_F(ServiceControlTest, ControlPollsEvery300msUntilTheTargetState) {
    struct Case {
        std::uint32_t cmd;
        std::uint32_t before;
        std::uint32_t pending;
        std::uint32_t target;
    };
    for (const Case& c : {Case{kControlStop, kRunning, kStopPending, kStopped},
                          Case{kControlPause, kRunning, kPausePending, kPaused},
                          Case{kControlContinue, kPaused, kContinuePending, kRunning}}) {
        SCOPED_TRACE(c.cmd);
        FakeServiceManager world;
        qo::testing::FakeClock worldClock;
        // The first state answers the query before the control, the other three answer one poll
        // each. Every poll follows a sleep, which gives four queries and three sleeps, 900 ms in
        // all.
        world.queriedStates = {c.before, c.pending, c.pending, c.target};
        world.stateAfterControl = c.pending;

        EXPECT_THAT(ServiceControl(world, worldClock).controlService(kName, c.cmd), IsOk());
        EXPECT_EQ(world.controls, std::vector<std::uint32_t>{c.cmd});
        EXPECT_EQ(world.queries, 4);
        EXPECT_EQ(worldClock.sleeps(), std::vector<Duration>(3, 300ms));
        EXPECT_EQ(world.openHandles(), 0);
    }
}

TEST_F(ServiceControlTest, ControlTimesOutAfterTenSecondsWithTheTargetState) {
    struct Case {
        std::uint32_t cmd;
        // A settled state other than the target keeps the wait going too.
        std::uint32_t stuckIn;
        std::string message;
    };
    for (const Case& c : {Case{kControlStop, kStopPending, "Timeout waiting for service to go to state=1"},
                          Case{kControlPause, kStopped, "Timeout waiting for service to go to state=7"},
                          Case{kControlContinue, kContinuePending,
                               "Timeout waiting for service to go to state=4"}}) {
        SCOPED_TRACE(c.cmd);
        FakeServiceManager world;
        qo::testing::FakeClock worldClock;
        // Continue starts from paused, since a running service would already be in its target
        // state and nothing would be sent. The second state has to answer every later poll, so the
        // target is never seen.
        world.queriedStates = {kControlContinue == c.cmd ? kPaused : kRunning, c.stuckIn};
        world.stateAfterControl = c.stuckIn;
        const Instant start = worldClock.now();

        EXPECT_THAT(ServiceControl(world, worldClock).controlService(kName, c.cmd), HasMessage(c.message));
        // One status read before the control, then a poll after each of the
        // 34 sleeps it takes for the clock to pass the deadline.
        EXPECT_EQ(world.queries, 1 + 34);
        // After 33 sleeps 9.9 s have passed, which is still within the ten seconds; the 34th
        // brings the clock to 10.2 s and ends the wait.
        EXPECT_EQ(worldClock.now() - start, 34 * 300ms);
        EXPECT_EQ(world.openHandles(), 0);
    }
}

TEST_F(ServiceControlTest, TargetStateSeenOnTheQueryAfterTheDeadlineStillCounts) {
    manager.queriedStates = {kRunning};
    // These 33 answers use up the polls up to 9.9 s, so the stopped state is first seen by the
    // 34th poll, at 10.2 s. The polled state must therefore be compared with the target before the
    // deadline is, or this stop would be reported as a timeout.
    manager.queriedStates.insert(manager.queriedStates.end(), 33, kStopPending);
    manager.queriedStates.push_back(kStopped);

    EXPECT_THAT(control(kControlStop), IsOk());
    EXPECT_EQ(clock.sleeps().size(), 34u);
}

TEST_F(ServiceControlTest, UnknownCommandFailsWithoutTouchingTheManager) {
    for (std::uint32_t cmd : {0u, 4u, 5u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(cmd);
        EXPECT_THAT(control(cmd), HasMessage("Could not determine target state"));
    }
    // The target state is worked out from the command before any connection is made, so a command
    // without one costs no call to the manager.
    EXPECT_EQ(manager.connects, 0);
}

TEST_F(ServiceControlTest, StartOfRunningServiceSendsNothingAndLogsNoStart) {
    const qo::testing::CapturedLog log("debug");
    manager.queriedStates = {kRunning};
    EXPECT_THAT(ServiceControl(manager, clock).startService(kName), IsOk());
    EXPECT_EQ(manager.starts, 0);
    // The "Starting" line is written before the status is known, so it appears even when nothing
    // is started; the "started" line follows only a request that was sent.
    EXPECT_EQ(reports(log), std::vector<std::string>{"report information Starting svc service"});
}

TEST_F(ServiceControlTest, StartOfStoppedServiceSendsOneRequestAndDoesNotWait) {
    const qo::testing::CapturedLog log("debug");
    manager.queriedStates = {kStopped};
    EXPECT_THAT(ServiceControl(manager, clock).startService(kName), IsOk());
    EXPECT_EQ(manager.starts, 1);
    // The one query is the check before the request. Nothing is polled afterwards, so success
    // means that the request was accepted, not that the service is running.
    EXPECT_EQ(manager.queries, 1);
    EXPECT_TRUE(clock.sleeps().empty());
    EXPECT_EQ(reports(log), (std::vector<std::string>{"report information Starting svc service",
                                                      "report information Service svc started"}));
}

TEST_F(ServiceControlTest, StartMessagesAreDebugOnly) {
    const qo::testing::CapturedLog log("info");
    EXPECT_THAT(ServiceControl(manager, clock).startService(kName), IsOk());
    EXPECT_TRUE(reports(log).empty());
}

TEST_F(ServiceControlTest, StatusIsReadOverASecondConnectionClosedBeforeTheFirst) {
    manager.queriedStates = {kStopped};
    ASSERT_THAT(ServiceControl(manager, clock).startService(kName), IsOk());
    // The status read opens and closes its own pair of handles while the outer pair stays open.
    // This order is why the failure rows below use a failing connect or open of 2 to hit the
    // status read and 1 to hit the operation itself.
    EXPECT_EQ(manager.journal, (std::vector<std::string>{
                                   "open manager 1", "open service 1", "open manager 2", "open service 2",
                                   "close service 2", "close manager 2", "close service 1", "close manager 1"}));
}

TEST_F(ServiceControlTest, GetSvcStatusReturnsTheQueriedRecord) {
    manager.queriedStates = {kPausePending};
    const auto status = getSvcStatus(manager, kName);
    ASSERT_THAT(status, IsOk());
    EXPECT_EQ(status->currentState, kPausePending);
}

struct FailureCase {
    std::string name;
    // Sets the fault before the run. The failing fields count calls from 1, so a value of 2 lets
    // the first such call succeed and fails the second.
    std::function<void(FakeServiceManager&)> arrange;
    std::function<Outcome(FakeServiceManager&, Clock&)> run;
    std::string message;
    // The system error code kept through the wrapping, if any.
    std::optional<unsigned long> systemCode;
    // Not implied by code 1060: opening the service for a start or control fails with that code as
    // a plain access error, and only the status read turns it into this kind.
    bool serviceDoesNotExist = false;

    // Keeps gtest from listing the row as a dump of its bytes.
    friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
};

// Drops the status record and passes on only the error, so that the query fits the same signature
// as start and stop. The clock is unused because a query never waits.
Outcome getStatus(FakeServiceManager& manager, Clock&) {
    auto status = getSvcStatus(manager, kName);
    if (!status) return std::move(status).error();
    return {};
}
Outcome start(FakeServiceManager& manager, Clock& clock) { return ServiceControl(manager, clock).startService(kName); }
Outcome stop(FakeServiceManager& manager, Clock& clock) {
    return ServiceControl(manager, clock).controlService(kName, kControlStop);
}

// The table is built on the first call and then kept, so the returned reference stays valid.
const std::vector<FailureCase>& failureCases() {
    static const std::vector<FailureCase> cases = {
        {"GetStatusNoManager", [](auto& m) { m.failingConnect = 1; }, getStatus, "system error 5", 5},
        {"GetStatusNoService", [](auto& m) { m.failingOpen = 1; }, getStatus, "Service [svc] does not exist", 1060,
         true},
        {"GetStatusQueryFails", [](auto& m) { m.failingQuery = 1; }, getStatus, "system error 6", 6},
        // Only the manager's "does not exist" means that the service does not.
        {"GetStatusAccessDenied",
         [](auto& m) {
             m.failingOpen = 1;
             // Replaces the code 1060 that a failing open gives in the rows that leave this field
             // alone.
             m.openFailureCode = 5;
         },
         getStatus, "Could not access service: system error 5", 5},

        {"StartNoManager", [](auto& m) { m.failingConnect = 1; }, start,
         "Could not start service [svc]: system error 5", 5},
        {"StartNoService", [](auto& m) { m.failingOpen = 1; }, start,
         "Could not access service: system error 1060", 1060},
        {"StartStatusNoManager", [](auto& m) { m.failingConnect = 2; }, start,
         "Could not determine service status: system error 5", 5},
        {"StartStatusNoService", [](auto& m) { m.failingOpen = 2; }, start,
         "Could not determine service status: Service [svc] does not exist", 1060, true},
        {"StartStatusQueryFails", [](auto& m) { m.failingQuery = 1; }, start,
         "Could not determine service status: system error 6", 6},
        // A pending service is not special-cased: the system's refusal comes back.
        {"StartRefused",
         [](auto& m) {
             // Start pending is not running, so the request is still sent and the refusal set
             // below is reached.
             m.queriedStates = {kStartPending};
             m.startFailure = fakeSystemError(1056);
         },
         start, "Could not start service: system error 1056", 1056},

        {"ControlNoManager", [](auto& m) { m.failingConnect = 1; }, stop, "system error 5", 5},
        {"ControlNoService", [](auto& m) { m.failingOpen = 1; }, stop,
         "Could not access service: system error 1060", 1060},
        {"ControlStatusNoManager", [](auto& m) { m.failingConnect = 2; }, stop,
         "Could not get service status: system error 5", 5},
        {"ControlStatusNoService", [](auto& m) { m.failingOpen = 2; }, stop,
         "Could not get service status: Service [svc] does not exist", 1060, true},
        {"ControlStatusQueryFails", [](auto& m) { m.failingQuery = 1; }, stop,
         "Could not get service status: system error 6", 6},
        {"ControlStatusAccessDenied",
         [](auto& m) {
             // The first open is the control's own and succeeds; the second belongs to the status
             // read. Its message already carries a prefix, and the caller adds another in front,
             // hence the two in the expected text.
             m.failingOpen = 2;
             m.openFailureCode = 5;
         },
         stop, "Could not get service status: Could not access service: system error 5", 5},
        {"ControlRefused",
         [](auto& m) {
             m.queriedStates = {kStartPending};
             m.controlFailure = fakeSystemError(1061);
         },
         stop, "Could not send control=1: system error 1061", 1061},
        {"ControlPollFails",
         [](auto& m) {
             m.queriedStates = {kRunning};
             // Query 1 is the check before the control and query 2 the first poll, which still
             // finds the service running. The failure thus strikes the second poll, in the middle
             // of the wait.
             m.failingQuery = 3;
         },
         stop, "Could not retrieve service status: system error 6", 6},
    };
    return cases;
}

class ServiceControlFailureTest : public ServiceControlTest, public ::testing::WithParamInterface<FailureCase> {};

// Each row checks the wrapped message and, separately, the typed cause beneath it, so adding a
// prefix to an error must not lose its kind. One error can answer to both kinds: a missing service
// in a status read yields code 1060 as well as the service's name.
TEST_P(ServiceControlFailureTest, FailsWithItsMessageAndKeepsTheCauseKind) {
    const FailureCase& c = GetParam();
    c.arrange(manager);

    const Outcome status = c.run(manager, clock);

    EXPECT_THAT(status, HasMessage(c.message));
    const auto* system = status.error().as<SystemError>();
    // Comparing optionals also covers the absence of a cause: a row without a code would require
    // that no system error is found.
    EXPECT_EQ(system ? std::optional(system->code) : std::nullopt, c.systemCode);
    const auto* missing = status.error().as<ServiceDoesNotExistError>();
    EXPECT_EQ(missing != nullptr, c.serviceDoesNotExist);
    if (missing) {
        EXPECT_EQ(missing->svcName, kName);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, ServiceControlFailureTest, ::testing::ValuesIn(failureCases()),
                         [](const auto& row) { return row.param.name; });

// A status answer names beats agents of its own choosing: the message shows
// the name escaped, the kind keeps it as it came.
TEST(ServiceDoesNotExist, ANameFromTheServerIsShownEscapedAndKeptWholeInTheKind) {
    // Printed raw, the line break would make the rest of the name look like a log entry of its
    // own, starting with "Warning:". The message must show it as the visible characters \r\n, on
    // one line.
    const std::string named = "packetbeat]\r\nWarning: [filebeat";
    const Error missing = serviceDoesNotExist(named);
    EXPECT_EQ(missing.message(), "Service [packetbeat]\\r\\nWarning: [filebeat] does not exist");
    ASSERT_NE(missing.as<ServiceDoesNotExistError>(), nullptr);
    EXPECT_EQ(missing.as<ServiceDoesNotExistError>()->svcName, named);
}

}  // namespace
}  // namespace qo::servicecontrol
