#include "servicecontrol/service_control.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "common/windows_error.h"
#include "servicecontrol/errors.h"
#include "servicecontrol/service_state.h"
#include "support/bin_dir.h"
#include "support/captured_run.h"
#include "support/result_matchers.h"
#include "support/test_service.h"

namespace qo::servicecontrol {
namespace {

using namespace std::chrono_literals;
using ::testing::StartsWith;
using qo::testing::HasKind;
using qo::testing::HasMessage;
using qo::testing::HoldsSystemError;
using qo::testing::IsOk;
namespace fs = std::filesystem;

const std::string kServiceName = "qo-test-fakebeat";

// The commands and the status query as the programs run them.
ServiceControl systemControl() { return ServiceControl(systemServiceControlManager(), systemClock()); }
Result<ServiceStatus> statusOf(const std::string& name) { return getSvcStatus(systemServiceControlManager(), name); }
constexpr unsigned long kErrorServiceDoesNotExist = 1060;

// fakebeat copied into a directory of its own, so that its behaviour file
// belongs to this test alone, and installed as a service.
class ServicesWinTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto bin = qo::testing::binDir();
        ASSERT_THAT(bin, IsOk());
        dir_ = fs::temp_directory_path() / "qo-services-test";
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        exe_ = dir_ / "fakebeat.exe";
        fs::copy_file(*bin / "fakebeat.exe", exe_);
    }

    void TearDown() override {
        if (service_) {
            const Outcome removed = service_->remove();
            EXPECT_THAT(removed, IsOk());
        }
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    void setBehaviour(const std::string& lines) {
        std::ofstream(dir_ / "fakebeat.behaviour", std::ios::binary) << lines;
    }

    void install() {
        auto installed = qo::testing::TestService::install(kServiceName, exe_);
        ASSERT_THAT(installed, IsOk());
        service_.emplace(std::move(installed).value());
    }

    void startAndAwaitRunning() {
        ASSERT_THAT(systemControl().startService(kServiceName), IsOk());
        const Outcome running = qo::testing::waitForServiceState(kServiceName, kRunning, 10s);
        ASSERT_THAT(running, IsOk());
    }

    std::uint32_t state() {
        auto status = statusOf(kServiceName);
        EXPECT_THAT(status, IsOk());
        return status ? status->currentState : 0;
    }

    fs::path dir_;
    fs::path exe_;
    std::optional<qo::testing::TestService> service_;
};

TEST_F(ServicesWinTest, StartServiceStartsAStoppedServiceWithoutWaitingForIt) {
    setBehaviour("start_delay_ms=1500\n");
    install();
    EXPECT_EQ(state(), kStopped);

    const Outcome started = systemControl().startService(kServiceName);

    ASSERT_THAT(started, IsOk());
    EXPECT_EQ(state(), kStartPending);
    EXPECT_THAT(qo::testing::waitForServiceState(kServiceName, kRunning, 10s), IsOk());
}

// The system refuses a second start of a running service, so success shows
// that nothing was sent.
TEST_F(ServicesWinTest, StartServiceOnARunningServiceSendsNothing) {
    install();
    startAndAwaitRunning();
    const auto before = statusOf(kServiceName);
    ASSERT_THAT(before, IsOk());

    const Outcome started = systemControl().startService(kServiceName);

    EXPECT_THAT(started, IsOk());
    const auto after = statusOf(kServiceName);
    ASSERT_THAT(after, IsOk());
    EXPECT_EQ(after->currentState, kRunning);
    EXPECT_EQ(after->processId, before->processId);
}

TEST_F(ServicesWinTest, StopWaitsUntilTheServiceHasStopped) {
    setBehaviour("stop_delay_ms=700\n");
    install();
    startAndAwaitRunning();

    const Outcome stopped = systemControl().controlService(kServiceName, kControlStop);

    ASSERT_THAT(stopped, IsOk());
    EXPECT_EQ(state(), kStopped);
}

TEST_F(ServicesWinTest, PauseAndContinueReachTheirStates) {
    setBehaviour("accept_pause=1\n");
    install();
    startAndAwaitRunning();

    const Outcome paused = systemControl().controlService(kServiceName, kControlPause);
    ASSERT_THAT(paused, IsOk());
    EXPECT_EQ(state(), kPaused);
    const Outcome continued = systemControl().controlService(kServiceName, kControlContinue);
    ASSERT_THAT(continued, IsOk());
    EXPECT_EQ(state(), kRunning);
}

TEST_F(ServicesWinTest, PauseOfAServiceThatDoesNotAcceptItIsRefused) {
    install();
    startAndAwaitRunning();

    const Outcome paused = systemControl().controlService(kServiceName, kControlPause);

    EXPECT_THAT(paused, HasMessage(StartsWith("Could not send control=2: ")));
    EXPECT_TRUE(paused.error().is<SystemError>());
}

// The system refuses a stop to a stopped service, so success shows that
// nothing was sent.
TEST_F(ServicesWinTest, StopOfAStoppedServiceSendsNothing) {
    install();

    const Outcome stopped = systemControl().controlService(kServiceName, kControlStop);

    EXPECT_THAT(stopped, IsOk());
    EXPECT_EQ(state(), kStopped);
}

TEST(ServicesWinMissingTest, OperationsOnAServiceThatIsNotInstalled) {
    const std::string name = "qo-test-not-installed";
    const std::string accessFailure =
        "Could not access service: " + systemError(kErrorServiceDoesNotExist).message();

    const Outcome started = systemControl().startService(name);
    EXPECT_THAT(started, HasMessage(accessFailure));
    ASSERT_TRUE(started.error().is<SystemError>());
    EXPECT_EQ(started.error().as<SystemError>()->code, kErrorServiceDoesNotExist);

    const Outcome stopped = systemControl().controlService(name, kControlStop);
    EXPECT_THAT(stopped, HasMessage(accessFailure));

    const auto status = statusOf(name);
    EXPECT_THAT(status, HasMessage("Service [qo-test-not-installed] does not exist"));
    ASSERT_THAT(status, HasKind<ServiceDoesNotExistError>());
    EXPECT_EQ(status.error().as<ServiceDoesNotExistError>()->svcName, name);
    EXPECT_THAT(status, HoldsSystemError(kErrorServiceDoesNotExist));
}

TEST_F(ServicesWinTest, FakebeatPrintsItsConfiguredVersionByteForByte) {
    struct Case {
        std::string behaviour;
        std::string output;
        unsigned long exitCode;
    };
    const Case cases[] = {
        {"version=filebeat version 8.5.1 (amd64), libbeat 8.5.1\\n\n",
         "filebeat version 8.5.1 (amd64), libbeat 8.5.1\n", 0},
        {"version=a\\r\\nb\\\\\nversion_exit_code=3\n", "a\r\nb\\", 3},
        {"", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        setBehaviour(c.behaviour);
        auto run = qo::testing::runCaptured(exe_, {"version"});
        ASSERT_THAT(run, IsOk());
        EXPECT_EQ(run->standardOutput, c.output);
        EXPECT_EQ(run->exitCode, c.exitCode);
    }
}

}  // namespace
}  // namespace qo::servicecontrol
