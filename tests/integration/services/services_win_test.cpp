/*
 * Exercises starting, stopping, pausing and querying a Windows service against the real service
 * control manager, with fakebeat as the service. A fixture test writes the behaviour file where it
 * needs one, installs the service, then starts it or sends it a control and reads the state back.
 * The service name and the directory are the same for each fixture test, so TearDown has to clear
 * both before the next one. The last test runs fakebeat directly as a program and installs
 * nothing.
 */
#include "services/services.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "common/windows_error.h"
#include "support/bin_dir.h"
#include "support/captured_run.h"
#include "support/test_service.h"

namespace qo::services {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string kServiceName = "qo-test-fakebeat";
constexpr unsigned long kErrorServiceDoesNotExist = 1060;

// fakebeat copied into a directory of its own, so that its behaviour file
// belongs to this test alone, and installed as a service.
class ServicesWinTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto bin = qo::testing::binDir();
        ASSERT_TRUE(bin.ok()) << bin.error().message();
        dir_ = fs::temp_directory_path() / "qo-services-test";
        // A directory left by a run that was cut short goes first, because copy_file throws when
        // its target already exists.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        exe_ = dir_ / "fakebeat.exe";
        fs::copy_file(*bin / "fakebeat.exe", exe_);
    }

    void TearDown() override {
        // Empty when the test installed nothing or the installation failed. The service goes
        // before the directory, since Windows does not delete the executable of a running process.
        if (service_) {
            const Outcome removed = service_->remove();
            EXPECT_TRUE(removed.ok()) << removed.error().message();
        }
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    // Replaces the whole file. The temporary stream is closed at the end of the statement, so the
    // lines are on disk before fakebeat is started, and binary mode keeps "\n" from becoming
    // "\r\n".
    void setBehaviour(const std::string& lines) {
        std::ofstream(dir_ / "fakebeat.behaviour", std::ios::binary) << lines;
    }

    void install() {
        auto installed = qo::testing::TestService::install(kServiceName, exe_);
        ASSERT_TRUE(installed.ok()) << installed.error().message();
        service_.emplace(std::move(installed).value());
    }

    void startAndAwaitRunning() {
        ASSERT_TRUE(StartService(kServiceName).ok());
        const Outcome running = qo::testing::waitForServiceState(kServiceName, kRunning, 10s);
        ASSERT_TRUE(running.ok()) << running.error().message();
    }

    std::uint32_t state() {
        auto status = GetSvcStatus(kServiceName);
        EXPECT_TRUE(status.ok()) << status.error().message();
        // Windows numbers service states from 1, so the 0 of a failed query matches none of the
        // expected states.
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

    const Outcome started = StartService(kServiceName);

    ASSERT_TRUE(started.ok()) << started.error().message();
    // The start delay of 1500 ms keeps the service pending here; a StartService that waited would
    // return to find it running.
    EXPECT_EQ(state(), kStartPending);
    EXPECT_TRUE(qo::testing::waitForServiceState(kServiceName, kRunning, 10s).ok());
}

// The system refuses a second start of a running service, so success shows
// that nothing was sent.
TEST_F(ServicesWinTest, StartServiceOnARunningServiceSendsNothing) {
    install();
    startAndAwaitRunning();
    const auto before = GetSvcStatus(kServiceName);
    ASSERT_TRUE(before.ok());

    const Outcome started = StartService(kServiceName);

    EXPECT_TRUE(started.ok()) << started.error().message();
    const auto after = GetSvcStatus(kServiceName);
    ASSERT_TRUE(after.ok());
    EXPECT_EQ(after->currentState, kRunning);
    // The same process ID shows that the service was not stopped and started again in between.
    EXPECT_EQ(after->processId, before->processId);
}

TEST_F(ServicesWinTest, StopWaitsUntilTheServiceHasStopped) {
    // With a stop that takes 700 ms, a ControlService that returned right after sending the
    // control would leave the state check below to find the service not yet stopped.
    setBehaviour("stop_delay_ms=700\n");
    install();
    startAndAwaitRunning();

    const Outcome stopped = ControlService(kServiceName, kControlStop);

    ASSERT_TRUE(stopped.ok()) << stopped.error().message();
    EXPECT_EQ(state(), kStopped);
}

TEST_F(ServicesWinTest, PauseAndContinueReachTheirStates) {
    // Without this setting fakebeat refuses the pause, as the next test shows.
    setBehaviour("accept_pause=1\n");
    install();
    startAndAwaitRunning();

    const Outcome paused = ControlService(kServiceName, kControlPause);
    ASSERT_TRUE(paused.ok()) << paused.error().message();
    EXPECT_EQ(state(), kPaused);
    const Outcome continued = ControlService(kServiceName, kControlContinue);
    ASSERT_TRUE(continued.ok()) << continued.error().message();
    EXPECT_EQ(state(), kRunning);
}

TEST_F(ServicesWinTest, PauseOfAServiceThatDoesNotAcceptItIsRefused) {
    install();
    startAndAwaitRunning();

    const Outcome paused = ControlService(kServiceName, kControlPause);

    ASSERT_FALSE(paused.ok());
    // 2 is the number Windows gives the pause control. Only the start of the message is compared,
    // as the system's own text follows it.
    EXPECT_TRUE(paused.error().message().starts_with("Could not send control=2: "))
        << paused.error().message();
    EXPECT_TRUE(paused.error().is<SystemError>());
}

// The system refuses a stop to a stopped service, so success shows that
// nothing was sent.
TEST_F(ServicesWinTest, StopOfAStoppedServiceSendsNothing) {
    // A newly installed service is stopped, so no start is needed first.
    install();

    const Outcome stopped = ControlService(kServiceName, kControlStop);

    EXPECT_TRUE(stopped.ok()) << stopped.error().message();
    EXPECT_EQ(state(), kStopped);
}

TEST(ServicesWinMissingTest, OperationsOnAServiceThatIsNotInstalled) {
    const std::string name = "qo-test-not-installed";
    // Built from the error code, so that the comparison does not depend on the system's wording or
    // language.
    const std::string accessFailure =
        "Could not access service: " + systemError(kErrorServiceDoesNotExist).message();

    const Outcome started = StartService(name);
    ASSERT_FALSE(started.ok());
    EXPECT_EQ(started.error().message(), accessFailure);
    ASSERT_TRUE(started.error().is<SystemError>());
    EXPECT_EQ(started.error().as<SystemError>()->code, kErrorServiceDoesNotExist);

    const Outcome stopped = ControlService(name, kControlStop);
    ASSERT_FALSE(stopped.ok());
    EXPECT_EQ(stopped.error().message(), accessFailure);

    const auto status = GetSvcStatus(name);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().message(), "Service [qo-test-not-installed] does not exist");
    // A status query reports a missing service with an error type of its own that carries the
    // name, where start and stop pass on system error 1060.
    ASSERT_TRUE(status.error().is<ServiceDoesNotExistError>());
    EXPECT_EQ(status.error().as<ServiceDoesNotExistError>()->svcName, name);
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
        ASSERT_TRUE(run.ok()) << run.error().message();
        EXPECT_EQ(run->standardOutput, c.output);
        EXPECT_EQ(run->exitCode, c.exitCode);
    }
}

}  // namespace
}  // namespace qo::services
