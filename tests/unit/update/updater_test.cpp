#include "update/updater.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/fake_clock.h"
#include "support/fake_event_log.h"
#include "support/result_matchers.h"

namespace qo::update {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using qo::testing::CapturedLog;
using qo::testing::FakeClock;
using qo::testing::HasMessage;
using qo::testing::IsOk;

constexpr char kServiceExe[] = "C:\\Agent\\quorvane-orchestrator-service.exe";
constexpr char kBackup[] = "C:\\Agent\\backup.exe";
constexpr char kNewExe[] = "C:\\Agent\\update\\orchestrator\\quorvane-orchestrator-service.exe";

using Files = std::map<std::string, std::string>;

// The service control manager and the install directory played by the
// test: stop and start answer from queues, moves act on a map of files.
class UpdaterTest : public ::testing::Test {
public:
    UpdaterTest() {
        world.serviceName = "quorvane-orchestrator-service";
        world.stopService = [this]() -> Outcome {
            journal.push_back("stop");
            return next(stops);
        };
        world.startService = [this]() -> Outcome {
            journal.push_back("start with " + files[kServiceExe]);
            return next(starts);
        };
        world.serviceExePath = [this] {
            if (serviceExePathAnswers.empty()) return serviceExePath;
            Result<std::string> answer = serviceExePathAnswers.front();
            serviceExePathAnswers.pop_front();
            return answer;
        };
        world.updateDirPath = [this] { return updateDirPath; };
        world.verifySignedFile = [this](const std::string& path) {
            journal.push_back("verify " + path);
            return verification;
        };
        world.moveFile = [this](const std::string& from, const std::string& to) -> Outcome {
            journal.push_back("move " + from + " -> " + to);
            if (const auto failure = moveFailures.find(from); failure != moveFailures.end()) {
                return Error(failure->second);
            }
            files[to] = files.at(from);
            files.erase(from);
            return {};
        };
        world.clock = &clock;
    }

    static Outcome next(std::deque<Outcome>& answers) {
        if (answers.empty()) return {};
        Outcome answer = answers.front();
        answers.pop_front();
        return answer;
    }

    std::vector<Duration> waits() const { return clock.sleeps(); }

    FakeClock clock;
    CapturedLog log{"debug", "Quorvane Orchestrator updater"};
    UpdaterWorld world;
    Files files{{kServiceExe, "old"}, {kNewExe, "new"}};
    std::deque<Outcome> stops;
    std::deque<Outcome> starts;
    std::map<std::string, std::string> moveFailures;
    Result<std::string> serviceExePath = std::string(kServiceExe);
    // Answers before serviceExePath, one per call.
    std::deque<Result<std::string>> serviceExePathAnswers;
    Result<std::string> updateDirPath = std::string("C:\\Agent\\update");
    Outcome verification;
    std::vector<std::string> journal;
};

TEST(UpdaterWaits, TheShippedWaitsAreFiveThreeHundredAndSixtySeconds) {
    const UpdaterWaits shipped;
    EXPECT_EQ(shipped.stopRetry, 5s);
    EXPECT_EQ(shipped.verificationFailed, 300s);
    EXPECT_EQ(shipped.recovery, 60s);
}

TEST_F(UpdaterTest, TheNewProgramIsMovedInAndStartedWithTheOldKeptAsBackup) {
    files[kBackup] = "from an earlier update";

    ASSERT_THAT(UpdateFromDir(world), IsOk());

    EXPECT_THAT(journal, ElementsAre("stop", std::string("verify ") + kNewExe,
                                     std::string("move ") + kServiceExe + " -> " + kBackup,
                                     std::string("move ") + kNewExe + " -> " + kServiceExe, "start with new"));
    EXPECT_EQ(files, (Files{{kServiceExe, "new"}, {kBackup, "old"}}));
    EXPECT_THAT(waits(), IsEmpty());
    EXPECT_THAT(log.journal.lines(),
                ElementsAre("Info: Windows service stopped, replacing with new binary",
                            "Info: Verifying service PE file certificate",
                            "Info: Windows service binary replaced, starting service with new binary",
                            "Info: Service updated"));
}

TEST_F(UpdaterTest, TheStopIsTriedTwiceFiveSecondsApart) {
    stops = {Error("Timeout waiting for service to go to state=1")};
    ASSERT_THAT(UpdateFromDir(world), IsOk());
    EXPECT_THAT(waits(), ElementsAre(Duration(5s)));
    EXPECT_EQ(log.journal.lines().front(),
              "Error: Could not stop windows service (quorvane-orchestrator-service), retrying in 5 seconds");

    journal.clear();
    files = {{kServiceExe, "old"}, {kNewExe, "new"}};
    stops = {Error("first"), Error("Access is denied.")};
    EXPECT_THAT(UpdateFromDir(world), HasMessage("Could not stop windows service: Access is denied."));
    EXPECT_THAT(journal, ElementsAre("stop", "stop"));
    EXPECT_THAT(waits(), ElementsAre(Duration(5s), Duration(5s)));
    EXPECT_EQ(files, (Files{{kServiceExe, "old"}, {kNewExe, "new"}}));
}

TEST_F(UpdaterTest, PathsThatCannotBeResolvedLeaveTheServiceStoppedAndNothingMoved) {
    serviceExePath = Error("no exe path");
    EXPECT_THAT(UpdateFromDir(world), HasMessage("Could not resolve service exe file: no exe path"));
    serviceExePath = std::string(kServiceExe);
    updateDirPath = Error("no exe path");
    EXPECT_THAT(UpdateFromDir(world), HasMessage("Could not get orchestrator update path: no exe path"));

    EXPECT_THAT(journal, ElementsAre("stop", "stop"));
    EXPECT_THAT(waits(), IsEmpty());
    EXPECT_EQ(files, (Files{{kServiceExe, "old"}, {kNewExe, "new"}}));
}

TEST_F(UpdaterTest, AFailedCheckWaitsFiveMinutesAndStartsTheOldProgram) {
    struct Case {
        const char* name;
        Outcome start;
        std::vector<std::string> errorLines;
    };
    const Case cases[] = {
        {"start works", {}, {}},
        {"start fails too", Error("Access is denied."), {"Error: Could not start windows service"}},
    };
    for (const Case& c : cases) {
        journal.clear();
        log.journal.clear();
        verification = Error("Could not open file: The system cannot find the file specified.");
        starts = {c.start};
        const std::size_t waitsBefore = waits().size();

        EXPECT_THAT(UpdateFromDir(world),
                    HasMessage("Could not validate PE file certificate, orchestrator not updated: Could not open "
                               "file: The system cannot find the file specified."))
            << c.name;

        EXPECT_THAT(journal, ElementsAre("stop", std::string("verify ") + kNewExe, "start with old")) << c.name;
        EXPECT_EQ(waits().size(), waitsBefore + 1);
        EXPECT_EQ(waits().back(), Duration(300s));
        EXPECT_EQ(files, (Files{{kServiceExe, "old"}, {kNewExe, "new"}})) << c.name;
        std::vector<std::string> errorLines;
        for (const std::string& line : log.journal.lines()) {
            if (line.starts_with("Error: ")) errorLines.push_back(line);
        }
        EXPECT_EQ(errorLines, c.errorLines) << c.name;
    }
}

TEST_F(UpdaterTest, AFailedBackupLeavesTheOldProgramAndTheServiceStopped) {
    moveFailures[kServiceExe] = "Access is denied.";

    EXPECT_THAT(UpdateFromDir(world), HasMessage("Could not backup service exe file: Access is denied."));
    EXPECT_EQ(journal.back(), std::string("move ") + kServiceExe + " -> " + kBackup);
    EXPECT_THAT(waits(), IsEmpty());
    EXPECT_EQ(files, (Files{{kServiceExe, "old"}, {kNewExe, "new"}}));
}

TEST_F(UpdaterTest, ANewProgramThatCannotBeMovedInOrStartedIsRolledBackAfterAMinute) {
    struct Case {
        const char* name;
        std::function<void(UpdaterTest&)> arrange;
        std::string warning;
        Files after;
    };
    const Case cases[] = {
        {"move in fails", [](UpdaterTest& t) { t.moveFailures[kNewExe] = "Access is denied."; },
         "Warning: Could not move new binary, recovering: Access is denied.",
         {{kServiceExe, "old"}, {kNewExe, "new"}}},
        {"start fails", [](UpdaterTest& t) { t.starts = {Error("The service did not start.")}; },
         "Warning: Could not start windows service with the binary, recovering: The service did not start.",
         {{kServiceExe, "old"}}},
    };
    for (const Case& c : cases) {
        UpdaterTest& t = *this;
        files = {{kServiceExe, "old"}, {kNewExe, "new"}};
        moveFailures.clear();
        starts.clear();
        journal.clear();
        log.journal.clear();
        c.arrange(t);

        ASSERT_THAT(UpdateFromDir(world), IsOk()) << c.name;

        EXPECT_EQ(files, c.after) << c.name;
        EXPECT_EQ(journal.back(), "start with old") << c.name;
        EXPECT_EQ(waits().back(), Duration(60s)) << c.name;
        const std::vector<std::string> lines = log.journal.lines();
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.warning), lines.end()) << c.name;
        EXPECT_EQ(lines[lines.size() - 2], "Info: Recovering service binary from previous version") << c.name;
        EXPECT_EQ(lines.back(), "Info: Service binary recovered, starting service after 60 seconds") << c.name;
    }
}

TEST_F(UpdaterTest, RecoveryFailuresEndTheUpdaterWithTheServiceStopped) {
    struct Case {
        const char* name;
        std::function<void(UpdaterTest&)> arrange;
        std::string message;
        std::string lastStep;
        std::vector<Duration> pauses;
        Files after;
    };
    const Case cases[] = {
        // The path is asked for once more when recovery begins.
        {"exe path gone by recovery",
         [](UpdaterTest& t) {
             t.starts = {Error("The service did not start.")};
             t.serviceExePathAnswers = {std::string(kServiceExe), Error("no exe path")};
         },
         "Could not resolve service exe file: no exe path", "start with new", {},
         {{kServiceExe, "new"}, {kBackup, "old"}}},
        {"backup cannot go back",
         [](UpdaterTest& t) {
             t.starts = {Error("The service did not start.")};
             t.moveFailures[kBackup] = "Access is denied.";
         },
         "Could not recover service exe file from backup: Access is denied.",
         std::string("move ") + kBackup + " -> " + kServiceExe, {}, {{kServiceExe, "new"}, {kBackup, "old"}}},
        {"old program does not start either",
         [](UpdaterTest& t) { t.starts = {Error("The service did not start."), Error("The service did not start.")}; },
         "Could not start windows service with recovered exe file: The service did not start.", "start with old",
         {Duration(60s)}, {{kServiceExe, "old"}}},
    };
    for (const Case& c : cases) {
        UpdaterTest& t = *this;
        files = {{kServiceExe, "old"}, {kNewExe, "new"}};
        moveFailures.clear();
        journal.clear();
        const std::size_t waitsBefore = waits().size();
        c.arrange(t);

        EXPECT_THAT(UpdateFromDir(world), HasMessage(c.message)) << c.name;

        // Nothing starts the service after the failure.
        EXPECT_EQ(journal.back(), c.lastStep) << c.name;
        const std::vector<Duration> all = waits();
        EXPECT_EQ(std::vector<Duration>(all.begin() + static_cast<std::ptrdiff_t>(waitsBefore), all.end()), c.pauses)
            << c.name;
        EXPECT_EQ(files, c.after) << c.name;
    }

    serviceExePath = Error("no exe path");
    EXPECT_THAT(recoverFromPath(world, kBackup), HasMessage("Could not resolve service exe file: no exe path"));
}

}  // namespace
}  // namespace qo::update
