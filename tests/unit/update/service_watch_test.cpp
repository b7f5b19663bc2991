/*
 * Checks watchStartedService, which polls a service until it runs and then goes on looking for a
 * settle period to see that it keeps running as the same process. Scripted statuses and a fake
 * clock make the polls countable, so the tests can compare the outcome and the exact time watched.
 * A service that starts late, stops, changes its process or cannot be queried ends the watch with
 * a message of its own.
 */
#include "update/service_watch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "servicecontrol/service_codes.h"
#include "support/fake_clock.h"
#include "support/fake_service_commands.h"
#include "support/fake_service_manager.h"
#include "support/result_matchers.h"

namespace qo::update {
namespace {

using namespace std::chrono_literals;
using qo::testing::FakeClock;
using qo::testing::HasMessage;
using qo::testing::IsOk;
using servicecontrol::ServiceStatus;

ServiceStatus inState(std::uint32_t state, std::uint32_t processId = 0) {
    return ServiceStatus{.currentState = state, .processId = processId};
}

ServiceStatus running(std::uint32_t processId) { return inState(servicecontrol::kRunning, processId); }

// The service's successive statuses, the last one repeating.
void script(qo::testing::FakeServiceCommands& service, const std::vector<Result<ServiceStatus>>& statuses) {
    // All statuses but the last are queued for one look each. The list must not be empty, since
    // the last one is taken with back().
    for (std::size_t i = 0; i + 1 < statuses.size(); ++i) service.queries.queue({statuses[i]});
    service.queries = statuses.back();
}

// Gives the pending state for that many looks, the first of them at time zero, and then the given
// statuses.
std::vector<Result<ServiceStatus>> pendingFor(int polls, std::vector<Result<ServiceStatus>> then) {
    std::vector<Result<ServiceStatus>> statuses(static_cast<std::size_t>(polls),
                                                inState(servicecontrol::kStartPending));
    statuses.insert(statuses.end(), then.begin(), then.end());
    return statuses;
}

// The looks share process 100, so the last status is the first change the watch can notice.
std::vector<Result<ServiceStatus>> settleThen(int runningLooks, ServiceStatus last) {
    std::vector<Result<ServiceStatus>> statuses(static_cast<std::size_t>(runningLooks), running(100));
    statuses.push_back(last);
    return statuses;
}

TEST(ServiceWatch, AServiceIsWatchedUntilItHasRunAsOneProcessForTheSettlePeriod) {
    struct Case {
        const char* name;
        std::vector<Result<ServiceStatus>> statuses;
        // Empty when the service passes.
        std::string failure;
        // How long the watch went on.
        Duration watched;
    };
    // Looks come at 0, 300ms, 600ms and so on. With two pending looks the service is seen running
    // at 600ms and the 120s settle period starts there; with three, the stop is seen at 900ms. A
    // state other than running or another process id ends the settle period at that look.
    const Case cases[] = {
        {"stays running", pendingFor(2, {running(100)}), "", 600ms + 120s},
        // 200 polls of 300 ms: running at the last look within the bound.
        {"runs at the bound", pendingFor(200, {running(100)}), "", 60s + 120s},
        {"never runs within a minute", pendingFor(201, {running(100)}),
         "Service did not reach the running state within 60 seconds", 60s},
        {"ends before it runs", pendingFor(3, {inState(servicecontrol::kStopped)}),
         "Service stopped before it was running", 900ms},
        {"stops during the settle period", {running(100), running(100), inState(servicecontrol::kStopPending, 100)},
         "Service left the running state (state=3)", 600ms},
        // The first look and 399 more see it running; the 400th poll does not.
        {"stops at the settle period's last look", settleThen(400, inState(servicecontrol::kStopped)),
         "Service left the running state (state=1)", 120s},
        {"restarted by the recovery actions", {running(100), running(100), running(200)},
         "Service was started again as another process (process 100, then 200)", 600ms},
    };
    for (const Case& c : cases) {
        FakeClock clock;
        qo::testing::FakeServiceCommands service;
        script(service, c.statuses);
        const Instant began = clock.now();

        const Outcome watched = watchStartedService(service, "agent", clock, ServiceWatchWaits{});

        if (c.failure.empty()) {
            EXPECT_THAT(watched, IsOk()) << c.name;
        } else {
            EXPECT_THAT(watched, HasMessage(c.failure)) << c.name;
        }
        EXPECT_EQ(clock.now() - began, c.watched) << c.name;
        // A longer sleep could step over a short stop of the service.
        for (const Duration slept : clock.sleeps()) EXPECT_LE(slept, Duration(300ms)) << c.name;
        // The watch may only query; a start or stop sent from here would disturb what it is
        // watching.
        for (const std::string& call : service.calls) EXPECT_EQ(call, "query agent") << c.name;
    }
}

// A settle period that is no whole number of polls ends on time.
TEST(ServiceWatch, TheLastPollOfTheSettlePeriodIsCutToItsEnd) {
    FakeClock clock;
    qo::testing::FakeServiceCommands service;
    service.queries = running(5);
    ASSERT_THAT(watchStartedService(service, "agent", clock, ServiceWatchWaits{.running = 1s, .settle = 1s}), IsOk());
    // Running is seen at once, so the settle period starts at zero. Three polls reach 900ms and
    // the fourth is cut to the 100ms left. The look before the first sleep makes five queries.
    EXPECT_EQ(clock.sleeps(), (std::vector<Duration>{300ms, 300ms, 300ms, 100ms}));
    EXPECT_EQ(service.calls.size(), 5U);
}

TEST(ServiceWatch, AStatusThatCannotBeReadEndsTheWatchWithItsCause) {
    // Look 1 fails while the watch still waits for the running state, look 3 after two running
    // looks in the settle period; both must give the same error.
    for (const int failingLook : {1, 3}) {
        FakeClock clock;
        qo::testing::FakeServiceCommands service;
        std::vector<Result<ServiceStatus>> statuses(static_cast<std::size_t>(failingLook - 1), running(9));
        statuses.push_back(servicecontrol::testing::fakeSystemError(6));
        script(service, statuses);

        const Outcome watched = watchStartedService(service, "agent", clock, ServiceWatchWaits{});

        EXPECT_THAT(watched, HasMessage("Could not query windows service status: system error 6")) << failingLook;
        ASSERT_FALSE(watched);
        // The system error has to stay reachable beneath the added message, so that callers can
        // tell the cause by its code.
        EXPECT_TRUE(holdsSystemError(watched.error(), 6)) << failingLook;
        EXPECT_EQ(service.calls.size(), static_cast<std::size_t>(failingLook));
    }
}

}  // namespace
}  // namespace qo::update
