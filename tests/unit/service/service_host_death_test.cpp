// The ways the service host ends the whole process: when the manager could
// never be told that the service stopped.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "logger/logger.h"
#include "unit/service/service_host_fixture.h"

namespace qo::service {
namespace {

using ::testing::AllOf;
using ::testing::ExitedWithCode;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::ServiceHostTest;

class ServiceHostDeathTest : public ServiceHostTest {
protected:
    // The threadsafe style runs the test binary afresh for the dying process instead of continuing
    // from a fork, which matters because the statement under test starts threads.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

    // In the dying process: the host's life until the process ends.
    void runToTheEnd(bool deliverStop) {
        (void)logger::InitEventLog("Quorvane Orchestrator tests", "info");
        OrchestratorService service = idleService();
        start(service);
        if (deliverStop) {
            // Exit code 90 differs from the expected 1, so a run loop that never comes to rest
            // fails the test instead of passing for the exit under test.
            if (!settled()) std::_Exit(90);
            dispatcher.control(servicecontrol::kControlStop);
        }
        (void)join();
        // Reached only if the host returned normally; both tests require this text to be absent
        // and the exit code to be 1, not 0.
        std::fprintf(stderr, "Run returned\n");
        std::_Exit(0);
    }
};

TEST_F(ServiceHostDeathTest, AControlHandlerThatCannotBeRegisteredEndsTheProcessWithAnErrorEntry) {
    dispatcher.registrationFailure = Error("The specified service does not exist as an installed service.");
    EXPECT_EXIT(runToTheEnd(false), ExitedWithCode(1),
                AllOf(HasSubstr("Error: quorvane-orchestrator-service service failed to run: Could not register the "
                                "control handler: The specified service does not exist as an installed service."),
                      Not(HasSubstr("Run returned"))));
}

TEST_F(ServiceHostDeathTest, ARefusedStoppedReportEndsTheProcessWithAnErrorEntry) {
    // Only the last report is refused, so the service starts and runs first; the 1 in the expected
    // message is the stopped state.
    dispatcher.refusedState = servicecontrol::kStopped;
    EXPECT_EXIT(runToTheEnd(true), ExitedWithCode(1),
                AllOf(HasSubstr("Error: Could not report service status 1: The parameter is incorrect."),
                      Not(HasSubstr("Run returned"))));
}

}  // namespace
}  // namespace qo::service
