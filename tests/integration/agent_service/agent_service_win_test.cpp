// The agent program installed as the real service "quorvane-orchestrator-service"
// and driven through its own console commands.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/wide.h"
#include "servicecontrol/service_codes.h"
#include "support/bin_dir.h"
#include "support/captured_run.h"
#include "support/registry_values.h"
#include "support/test_service.h"

namespace qo::app {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using servicecontrol::kRunning;
using servicecontrol::kStopped;

// Runs the agent's executable with a command word, as a user at a console would, and compares its
// exit code, its output and the resulting service state or stored settings. The fixture clears the
// settings and installs the service before each test and removes it afterwards, so no test depends
// on what another left behind. Tests that need a live service first go through
// startAndAwaitRunning.
const std::string kAgentService = "quorvane-orchestrator-service";
const std::string kSettingsKey = "SOFTWARE\\Zentaqo\\Quorvane Orchestrator";

class AgentServiceWinTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Settings left from an earlier run would let the first-run test pass without the agent
        // having written its defaults.
        const Outcome cleaned = qo::testing::deleteKeyTree(kSettingsKey);
        ASSERT_TRUE(cleaned.ok()) << cleaned.error().message();
        auto bin = qo::testing::binDir();
        ASSERT_TRUE(bin.ok()) << bin.error().message();
        program_ = *bin / "quorvane-orchestrator-service.exe";
        auto installed = qo::testing::TestService::install(kAgentService, program_);
        ASSERT_TRUE(installed.ok()) << installed.error().message();
        service_.emplace(std::move(installed).value());
    }

    void TearDown() override {
        // GoogleTest calls TearDown even when SetUp failed fatally; service_ is then still empty
        // and there is nothing to remove.
        if (service_) {
            const Outcome removed = service_->remove();
            EXPECT_TRUE(removed.ok()) << removed.error().message();
        }
    }

    // Returns a value, so it cannot use the ASSERT macros, which need a void function. When the
    // program cannot be run it records a failure and hands back exit code 999, which matches
    // neither 0 nor 2, the codes the tests expect.
    qo::testing::CapturedRun agent(const std::vector<std::string>& arguments) {
        auto run = qo::testing::runCaptured(program_, arguments);
        EXPECT_TRUE(run.ok()) << run.error().message();
        if (run) return *run;
        qo::testing::CapturedRun failed;
        failed.exitCode = 999;
        return failed;
    }

    void startAndAwaitRunning() {
        const qo::testing::CapturedRun started = agent({"start"});
        EXPECT_EQ(started.exitCode, 0u);
        EXPECT_THAT(started.standardError, IsEmpty());
        // The start command's return is not taken as proof that the service runs; its state is
        // awaited for up to 10 seconds.
        const Outcome running = qo::testing::waitForServiceState(kAgentService, kRunning, 10s);
        ASSERT_TRUE(running.ok()) << running.error().message();
    }

    std::uint32_t state() {
        auto current = qo::testing::serviceState(kAgentService);
        EXPECT_TRUE(current.ok()) << current.error().message();
        // Windows numbers service states from 1, so 0 after a failed query equals neither running
        // nor stopped.
        return current ? *current : 0;
    }

    std::string programPath() const { return fromWide(program_.wstring()); }

    std::filesystem::path program_;
    std::optional<qo::testing::TestService> service_;
};

class StopCommand : public AgentServiceWinTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(StopCommand, StopsTheRunningServiceSilently) {
    startAndAwaitRunning();

    const qo::testing::CapturedRun stopped = agent({GetParam()});

    EXPECT_EQ(stopped.exitCode, 0u);
    EXPECT_THAT(stopped.standardOutput, IsEmpty());
    EXPECT_THAT(stopped.standardError, IsEmpty());
    // Read once, without waiting: the stop command must not return before the service has stopped.
    EXPECT_EQ(state(), kStopped);
}

// The upper-case word shows that commands are matched without regard to case.
INSTANTIATE_TEST_SUITE_P(Words, StopCommand, ::testing::Values("stop", "STOP"));

TEST_F(AgentServiceWinTest, RefusesPauseWithOneWarningAndTakesContinueSilently) {
    startAndAwaitRunning();

    const qo::testing::CapturedRun paused = agent({"pause"});
    // A refused control still ends with exit code 0; only the warning tells of it.
    EXPECT_EQ(paused.exitCode, 0u);
    EXPECT_THAT(paused.standardError, HasSubstr(" Could not send control signal [pause] to service: "));
    // The first newline must also be the last character, which makes it a single line. Empty
    // output would pass here, since npos equals 0 - 1 in size_t, but the substring check above
    // rules that out.
    EXPECT_EQ(paused.standardError.find('\n'), paused.standardError.size() - 1)
        << "one line, not: " << paused.standardError;
    EXPECT_EQ(state(), kRunning);

    // The service never paused, so continue reaches a running service and must leave it running.
    const qo::testing::CapturedRun continued = agent({"continue"});
    EXPECT_EQ(continued.exitCode, 0u);
    EXPECT_THAT(continued.standardOutput, IsEmpty());
    EXPECT_THAT(continued.standardError, IsEmpty());
    EXPECT_EQ(state(), kRunning);

    EXPECT_EQ(agent({"stop"}).exitCode, 0u);
    EXPECT_EQ(state(), kStopped);
}

TEST_F(AgentServiceWinTest, FirstRunStoresTheDefaultLogLevelAndCheckInterval) {
    startAndAwaitRunning();
    // Stopping waits for the run loop to end, and so for the interval read.
    EXPECT_EQ(agent({"stop"}).exitCode, 0u);

    const auto level = qo::testing::readRawValue(kSettingsKey, "log_level");
    ASSERT_TRUE(level.ok()) << level.error().message();
    // Compares the registry type as well as the data. The interval below is likewise stored as the
    // text "120", not as a number.
    EXPECT_EQ(*level, (qo::testing::RawValue{qo::testing::kRegSz, qo::testing::utf16z(u"info")}));
    const auto interval = qo::testing::readRawValue(kSettingsKey, "agent_check_inverval");
    ASSERT_TRUE(interval.ok()) << interval.error().message();
    EXPECT_EQ(*interval, (qo::testing::RawValue{qo::testing::kRegSz, qo::testing::utf16z(u"120")}));
}

TEST_F(AgentServiceWinTest, MissingOrUnknownCommandPrintsTheUsageByteForByte) {
    const qo::testing::CapturedRun missing = agent({});
    EXPECT_EQ(missing.exitCode, 2u);
    EXPECT_THAT(missing.standardOutput, IsEmpty());
    EXPECT_EQ(missing.standardError, "No command specified\n\nUsage: " + programPath() +
                                         " <command>\n       where <command> is one of\n"
                                         "       start, stop, pause or continue.\n\n");

    const qo::testing::CapturedRun unknown = agent({"Restart"});
    EXPECT_EQ(unknown.exitCode, 2u);
    // "Restart" comes back as "restart": the word is put in lower case before it is reported.
    EXPECT_EQ(unknown.standardError, "Invalid command restart\n\nUsage: " + programPath() +
                                         " <command>\n       where <command> is one of\n"
                                         "       start, stop, pause or continue.\n\n");
    // The service was never started here, so this shows that neither refused call started it.
    EXPECT_EQ(state(), kStopped);
}

}  // namespace
}  // namespace qo::app
