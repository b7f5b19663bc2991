// The service host over a fake dispatcher: what reaches the manager, how
// control requests reach the run loop, and what outlives Run.
#include "service/service_host.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "support/result_matchers.h"
#include "unit/service/service_host_fixture.h"

namespace qo::service {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using qo::testing::HasMessage;
using qo::testing::IsOk;
using testing::kRunning;
using testing::kServiceName;
using testing::kStartPending;
using testing::kStopped;
using testing::kStopPending;
using testing::ServiceHostTest;
using testing::twoMinutes;

TEST_F(ServiceHostTest, ReportsEachStatusOfOneLifeToTheManagerAndReturnsOnceStopped) {
    OrchestratorService service = idleService();
    start(service);
    ASSERT_TRUE(settled());

    dispatcher.control(services::kControlStop);

    EXPECT_THAT(join(), IsOk());
    EXPECT_EQ(dispatcher.dispatchedName(), kServiceName);
    EXPECT_THAT(dispatcher.reports(), ElementsAre(kStartPending, kRunning, kStopPending, kStopped));
}

// Windows may let the dispatcher return, and Run with it, while the
// service's task is still inside its stopped report; the fake holds that
// report until Run has returned. Under AddressSanitizer anything of Run's
// that the task touches afterwards is a reported fault.
TEST_F(ServiceHostTest, TheServiceTaskFinishesItsStoppedReportAfterRunHasReturned) {
    OrchestratorService service = idleService();
    start(service);
    ASSERT_TRUE(settled());
    dispatcher.control(services::kControlStop);
    EXPECT_THAT(join(), IsOk());

    dispatcher.joinServiceTask();
    EXPECT_EQ(dispatcher.reports().back(), kStopped);
}

TEST_F(ServiceHostTest, RegistersTheControlHandlerUnderTheNameTheManagerStartedTheServiceWith) {
    dispatcher.startArgs = {"started-as", "--flag"};
    OrchestratorService service = idleService();
    start(service);
    ASSERT_TRUE(settled());
    dispatcher.control(services::kControlStop);
    EXPECT_THAT(join(), IsOk());

    EXPECT_EQ(dispatcher.registeredAs(), "started-as");
}

TEST_F(ServiceHostTest, AChangeRequestCarriesTheStatusLastReported) {
    OrchestratorService service = idleService();
    start(service);
    ASSERT_TRUE(settled());

    dispatcher.control(services::kControlInterrogate);
    dispatcher.control(services::kControlStop);
    EXPECT_THAT(join(), IsOk());

    // Interrogate reports the request's CurrentStatus twice.
    EXPECT_THAT(dispatcher.reports(), ElementsAre(kStartPending, kRunning, kRunning, kRunning, kStopPending, kStopped));
}

TEST_F(ServiceHostTest, AConnectionFailureIsReturnedAtOnce) {
    dispatcher.connectFailure = Error("The service process could not connect to the service controller.");
    std::atomic<bool> executed = false;
    OrchestratorService service([&](Ticker&, ErrorQueue&) { executed = true; }, [](ErrorQueue&) {}, [] {},
                                &twoMinutes, clock);

    EXPECT_THAT(qo::service::Run(dispatcher, clock, kServiceName, service),
                HasMessage("The service process could not connect to the service controller."));
    EXPECT_FALSE(executed);
}

// A stop that arrives through the control handler while a cycle runs must
// wait for the cycle; nothing acts on it before.
TEST_F(ServiceHostTest, StopDeliveredDuringACycleIsActedOnOnceTheCycleHasEnded) {
    Channel<int> cycleMayEnd(clock);
    std::atomic<bool> cycleEnded = false;
    std::atomic<bool> shutdownBeforeCycleEnded = false;
    OrchestratorService service(
        [&](Ticker&, ErrorQueue&) {
            cycleMayEnd.receive();
            cycleEnded = true;
        },
        [](ErrorQueue&) {}, [&] { shutdownBeforeCycleEnded = !cycleEnded; }, &twoMinutes, clock);
    start(service);

    std::thread dispatcherTask([&] { dispatcher.control(services::kControlStop); });
    // The cycle and the delivery have both come to rest.
    EXPECT_TRUE(clock.awaitWaiting(2));
    EXPECT_THAT(dispatcher.reports(), ElementsAre(kStartPending, kRunning));

    cycleMayEnd.send(1);
    dispatcherTask.join();
    EXPECT_THAT(join(), IsOk());

    EXPECT_FALSE(shutdownBeforeCycleEnded);
    EXPECT_THAT(dispatcher.reports(), ElementsAre(kStartPending, kRunning, kStopPending, kStopped));
}

TEST_F(ServiceHostTest, ARefusedStatusReportIsAWarningAndTheServiceGoesOn) {
    dispatcher.refusedState = services::kRunning;
    OrchestratorService service = idleService();
    ::testing::internal::CaptureStderr();
    start(service);
    ASSERT_TRUE(settled());
    dispatcher.control(services::kControlStop);
    const Outcome ran = join();
    const std::string log = ::testing::internal::GetCapturedStderr();

    EXPECT_THAT(ran, IsOk());
    EXPECT_THAT(log, HasSubstr("Warning: Could not report service status 4: The parameter is incorrect."));
    EXPECT_THAT(dispatcher.reports(), ElementsAre(kStartPending, kStopPending, kStopped));
}

}  // namespace
}  // namespace qo::service
