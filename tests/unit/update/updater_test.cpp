/*
 * Runs the updater against fakes and checks the order of its steps, the files left in place, the
 * pauses and the log. A good run goes stop, verify, move the old program to the backup, move the
 * new one in, start, then watch the service. What a failure leads to depends on how far the run
 * got: before the backup move succeeds, the program in place is started again; after it, the
 * backup is moved back. Service, disk and verifier write into one shared journal, which is what
 * makes their relative order testable. Time passes only on the fake clock.
 */
#include "update/updater.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iterator>
#include <map>
#include <numeric>
#include <string>
#include <vector>

#include "registry/settings_store.h"
#include "servicecontrol/service_codes.h"
#include "support/fake_clock.h"
#include "support/fake_files.h"
#include "support/fake_install_paths.h"
#include "support/fake_service_commands.h"
#include "support/fake_signed_file_verifier.h"
#include "support/fake_event_log.h"
#include "support/memory_settings.h"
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

// The fixture leaves the paths at their defaults, so these constants have to agree with what
// FakeProgramPaths answers. The backup lies beside the service program, the new program in the
// update directory.
constexpr char kServiceExe[] = "C:\\Agent\\quorvane-orchestrator-service.exe";
constexpr char kBackup[] = "C:\\Agent\\backup.exe";
constexpr char kNewExe[] = "C:\\Agent\\update\\orchestrator\\quorvane-orchestrator-service.exe";

using Files = std::map<std::string, std::string>;

// The agent's service: its stop and its start go into the journal, the start
// with what the service program then holds.
class AgentService final : public qo::testing::FakeServiceCommands {
public:
    AgentService(std::vector<std::string>& journal, Files& files) : journal_(journal), files_(files) {}

    Outcome controlService(const std::string& name, std::uint32_t cmd) override {
        // Noted before the call is answered, so a refused stop is in the journal too. The command
        // itself is not looked at here; the base class's calls list shows it.
        journal_.push_back("stop");
        return FakeServiceCommands::controlService(name, cmd);
    }

    Outcome startService(const std::string& name) override {
        // The file's content tells which program a start would run: "start with old" after a
        // rollback, "start with new" after a move in. A start that then fails is noted as well.
        journal_.push_back("start with " + files_[kServiceExe]);
        // The hook runs before the start is answered, so whatever the new agent changes is already
        // in place when the updater begins its watch.
        if (files_[kServiceExe] == "new" && onStartOfNew) onStartOfNew();
        return FakeServiceCommands::startService(name);
    }

    // What the new agent does once it runs.
    std::function<void()> onStartOfNew;

private:
    std::vector<std::string>& journal_;
    Files& files_;
};

servicecontrol::ServiceStatus running(std::uint32_t processId) {
    return servicecontrol::ServiceStatus{.currentState = servicecontrol::kRunning, .processId = processId};
}

// The service control manager and the install directory played by the
// test: stop, start and query answer from queues, moves act on a map of
// files. The new service runs at once and needs no settling, unless a test
// says otherwise.
class UpdaterTest : public ::testing::Test {
public:
    UpdaterTest() {
        disk.files = {{kServiceExe, "old"}, {kNewExe, "new"}};
        // An assigned value is the standing answer, given whenever nothing is queued; queued
        // answers are used up first. Here each query finds process 100 running until a test
        // changes that.
        service.queries = running(100);
    }

    // Gathers over the whole life of the fixture and is not cleared between runs. Tests that loop
    // over cases therefore note the size beforehand and look only at what was added.
    std::vector<Duration> waits() const { return clock.sleeps(); }

    FakeClock clock;
    CapturedLog log{"debug", "Quorvane Orchestrator updater"};
    // Members are built in the order they stand in: the journal has to come before the fakes that
    // write to it, disk before the references into it, and the updater after everything it is
    // given.
    std::vector<std::string> journal;
    qo::testing::FakeFiles disk{journal};
    Files& files = disk.files;
    // Keyed by the path a file is moved from, so one entry fails one particular step: kServiceExe
    // the backup, kNewExe the move in, kBackup the way back.
    std::map<std::string, std::string>& moveFailures = disk.moveFailures;
    AgentService service{journal, files};
    qo::testing::FakeProgramPaths paths;
    qo::testing::FakeSignedFileVerifier verifier{journal};
    qo::testing::MemorySettings key;
    // One MemorySettings serves for both arguments, so anything the store saves can be read back
    // in key.values.
    registry::SettingsStore settings{key, key};
    // With no settle time the watch is over at the first query that finds the service running, so
    // a good run makes one query and sleeps not at all.
    Updater updater{service, paths, verifier, disk, clock, settings, clock,
                    UpdaterWaits{.watch = {.running = 60s, .settle = 0s}}};
};

TEST(UpdaterWaits, TheShippedWaitsAreFiveThreeHundredAndSixtySecondsAndAWatchOfOneAndTwoMinutes) {
    // The other tests count on these defaults where they give no waits of their own, for instance
    // on the 300 ms poll when they add up how long a watch took.
    const UpdaterWaits shipped;
    EXPECT_EQ(shipped.stopRetry, 5s);
    EXPECT_EQ(shipped.verificationFailed, 300s);
    EXPECT_EQ(shipped.recovery, 60s);
    EXPECT_EQ(shipped.watch.running, 60s);
    EXPECT_EQ(shipped.watch.settle, 120s);
    EXPECT_EQ(shipped.watch.poll, 300ms);
    EXPECT_EQ(shipped.programRelease, 10s);
}

TEST_F(UpdaterTest, TheNewProgramIsMovedInAndStartedWithTheOldKeptAsBackup) {
    // A backup left from before must not block the next one: the move replaces it, and the map
    // ends with "old" there.
    files[kBackup] = "from an earlier update";

    ASSERT_THAT(updater.UpdateFromDir(), IsOk());

    // The check comes after the stop and before the first move, so a program that fails it has
    // displaced nothing.
    EXPECT_THAT(journal, ElementsAre("stop", std::string("verify ") + kNewExe,
                                     std::string("move ") + kServiceExe + " -> " + kBackup,
                                     std::string("move ") + kNewExe + " -> " + kServiceExe, "start with new"));
    // The agent's own service, and only it.
    EXPECT_THAT(service.calls, ElementsAre("control quorvane-orchestrator-service 1",
                                           "start quorvane-orchestrator-service",
                                           "query quorvane-orchestrator-service"));
    EXPECT_EQ(files, (Files{{kServiceExe, "new"}, {kBackup, "old"}}));
    EXPECT_THAT(waits(), IsEmpty());
    EXPECT_THAT(log.journal.lines(),
                ElementsAre("Info: Windows service stopped, replacing with new binary",
                            "Info: Verifying service PE file certificate",
                            "Info: Windows service binary replaced, starting service with new binary",
                            "Info: Service updated"));
}

TEST_F(UpdaterTest, TheStopIsTriedTwiceFiveSecondsApart) {
    // Only the first stop fails; the second gets the standing answer and the update goes on as
    // usual.
    service.controls.queue({Error("Timeout waiting for service to go to state=1")});
    ASSERT_THAT(updater.UpdateFromDir(), IsOk());
    EXPECT_THAT(waits(), ElementsAre(Duration(5s)));
    EXPECT_EQ(log.journal.lines().front(),
              "Error: Could not stop windows service (quorvane-orchestrator-service), retrying in 5 seconds");

    journal.clear();
    files = {{kServiceExe, "old"}, {kNewExe, "new"}};
    // Both stops fail this time, and the message carries the second error, not "first".
    service.controls.queue({Error("first"), Error("Access is denied.")});
    EXPECT_THAT(updater.UpdateFromDir(), HasMessage("Could not stop windows service: Access is denied."));
    // The second stop may have stopped it after all.
    EXPECT_THAT(journal, ElementsAre("stop", "stop", "start with old"));
    // One pause from each of the two runs: the wait lies between the tries, and none follows the
    // second failure.
    EXPECT_THAT(waits(), ElementsAre(Duration(5s), Duration(5s)));
    EXPECT_EQ(files, (Files{{kServiceExe, "old"}, {kNewExe, "new"}}));
}

TEST_F(UpdaterTest, PathsThatCannotBeResolvedStartTheServiceAgainWithNothingMoved) {
    paths.serviceExePath = Error("no exe path");
    EXPECT_THAT(updater.UpdateFromDir(), HasMessage("Could not resolve service exe file: no exe path"));
    // Mended again so that the second run gets past this path and fails on the update directory
    // instead.
    paths.serviceExePath = std::string(kServiceExe);
    paths.updateDirPath = Error("no exe path");
    EXPECT_THAT(updater.UpdateFromDir(), HasMessage("Could not get orchestrator update path: no exe path"));

    // No "verify" in between: both paths are resolved after the stop but before the check, so the
    // service is already down when either fails and has to be started again.
    EXPECT_THAT(journal, ElementsAre("stop", "start with old", "stop", "start with old"));
    EXPECT_EQ(log.journal.lines().back(), "Warning: Update failed, starting the service with the program in place");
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
        // Stands for all later checks too, not just the next one.
        verifier.verifications = Error("Could not open file: The system cannot find the file specified.");
        // The queued outcome is for the start that follows the five minutes. If that fails as
        // well, the result is still the failed check, and the failed start shows only in the log.
        service.starts.queue({c.start});
        const std::size_t waitsBefore = waits().size();

        EXPECT_THAT(updater.UpdateFromDir(),
                    HasMessage("Could not validate PE file certificate, orchestrator not updated: Could not open "
                               "file: The system cannot find the file specified."))
            << c.name;

        EXPECT_THAT(journal, ElementsAre("stop", std::string("verify ") + kNewExe, "start with old")) << c.name;
        EXPECT_EQ(waits().size(), waitsBefore + 1);
        EXPECT_EQ(waits().back(), Duration(300s));
        EXPECT_EQ(files, (Files{{kServiceExe, "old"}, {kNewExe, "new"}})) << c.name;
        // Only lines at error level are compared. With a working start there are none, so the
        // failed check reaches the caller through the result and not as an error line.
        std::vector<std::string> errorLines;
        for (const std::string& line : log.journal.lines()) {
            if (line.starts_with("Error: ")) errorLines.push_back(line);
        }
        EXPECT_EQ(errorLines, c.errorLines) << c.name;
    }
}

TEST_F(UpdaterTest, AFailedBackupStartsTheOldProgramAgain) {
    struct Case {
        const char* name;
        Outcome start;
        std::string lastLine;
    };
    const Case cases[] = {
        {"start works", {}, "Warning: Update failed, starting the service with the program in place"},
        {"start fails", Error("The service did not start."),
         "Error: Could not start windows service: The service did not start."},
    };
    for (const Case& c : cases) {
        journal.clear();
        // The move fails at its first step, so the old program never leaves its place. There is
        // nothing to roll back, and the start follows without the recovery's minute.
        moveFailures[kServiceExe] = "Access is denied.";
        service.starts.queue({c.start});

        // The exit status stays the failure's.
        EXPECT_THAT(updater.UpdateFromDir(), HasMessage("Could not backup service exe file: Access is denied."))
            << c.name;
        // The fake notes a move before failing it, so the attempt is listed though no file
        // changed.
        EXPECT_THAT(journal, ElementsAre("stop", std::string("verify ") + kNewExe,
                                         std::string("move ") + kServiceExe + " -> " + kBackup, "start with old"))
            << c.name;
        EXPECT_EQ(log.journal.lines().back(), c.lastLine) << c.name;
    }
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
    // The cases differ in what is left of the new program. If the move in fails, it stays in the
    // update directory. If the start fails, it is already in the service's place, and the backup
    // moved over it leaves only "old".
    const Case cases[] = {
        {"move in fails", [](UpdaterTest& t) { t.moveFailures[kNewExe] = "Access is denied."; },
         "Warning: Could not move new binary, recovering: Access is denied.",
         {{kServiceExe, "old"}, {kNewExe, "new"}}},
        {"start fails", [](UpdaterTest& t) { t.service.starts.queue({Error("The service did not start.")}); },
         "Warning: Could not start windows service with the binary, recovering: The service did not start.",
         {{kServiceExe, "old"}}},
    };
    for (const Case& c : cases) {
        UpdaterTest& t = *this;
        // The case before has moved files and set failures, so all of it is put back before the
        // next one is arranged.
        files = {{kServiceExe, "old"}, {kNewExe, "new"}};
        moveFailures.clear();
        service.starts.clearQueue();
        journal.clear();
        log.journal.clear();
        c.arrange(t);

        // A rollback that succeeds here counts as success, unlike the one after a failed watch,
        // which returns an error.
        ASSERT_THAT(updater.UpdateFromDir(), IsOk()) << c.name;

        EXPECT_EQ(files, c.after) << c.name;
        EXPECT_EQ(journal.back(), "start with old") << c.name;
        EXPECT_EQ(waits().back(), Duration(60s)) << c.name;
        const std::vector<std::string> lines = log.journal.lines();
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.warning), lines.end()) << c.name;
        // The backup is moved back first and the minute's wait comes after it, as the last line
        // says; a start that works adds no line of its own.
        EXPECT_EQ(lines[lines.size() - 2], "Info: Recovering service binary from previous version") << c.name;
        EXPECT_EQ(lines.back(), "Info: Service binary recovered, starting service after 60 seconds") << c.name;
    }
}

// A start is tried once more after a failed move; after a start that was
// the last thing tried, nothing is.
TEST_F(UpdaterTest, RecoveryFailuresEndWithOneStartOfTheProgramInPlace) {
    struct Case {
        const char* name;
        std::function<void(UpdaterTest&)> arrange;
        std::string message;
        std::string lastStep;
        std::vector<Duration> pauses;
        Files after;
        std::vector<std::string> starts;
    };
    const Case cases[] = {
        // The path is asked for once more when recovery begins.
        {"exe path gone by recovery",
         [](UpdaterTest& t) {
             t.service.starts.queue({Error("The service did not start.")});
             // The first answer serves the update, the second the recovery. With no path there is
             // nowhere to move the backup, so the run ends with the new program in place and the
             // old one still in the backup.
             t.paths.serviceExePath.queue({std::string(kServiceExe), Error("no exe path")});
         },
         "Could not resolve service exe file: no exe path", "start with new", {},
         {{kServiceExe, "new"}, {kBackup, "old"}}, {"start with new"}},
        {"backup cannot go back",
         [](UpdaterTest& t) {
             t.service.starts.queue({Error("The service did not start.")});
             // This refusal is not the in-use kind, so the move is not repeated and no pause
             // arises. The new program is then started a second time, which works, yet the result
             // stays the failed move.
             t.moveFailures[kBackup] = "Access is denied.";
         },
         "Could not recover service exe file from backup: Access is denied.", "start with new", {},
         {{kServiceExe, "new"}, {kBackup, "old"}}, {"start with new", "start with new"}},
        {"old program does not start either",
         [](UpdaterTest& t) {
             // One failure for the new program and one for the old. The second comes after the
             // minute's wait, and no third start follows it.
             t.service.starts.queue({Error("The service did not start."), Error("The service did not start.")});
         },
         "Could not start windows service with recovered exe file: The service did not start.", "start with old",
         {Duration(60s)}, {{kServiceExe, "old"}}, {"start with new", "start with old"}},
    };
    for (const Case& c : cases) {
        UpdaterTest& t = *this;
        files = {{kServiceExe, "old"}, {kNewExe, "new"}};
        moveFailures.clear();
        journal.clear();
        const std::size_t waitsBefore = waits().size();
        c.arrange(t);

        EXPECT_THAT(updater.UpdateFromDir(), HasMessage(c.message)) << c.name;

        EXPECT_EQ(journal.back(), c.lastStep) << c.name;
        std::vector<std::string> starts;
        std::copy_if(journal.begin(), journal.end(), std::back_inserter(starts),
                     [](const std::string& step) { return step.starts_with("start"); });
        EXPECT_EQ(starts, c.starts) << c.name;
        const std::vector<Duration> all = waits();
        // Cuts off the pauses of earlier cases, so that each case is compared with its own alone.
        EXPECT_EQ(std::vector<Duration>(all.begin() + static_cast<std::ptrdiff_t>(waitsBefore), all.end()), c.pauses)
            << c.name;
        EXPECT_EQ(files, c.after) << c.name;
    }

    paths.serviceExePath = Error("no exe path");
    // Called directly, recovery asks for the service's path itself and hands that error back
    // before it touches the backup.
    EXPECT_THAT(updater.recoverFromPath(kBackup), HasMessage("Could not resolve service exe file: no exe path"));
}

// The new agent ran, and ended the record of the try as an agent offered
// the version it runs does; it then failed the watch.
TEST_F(UpdaterTest, ANewServiceThatDoesNotStayRunningIsStoppedRolledBackAndItsTryRecorded) {
    using servicecontrol::kStartPending;
    using servicecontrol::kStopped;
    struct Case {
        const char* name;
        std::vector<Result<servicecontrol::ServiceStatus>> queried;  // the last one repeats
        std::string why;
        Duration watched;
    };
    // The watched times follow from the 300 ms poll, with the first query made at once. Three
    // queries have two pauses between them, 600 ms; four have three, 900 ms. A service that stays
    // pending uses up the whole 60 seconds. In the last case each query says running, and only the
    // changed process id gives the restart away.
    const Case cases[] = {
        {"stops during the settle period",
         {running(100), running(100), servicecontrol::ServiceStatus{.currentState = kStopped}},
         "Service left the running state (state=1)", 600ms},
        {"never runs", {servicecontrol::ServiceStatus{.currentState = kStartPending}},
         "Service did not reach the running state within 60 seconds", 60s},
        {"started again by the recovery actions", {running(100), running(100), running(100), running(200)},
         "Service was started again as another process (process 100, then 200)", 900ms},
    };
    const registry::UpdateFailure tried{
        .version = "1.0.30000",
        .packageSha256 = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08",
        .at = WallTime(std::chrono::seconds(1'700'000'000)),
        .count = 2};
    // The fixture's updater has no settle time and would be content with the first running answer.
    // This one keeps the shipped waits, so the later queries are made at all.
    Updater watching{service, paths, verifier, disk, clock, settings, clock};
    for (const Case& c : cases) {
        files = {{kServiceExe, "old"}, {kNewExe, "new"}};
        journal.clear();
        log.journal.clear();
        ASSERT_THAT(settings.saveUpdateFailure(tried), IsOk());
        // The record is gone once the new agent has started. The updater can only write it back
        // after the failed watch if it read it before the start.
        service.onStartOfNew = [this] { ASSERT_THAT(settings.clearUpdateFailure(), IsOk()); };
        service.queries.clearQueue();
        // Queues all answers but the last, which becomes the standing one below. A case with a
        // single answer queues nothing. The list must not be empty, since back() needs an element.
        for (std::size_t i = 0; i + 1 < c.queried.size(); ++i) service.queries.queue({c.queried[i]});
        service.queries = c.queried.back();
        const std::size_t waitsBefore = waits().size();

        EXPECT_THAT(watching.UpdateFromDir(), HasMessage("New service did not stay running, rolled back: " + c.why))
            << c.name;

        // The second stop comes before the backup goes back, even where the service was last seen
        // stopped: the program's file must be free before it can be replaced.
        EXPECT_THAT(journal, ElementsAre("stop", std::string("verify ") + kNewExe,
                                         std::string("move ") + kServiceExe + " -> " + kBackup,
                                         std::string("move ") + kNewExe + " -> " + kServiceExe, "start with new",
                                         "stop", std::string("move ") + kBackup + " -> " + kServiceExe,
                                         "start with old"))
            << c.name;
        EXPECT_EQ(files, (Files{{kServiceExe, "old"}})) << c.name;
        const std::vector<Duration> all = waits();
        const std::vector<Duration> mine(all.begin() + static_cast<std::ptrdiff_t>(waitsBefore), all.end());
        // Guards the end() - 1 below, which needs at least one pause.
        ASSERT_FALSE(mine.empty()) << c.name;
        // All pauses but the last belong to the watch; the last is the recovery's minute.
        EXPECT_EQ(std::accumulate(mine.begin(), mine.end() - 1, Duration()), c.watched) << c.name;
        EXPECT_EQ(mine.back(), Duration(60s)) << c.name;
        // The try kept as the agent recorded it, dated when it failed: before
        // the recovery's minute.
        registry::UpdateFailure recorded = tried;
        // The clock has moved on by the recovery's 60 seconds since the failure, so they are taken
        // off again. Rounding down drops the part of a second that a watch of 600 ms or 900 ms can
        // leave, as the record is dated in whole seconds.
        recorded.at = std::chrono::floor<std::chrono::seconds>(clock.wallNow() - 60s);
        EXPECT_EQ(key.values["update_failure"], registry::formatUpdateFailure(recorded)) << c.name;
        const std::vector<std::string> lines = log.journal.lines();
        const std::string warning = "Warning: New service did not stay running, recovering: " + c.why;
        EXPECT_NE(std::find(lines.begin(), lines.end(), warning), lines.end())
            << c.name;
    }
}

TEST_F(UpdaterTest, AWatchFailureWithoutARecordOfTheTryIsSaidAndRecordsNothing) {
    // Stopped at the very first query, so the reason reads differently from that of a service
    // which had been running and then left that state.
    service.queries = servicecontrol::ServiceStatus{.currentState = servicecontrol::kStopped};

    EXPECT_THAT(updater.UpdateFromDir(),
                HasMessage("New service did not stay running, rolled back: Service stopped before it was running"));

    EXPECT_EQ(journal.back(), "start with old");
    // Version and package are known only from the agent's record. Without one the updater makes
    // nothing up, and the rollback and its error stay the same.
    EXPECT_FALSE(key.values.contains("update_failure"));
    const std::vector<std::string> lines = log.journal.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Warning: No record of the update's try, the failed update is not recorded"),
              lines.end());
}

// The stopped program's file is in use a moment longer; the move is tried
// again for a bounded time, then given up.
TEST_F(UpdaterTest, TheBackupGoesBackOnceTheStoppedProgramHasLetGoOfItsFile) {
    struct Case {
        const char* name;
        int movesInUse;
        std::string outcome;
        std::size_t moves;
        std::string lastStart;
    };
    // With two moves in use the third succeeds, so three are counted. With 1000 the time runs out
    // first: tries at 0, 300 ms and so on up to 9.9 s make 34, and one more makes 35. The backup
    // then stays where it is and the new program is started.
    const Case cases[] = {
        {"let go after two looks", 2,
         "New service did not stay running, rolled back: Service stopped before it was running", 3, "start with old"},
        {"held past ten seconds", 1000,
         "Could not recover service exe file from backup: The process cannot access the file because it is being used "
         "by another process.",
         35, "start with new"},
    };
    for (const Case& c : cases) {
        files = {{kServiceExe, "old"}, {kNewExe, "new"}};
        journal.clear();
        disk.movesInUse[kBackup] = c.movesInUse;
        service.queries = servicecontrol::ServiceStatus{.currentState = servicecontrol::kStopped};
        const Instant before = clock.now();

        EXPECT_THAT(updater.UpdateFromDir(), HasMessage(c.outcome)) << c.name;

        const std::string moveBack = std::string("move ") + kBackup + " -> " + kServiceExe;
        EXPECT_EQ(static_cast<std::size_t>(std::count(journal.begin(), journal.end(), moveBack)), c.moves) << c.name;
        EXPECT_EQ(journal.back(), c.lastStart) << c.name;
        // The tries span at most ten seconds, 300 ms apart.
        EXPECT_LE(clock.now() - before, Duration(10s + 60s)) << c.name;
    }
}

// A stop refused during the rollback is said, and the rollback goes on: the
// service may have stopped all the same.
TEST_F(UpdaterTest, ARollbackWhoseStopIsRefusedStillPutsTheBackupBack) {
    service.queries = servicecontrol::ServiceStatus{.currentState = servicecontrol::kStopped};
    // The first answer is for the stop that opens the update, the second for the one in the
    // rollback.
    service.controls.queue({Outcome(), Error("Access is denied.")});

    EXPECT_THAT(updater.UpdateFromDir(),
                HasMessage("New service did not stay running, rolled back: Service stopped before it was running"));

    // The refused stop appears once: the rollback does not repeat it after five seconds as the
    // update does with its own, but goes straight on to the move.
    EXPECT_THAT(journal, ElementsAre("stop", std::string("verify ") + kNewExe,
                                     std::string("move ") + kServiceExe + " -> " + kBackup,
                                     std::string("move ") + kNewExe + " -> " + kServiceExe, "start with new", "stop",
                                     std::string("move ") + kBackup + " -> " + kServiceExe, "start with old"));
    const std::vector<std::string> lines = log.journal.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Warning: Could not stop windows service: Access is denied."),
              lines.end());
}

}  // namespace
}  // namespace qo::update
