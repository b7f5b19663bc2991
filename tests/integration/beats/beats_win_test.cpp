#include "beats/beats.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "beats/beats_control.h"
#include "beats/errors.h"
#include "common/file_identity.h"
#include "common/process.h"
#include "config/paths.h"
#include "servicecontrol/service_codes.h"
#include "servicecontrol/service_manager.h"
#include "servicecontrol/errors.h"
#include "servicecontrol/service_control.h"
#include "servicecontrol/service_state.h"
#include "support/bin_dir.h"
#include "support/result_matchers.h"
#include "support/test_service.h"

namespace qo::beats {
namespace {

using namespace std::chrono_literals;
using qo::testing::HasKind;
using qo::testing::HasMessage;
using qo::testing::IsOk;
namespace fs = std::filesystem;

// Stands in for the waits between attempts: instead of their fixed length it
// waits until the real service has left its pending states, so the rounds
// neither take 2 s each nor depend on how fast Wine moves the service.
class SettlingClock final : public Clock {
public:
    // Only this service is watched, so the control under test must be given the same one.
    explicit SettlingClock(std::string service) : service_(std::move(service)) {}

    Instant now() const override { return now_; }

    // Keeps the requested length for the tests to compare and moves now_ by it, so the control
    // sees its full 2 s pass however short the real wait was.
    void sleepFor(Duration duration) override {
        sleeps.push_back(duration);
        now_ += duration;
        // Measured on the real clock, because now_ stands still while this loop polls.
        const auto deadline = std::chrono::steady_clock::now() + kSettleBound;
        for (;;) {
            const auto state = qo::testing::serviceState(service_);
            ASSERT_THAT(state, IsOk());
            // A service that is already settled ends the wait at once, without a single poll
            // delay.
            if (!State{*state}.IsPending()) return;
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << service_ << " stayed in state " << *state;
            std::this_thread::sleep_for(kPoll);
        }
    }

    // The interface asks for this method. A call to it fails the test, since such a wait would not
    // show up in sleeps.
    void waitUntil(std::condition_variable&, std::unique_lock<std::mutex>&, Instant) override {
        ADD_FAILURE() << "the beats control waits only by sleeping";
    }

    // One entry for each wait asked for, in order. The tests read the number of rounds from it.
    std::vector<Duration> sleeps;

private:
    static constexpr auto kSettleBound = 15s;
    static constexpr auto kPoll = 50ms;
    std::string service_;
    Instant now_{};
};

// fakebeat laid out as each beats agent where the install layout puts it,
// beside this test program, and installed as a service where a case needs it.
class BeatsWinTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto bin = qo::testing::binDir();
        ASSERT_THAT(bin, IsOk());
        fakebeat_ = *bin / "fakebeat.exe";
        const auto exeDir = layout_.GetExeDir();
        ASSERT_THAT(exeDir, IsOk());
        exeDir_ = *exeDir;
        // copy_file in layOut() does not overwrite, so files left by an interrupted run would make
        // it throw.
        fs::remove_all(fs::path(exeDir_) / "beats");
        // A service left installed would also break the tests that expect one not to exist.
        for (const BeatsType& type : AllBeatsTypes) ASSERT_THAT(qo::testing::removeService(type), IsOk());
    }

    void TearDown() override {
        // The services go before the files, since Windows does not delete the executable of a
        // running process.
        for (qo::testing::TestService& service : services_) EXPECT_THAT(service.remove(), IsOk());
        services_.clear();
        std::error_code ignored;
        // With the error code this call does not throw, so a file still held open does not fail a
        // finished test. The next SetUp tries again.
        fs::remove_all(fs::path(exeDir_) / "beats", ignored);
    }

    // The path the install layout gives, spelled out here on its own.
    std::string exePathOf(const std::string& type) const {
        // For filebeat this gives beats\filebeat\filebeat.exe below the directory of the test
        // program.
        return exeDir_ + "\\beats\\" + type + "\\" + type + ".exe";
    }

    void layOut(const std::string& type, const std::string& behaviour) {
        const fs::path exe = exePathOf(type);
        fs::create_directories(exe.parent_path());
        fs::copy_file(fakebeat_, exe);
        // The settings go into filebeat.behaviour beside filebeat.exe. Binary mode keeps each \n a
        // single byte, and the temporary stream closes at the end of the statement, so the file is
        // complete before anything runs.
        std::ofstream(fs::path(exe).replace_extension(".behaviour"), std::ios::binary) << behaviour;
    }

    // Leaves the service installed but stopped. It is kept in services_ so that TearDown removes
    // it even when the test fails.
    void install(const BeatsType& type, const std::string& behaviour = "") {
        layOut(type, behaviour);
        auto installed = qo::testing::TestService::install(type, exePathOf(type));
        ASSERT_THAT(installed, IsOk());
        services_.push_back(std::move(installed).value());
    }

    void startAndAwaitRunning(const BeatsType& type) {
        // Goes past the beats control, so that preparing a test does not depend on the code it
        // tests.
        servicecontrol::ServiceControl services(servicecontrol::systemServiceControlManager(), systemClock());
        ASSERT_THAT(services.startService(type), IsOk());
        ASSERT_THAT(qo::testing::waitForServiceState(type, servicecontrol::kRunning, 10s), IsOk());
    }

    std::uint32_t stateOf(const BeatsType& type) {
        const auto state = qo::testing::serviceState(type);
        EXPECT_THAT(state, IsOk());
        // 0 is not a state Windows uses, so after a failed query no comparison with a real state
        // can succeed.
        return state ? *state : 0;
    }

    std::uint32_t processIdOf(const BeatsType& type) {
        const auto status = servicecontrol::getSvcStatus(servicecontrol::systemServiceControlManager(), type);
        EXPECT_THAT(status, IsOk());
        // The tests compare this id to tell a service that kept running from one that was started
        // anew.
        return status ? status->processId : 0;
    }

    // The beats control on the real manager, launcher and install layout,
    // with the settling clock in place of the fixed waits.
    BeatsControl controlWith(SettlingClock& clock) {
        // The control uses the caller's clock itself, not a copy, which is how the tests can read
        // its sleeps afterwards. The clock must outlive the control.
        return BeatsControl(servicecontrol::systemServiceControlManager(), clock, systemProgramLauncher(), layout_,
                            systemFileIdentities());
    }

    // Declared before beats_, whose initializer uses it: members are built in the order of their
    // declaration.
    config::InstallLayout layout_;
    // The beats control as the agent builds it, with the system's waits.
    BeatsControl beats_{servicecontrol::systemServiceControlManager(), systemClock(), systemProgramLauncher(), layout_,
                        systemFileIdentities()};
    fs::path fakebeat_;
    std::string exeDir_;
    std::vector<qo::testing::TestService> services_;
};

// The system refuses a stop to a stopped service and a start to a running
// one, so success shows that nothing was sent.
TEST_F(BeatsWinTest, StopOfAStoppedServiceAndStartOfARunningOneSendNothing) {
    install(Filebeat);
    install(Winlogbeat);
    startAndAwaitRunning(Winlogbeat);
    const std::uint32_t runningProcess = processIdOf(Winlogbeat);

    EXPECT_THAT(beats_.Stop(Filebeat), IsOk());
    EXPECT_THAT(beats_.Start(Winlogbeat), IsOk());

    EXPECT_EQ(stateOf(Filebeat), servicecontrol::kStopped);
    EXPECT_EQ(stateOf(Winlogbeat), servicecontrol::kRunning);
    // The same process id rules out a stop and start in between, which the state alone would not
    // show.
    EXPECT_EQ(processIdOf(Winlogbeat), runningProcess);
}

TEST_F(BeatsWinTest, StartThenStopChangeTheServicesState) {
    // The delays keep the service in a pending state for a while after each request, so the
    // control has to wait before it can see the final state.
    install(Filebeat, "start_delay_ms=300\nstop_delay_ms=300\n");
    SettlingClock clock(Filebeat);
    BeatsControl control = controlWith(clock);

    ASSERT_THAT(control.Start(Filebeat), IsOk());
    EXPECT_EQ(stateOf(Filebeat), servicecontrol::kRunning);
    // One wait of 2 s means that the first round was enough.
    EXPECT_EQ(clock.sleeps, std::vector<Duration>{2s});

    ASSERT_THAT(control.Stop(Filebeat), IsOk());
    EXPECT_EQ(stateOf(Filebeat), servicecontrol::kStopped);
    // The list keeps growing, so the second entry is the one round of the stop.
    EXPECT_EQ(clock.sleeps, (std::vector<Duration>{2s, 2s}));
}

// A stop sent to the stopped service would be refused, and one round is
// all it takes.
TEST_F(BeatsWinTest, RestartOfAStoppedServiceOnlyStartsIt) {
    install(Filebeat);
    SettlingClock clock(Filebeat);

    ASSERT_THAT(controlWith(clock).Restart(Filebeat), IsOk());

    EXPECT_EQ(stateOf(Filebeat), servicecontrol::kRunning);
    EXPECT_EQ(clock.sleeps, std::vector<Duration>{2s});
}

TEST_F(BeatsWinTest, RestartOfARunningServiceRunsItInANewProcess) {
    // The slow stop makes an early start fail: the service has to be stopped completely before it
    // can run again.
    install(Filebeat, "stop_delay_ms=300\n");
    startAndAwaitRunning(Filebeat);
    const std::uint32_t before = processIdOf(Filebeat);
    SettlingClock clock(Filebeat);

    ASSERT_THAT(controlWith(clock).Restart(Filebeat), IsOk());

    EXPECT_EQ(stateOf(Filebeat), servicecontrol::kRunning);
    EXPECT_NE(processIdOf(Filebeat), before);
    // One round for the stop and one for the start, against the single round of a restart from
    // stopped.
    EXPECT_EQ(clock.sleeps, (std::vector<Duration>{2s, 2s}));
}

TEST_F(BeatsWinTest, GetStateReadsTheServicesState) {
    install(Filebeat);
    const Result<State> stopped = beats_.GetState(Filebeat);
    ASSERT_THAT(stopped, IsOk());
    EXPECT_EQ(stopped->NativeState, servicecontrol::kStopped);

    startAndAwaitRunning(Filebeat);
    const Result<State> running = beats_.GetState(Filebeat);
    ASSERT_THAT(running, IsOk());
    EXPECT_EQ(running->NativeState, servicecontrol::kRunning);
}

TEST_F(BeatsWinTest, AServiceThatIsNotInstalledDoesNotExistForEveryOperation) {
    // Nothing is installed here, as SetUp removed both services. The prefix shows that the status
    // query fails before any control is sent.
    const std::string message = "Could not get beats status: Service [winlogbeat] does not exist";

    const Result<State> state = beats_.GetState(Winlogbeat);
    EXPECT_THAT(state, HasMessage(message));
    ASSERT_THAT(state, HasKind<servicecontrol::ServiceDoesNotExistError>());
    // The kind was asserted just above, so as() finds the error here.
    EXPECT_EQ(state.error().as<servicecontrol::ServiceDoesNotExistError>()->svcName, Winlogbeat);

    EXPECT_THAT(beats_.Stop(Winlogbeat), HasMessage(message));
    EXPECT_THAT(beats_.Start(Winlogbeat), HasMessage(message));
    // Restart puts its own text in front of the same error, where Stop and Start pass it on
    // unchanged.
    EXPECT_THAT(beats_.Restart(Winlogbeat), HasMessage("Could not restart service [winlogbeat]: " + message));
}

TEST_F(BeatsWinTest, GetVersionReturnsTheWholeOutputOfTheLaidOutExecutable) {
    // The doubled backslashes put the escapes \r and \n into the file as text, and the last \n
    // ends the setting's line. No service is installed, because the version comes from running the
    // executable.
    layOut(Filebeat, "version=filebeat version 8.5.1 (amd64), libbeat 8.5.1\\r\\nbuilt for the test\\n\n");
    layOut(Winlogbeat, "version=winlogbeat version 7.17.9 (amd64)\\n\\n\n");

    const Result<std::string> filebeat = beats_.GetVersion(Filebeat);
    const Result<std::string> winlogbeat = beats_.GetVersion(Winlogbeat);

    ASSERT_THAT(filebeat, IsOk());
    EXPECT_EQ(*filebeat, "filebeat version 8.5.1 (amd64), libbeat 8.5.1\r\nbuilt for the test\n");
    ASSERT_THAT(winlogbeat, IsOk());
    // Both trailing line breaks are still there: the output is not trimmed.
    EXPECT_EQ(*winlogbeat, "winlogbeat version 7.17.9 (amd64)\n\n");
}

// The version text lies beside the executable, so a changed answer without
// a changed executable shows a run that did not happen.
TEST_F(BeatsWinTest, GetVersionRunsAgainOnlyOnceTheExecutableChanged) {
    layOut(Filebeat, "version=filebeat version 8.5.1\\n\n");
    const fs::path exe = exePathOf(Filebeat);
    // Replaces only the behaviour file, so the executable keeps its time, size and identity.
    const auto answerNext = [&](const std::string& text) {
        std::ofstream(fs::path(exe).replace_extension(".behaviour"), std::ios::binary) << "version=" + text + "\\n\n";
    };
    const auto expectVersion = [&](const std::string& text) {
        const Result<std::string> version = beats_.GetVersion(Filebeat);
        ASSERT_THAT(version, IsOk());
        EXPECT_EQ(*version, text + "\n");
    };

    expectVersion("filebeat version 8.5.1");
    answerNext("filebeat version 8.6.0");
    // The old answer although the file already says 8.6.0: the version was kept and nothing was
    // run.
    expectVersion("filebeat version 8.5.1");

    // Moves the modification time alone; the content stays the same.
    fs::last_write_time(exe, fs::last_write_time(exe) + 1h);
    expectVersion("filebeat version 8.6.0");

    answerNext("filebeat version 8.7.0");
    // Makes the file one byte longer. Data after the end of a Windows executable does not keep it
    // from running.
    std::ofstream(exe, std::ios::binary | std::ios::app) << '\0';
    expectVersion("filebeat version 8.7.0");

    answerNext("filebeat version 8.8.0");
    // A new file with the old size and time: the fresh copy gets the same extra byte, and the time
    // saved here is set again. What is left to tell the two apart is the identity of the file
    // itself.
    const auto written = fs::last_write_time(exe);
    fs::remove(exe);
    fs::copy_file(fakebeat_, exe);
    std::ofstream(exe, std::ios::binary | std::ios::app) << '\0';
    fs::last_write_time(exe, written);
    expectVersion("filebeat version 8.8.0");
}

TEST_F(BeatsWinTest, GetVersionOfAMissingOrFailingExecutableNamesItsPath) {
    const std::string missing = "Service [filebeat] binary path " + exePathOf(Filebeat) + " does not exist";
    const Result<std::string> absent = beats_.GetVersion(Filebeat);
    EXPECT_THAT(absent, HasMessage(missing));
    ASSERT_THAT(absent, HasKind<ServiceBinaryHasUnexpectedPathError>());
    EXPECT_EQ(absent.error().as<ServiceBinaryHasUnexpectedPathError>()->Path, exePathOf(Filebeat));

    // The file exists now but exits with 3, and the error is still the one for a missing path.
    layOut(Filebeat, "version=filebeat version 8.5.1\\n\nversion_exit_code=3\n");
    EXPECT_THAT(beats_.GetVersion(Filebeat), HasMessage(missing));
}

// Executables that would answer lie where such names would lead, so only a
// run that never happened explains the refusal.
TEST_F(BeatsWinTest, GetVersionOfANameOtherThanTheTwoBeatsRunsNothing) {
    // Windows ignores letter case in file names, so "Filebeat" would find this executable if the
    // name were used to build a path.
    layOut(Filebeat, "version=filebeat version 8.5.1\\n\n");
    layOut("auditbeat", "version=auditbeat version 8.5.1\\n\n");

    for (const std::string name : {"Filebeat", "auditbeat"}) {
        SCOPED_TRACE(name);
        const Result<std::string> version = beats_.GetVersion(name);
        // The same error as for a service that is not installed, without the "Could not get beats
        // status" prefix and without a path.
        EXPECT_THAT(version, HasMessage("Service [" + name + "] does not exist"));
        EXPECT_THAT(version, HasKind<servicecontrol::ServiceDoesNotExistError>());
    }
}

}  // namespace
}  // namespace qo::beats
