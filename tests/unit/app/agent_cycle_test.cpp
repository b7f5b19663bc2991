/*
 * Drives the agent cycle's three entry points, the status report, the start-up maintenance and the
 * stopping of the beats agents, over fakes that append to one shared journal, so that a test can
 * compare the order of steps across components. Errors travel through a queue to a collector and
 * are awaited by count before they are read. The clock is a fake that records the sleeps asked of
 * it, which lets waits of minutes be counted instead of endured. A second fixture puts the real
 * answer handling over a small map of service states, so that what one answer changes shows in the
 * next report and may cause another.
 */
#include "app/agent_cycle.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "handler/status_response.h"
#include "registry/settings_store.h"
#include "servicecontrol/service_codes.h"
#include "support/error_collector.h"
#include "support/fake_answer_handling.h"
#include "support/fake_beats.h"
#include "support/fake_clock.h"
#include "support/fake_config_installer.h"
#include "support/fake_event_log.h"
#include "support/fake_kept_connections.h"
#include "support/fake_management_server.h"
#include "support/fake_update_files.h"
#include "support/fake_update_offer.h"
#include "support/fake_updater_locks.h"
#include "support/memory_settings.h"

namespace qo::app {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using qo::testing::CapturedLog;
using qo::testing::ErrorCollector;
using qo::testing::FakeClock;

// The report, the answer handling, the update files and the beats played by
// the test, journalled in order.
class AgentCycleTest : public ::testing::Test {
protected:
    // The maintenance on a task of its own, once that task has begun.
    std::future<void> startMaintenance() {
        // The future has to be taken before the promise moves into the task, as a moved-from
        // promise has no shared state left. The lambda is mutable because set_value changes the
        // captured promise.
        std::promise<void> started;
        std::future<void> begun = started.get_future();
        auto maintenance = std::async(std::launch::async, [this, started = std::move(started)]() mutable {
            started.set_value();
            // The signal is given before this call, so a finished wait only says that the task
            // runs, not how far the maintenance has come. Tests must hold whichever step it has
            // reached.
            cycle.startupMaintenance(errors.queue());
        });
        begun.wait();
        // A future from std::async waits for its task when it is destroyed. A test that holds the
        // files lock therefore has to unlock it before this future goes away, or both would wait
        // for each other.
        return maintenance;
    }

    // A template because some tests script results, which may be errors, and others plain
    // responses; each is queued as a list of one.
    template <class Range>
    static void scriptReports(qo::testing::FakeManagementServer& to, const Range& scripted) {
        // Answers that an earlier case scripted but did not use up would otherwise be served first
        // in the next one.
        to.reports.clearQueue();
        for (const auto& next : scripted) to.reports.queue({next});
    }

    // The tag travels in Version, and the fake handling writes it back as "handle <tag>". The same
    // tag, put into the changes set, makes that answer count as one that changed a beats agent.
    static api::PutStatusResponse answer(const std::string& tag) {
        api::PutStatusResponse response;
        response.Version = tag;
        return response;
    }

    // Members are built in this order and destroyed in reverse. The journal has to stand before
    // the fakes that are built over it, and the cycle comes last because it takes nearly all the
    // others.
    FakeClock clock;
    Ticker ticker = Ticker::create(clock, 120s).value();
    ErrorCollector errors;
    // Captured at debug level, so that the messages that an info level would drop can be compared
    // too.
    CapturedLog log{"debug"};
    std::vector<std::string> journal;
    qo::testing::FakeManagementServer server{journal};
    qo::testing::FakeAnswerHandling answers{journal};
    qo::testing::FakeUpdateFiles files{journal};
    qo::testing::FakeBeatsController beats{journal};
    qo::testing::FakeKeptConnections connections{journal};
    update::UpdateCoordination coordination{clock};
    qo::testing::FakeUpdaterLocks updaterLocks{journal};
    qo::testing::MemorySettings truthKey;
    // Both of the store's parameters get the same memory key, so whatever it writes is found in
    // truthKey.values.
    registry::SettingsStore truth{truthKey, truthKey};
    // The one fake clock fills both clock parameters, so a wall time set by a test and the sleeps
    // it counts belong to the same object.
    AgentCycle cycle{server, answers, connections, files, beats, coordination, updaterLocks, truth, clock, clock};
};

// What an operator reads on the machine: the time of the last report the
// server accepted, and none for a report that failed.
TEST_F(AgentCycleTest, AnAcceptedReportWritesItsTimeAndAFailedOneWritesNothing) {
    scriptReports(server, std::vector<Result<api::PutStatusResponse>>{Error("Could not perform remote api call: x")});
    cycle.tellOrchestratorStatus(ticker, errors.queue());
    // Asked with contains, since operator[] would insert an empty value and so create the very
    // entry that must be absent.
    EXPECT_FALSE(truthKey.values.contains("last_report_utc"));

    // The seconds are 20803 whole days and 36000 s after 1970, which is 10:00 on 2026-12-16. The
    // extra 999 ms show that the fraction is cut off, not rounded up to 10:00:01.
    clock.setWallTime(WallTime{} + std::chrono::seconds(1797415200) + 999ms);
    scriptReports(server, std::vector<Result<api::PutStatusResponse>>{answer("a")});
    cycle.tellOrchestratorStatus(ticker, errors.queue());
    EXPECT_EQ(truthKey.values["last_report_utc"], "2026-12-16T10:00:00Z");

    // From here the report is accepted but its time cannot be saved, which must end up as an error
    // and not stop the cycle.
    truthKey.failWrite = true;
    scriptReports(server, std::vector<Result<api::PutStatusResponse>>{answer("b")});
    cycle.tellOrchestratorStatus(ticker, errors.queue());
    // The count runs over the whole test: the first error is the failed report at the top, the
    // second the failed write, hence index 1 below.
    ASSERT_TRUE(errors.awaitCount(2));
    EXPECT_EQ(errors.messages()[1],
              "Could not record the last report's time: Could not save a registry key value: Access is denied.");
    EXPECT_EQ(journal.back(), "close kept connections") << "the cycle goes on";
}

// The cycle repeats its report as long as the handling says that the answer changed something.
// With the answers "started" and "b" and only "started" among the changes, it reports, handles
// "started", reports again, handles "b" and stops. A failed report has no answer to handle and is
// not tried again, but the kept connections are closed in each of the cases.
TEST_F(AgentCycleTest, AReportIsHandedToTheHandlingAndRepeatedWhileBeatsChange) {
    struct Case {
        const char* name;
        std::vector<Result<api::PutStatusResponse>> reports;
        // Tags of the answers for which the fake handling says that a beats agent changed.
        std::set<std::string> changes;
        std::vector<std::string> journal;
        // Only the errors that this case adds, not those left by the cases before it.
        std::vector<std::string> errors;
    };
    const Case cases[] = {
        {"one report", {answer("a")}, {}, {"report with 1 repeat", "handle a", "close kept connections"}, {}},
        {"a change reports again at once",
         {answer("started"), answer("b")},
         {"started"},
         {"report with 1 repeat", "handle started", "report with 1 repeat", "handle b", "close kept connections"},
         {}},
        {"server unreachable",
         {Error("Could not perform remote api call: refused")},
         {},
         {"report with 1 repeat", "close kept connections"},
         {"Could not perform remote api call: refused"}},
        {"the repeat fails",
         {answer("stopped"), Error("Could not perform remote api call: refused")},
         {"stopped"},
         {"report with 1 repeat", "handle stopped", "report with 1 repeat", "close kept connections"},
         {"Could not perform remote api call: refused"}},
    };
    for (const Case& c : cases) {
        journal.clear();
        scriptReports(server, c.reports);
        answers.changes = c.changes;
        // The collector is shared by the cases and never emptied, so each case remembers where its
        // own errors begin.
        const std::size_t errorsBefore = errors.messages().size();

        cycle.tellOrchestratorStatus(ticker, errors.queue());

        EXPECT_EQ(journal, c.journal) << c.name;
        // Errors arrive through a queue, so the test waits until they are there. It must be an
        // ASSERT: with fewer messages than expected, the iterator below could point past the end
        // of the list.
        ASSERT_TRUE(errors.awaitCount(errorsBefore + c.errors.size())) << c.name;
        const std::vector<std::string> messages = errors.messages();
        // Comparing the whole tail also catches an error too many, which waiting for a count would
        // not. The cast is there because iterator offsets are signed.
        EXPECT_EQ(std::vector<std::string>(messages.begin() + static_cast<std::ptrdiff_t>(errorsBefore),
                                           messages.end()),
                  c.errors)
            << c.name;
    }
}

// The real answer handling over beats agents that the test plays; each
// report shows the states that the handling before it left.
class RepeatTest : public AgentCycleTest {
protected:
    // Each report shows the states the test keeps.
    class StateReportingServer final : public qo::testing::FakeManagementServer {
    public:
        explicit StateReportingServer(RepeatTest& test) : FakeManagementServer(test.journal), test_(test) {}

        // Writes the states as they are at the moment of the report, before the answer is taken
        // from the script. The journal thus proves that a repeated report already shows what the
        // handling before it did.
        Result<api::PutStatusResponse> PutStatus(int) override {
            journal_.push_back("report filebeat " + word(test_.states["filebeat"]) + ", winlogbeat " +
                               word(test_.states["winlogbeat"]));
            return reports.next();
        }

    private:
        RepeatTest& test_;
    };

    // The service manager's part: a start leaves the beats agent running
    // unless it dies at once, a stop leaves it stopped.
    class StateKeepingController final : public qo::testing::FakeBeatsController {
    public:
        explicit StateKeepingController(RepeatTest& test) : FakeBeatsController(test.journal), test_(test) {}

        Outcome Start(const beats::BeatsType& type) override {
            // The base class journals the call and supplies the outcome, which is passed on as it
            // is; the kept state changes whatever that outcome says.
            Outcome started = FakeBeatsController::Start(type);
            // A service that dies at once is modelled by leaving the state alone: the start
            // succeeds, yet the next report still says stopped and the handling starts it again.
            if (!test_.diesAfterStart) test_.states[type] = servicecontrol::kRunning;
            return started;
        }

        Outcome Stop(const beats::BeatsType& type) override {
            Outcome stopped = FakeBeatsController::Stop(type);
            test_.states[type] = servicecontrol::kStopped;
            return stopped;
        }

    private:
        RepeatTest& test_;
    };

    // The states the test keeps; reads are not journalled.
    class StateReader final : public qo::testing::FakeBeatsInspector {
    public:
        explicit StateReader(RepeatTest& test) : test_(test) {}

        Result<beats::State> GetState(const beats::BeatsType& type) override {
            // at() throws for a beats agent whose state the test did not set, where operator[]
            // would quietly add one with state 0.
            return beats::State{test_.states.at(type)};
        }

    private:
        RepeatTest& test_;
    };

    // Any state other than running reads as stopped, which is enough here because the tests keep
    // only these two.
    static std::string word(std::uint32_t state) { return state == servicecontrol::kRunning ? "running" : "stopped"; }

    // The third value of each detail is the wanted state, which the real handling weighs against
    // what the inspector reads from the kept states.
    static api::PutStatusResponse wanting(const std::string& filebeat, const std::string& winlogbeat) {
        api::PutStatusResponse response;
        response.Agent.Agents["filebeat"] = api::PutStatusResponseAgentDetail{"", "", filebeat};
        response.Agent.Agents["winlogbeat"] = api::PutStatusResponseAgentDetail{"", "", winlogbeat};
        return response;
    }

    qo::testing::MemorySettings registry;
    registry::SettingsStore settings{registry, registry};
    std::map<std::string, std::uint32_t> states;
    bool diesAfterStart = false;
    // The parts below take the fixture itself and only bind a reference to it while it is being
    // built. They read states and diesAfterStart later, when the cycle calls them.
    StateReader inspector{*this};
    StateKeepingController controller{*this};
    qo::testing::FakeConfigInstaller configs;
    qo::testing::FakeUpdateOffer updates;
    handler::StatusResponseHandler realAnswers{settings, inspector, controller, configs, updates};
    StateReportingServer reportingServer{*this};
    // Built without the journal, so closing the connections leaves no line in the journals of
    // these tests.
    qo::testing::FakeKeptConnections ownConnections;
    // Takes the same controller that the answer handling uses, so starts and stops from either
    // side change the same states.
    AgentCycle repeatingCycle{reportingServer, realAnswers, ownConnections, files, controller, coordination,
                              updaterLocks, settings, clock, clock};
};

// One report and at most three repeats make four reports in a cycle. In the flipping case filebeat
// goes stopped, running, stopped, running, and each answer asks for the opposite. After the fourth
// answer is handled there is no fifth report, only a warning that leaves the rest to the next
// tick.
TEST_F(RepeatTest, AChangeOfAnyBeatsAgentIsReportedAtOnceAtMostThreeTimesACycle) {
    const api::PutStatusResponse bothRunning = wanting("running", "running");
    const api::PutStatusResponse filebeatRunning = wanting("running", "");
    const api::PutStatusResponse filebeatStopped = wanting("stopped", "");
    struct Case {
        const char* name;
        std::uint32_t filebeat;
        std::uint32_t winlogbeat;
        bool diesAfterStart;
        // The last two cases script six answers although four are used, so it is the cycle's own
        // limit that ends them and not a script that has run out.
        std::vector<api::PutStatusResponse> answers;
        std::vector<std::string> journal;
        // Whether the cycle stops at its limit and says so in the log, exactly once.
        bool givesUp;
    };
    const Case cases[] = {
        {"filebeat started, nothing to do for winlogbeat",
         servicecontrol::kStopped, servicecontrol::kRunning, false,
         {bothRunning, bothRunning, bothRunning},
         {"report filebeat stopped, winlogbeat running", "start filebeat",
          "report filebeat running, winlogbeat running"},
         false},
        {"winlogbeat stopped, nothing to do for filebeat",
         servicecontrol::kRunning, servicecontrol::kRunning, false,
         {wanting("running", "stopped"), wanting("running", "stopped")},
         {"report filebeat running, winlogbeat running", "stop winlogbeat",
          "report filebeat running, winlogbeat stopped"},
         false},
        {"the server keeps flipping the wanted state",
         servicecontrol::kStopped, servicecontrol::kRunning, false,
         {filebeatRunning, filebeatStopped, filebeatRunning, filebeatStopped, filebeatRunning, filebeatStopped},
         {"report filebeat stopped, winlogbeat running", "start filebeat",
          "report filebeat running, winlogbeat running", "stop filebeat",
          "report filebeat stopped, winlogbeat running", "start filebeat",
          "report filebeat running, winlogbeat running", "stop filebeat"},
         true},
        {"filebeat dies after every start",
         servicecontrol::kStopped, servicecontrol::kRunning, true,
         {filebeatRunning, filebeatRunning, filebeatRunning, filebeatRunning, filebeatRunning, filebeatRunning},
         {"report filebeat stopped, winlogbeat running", "start filebeat",
          "report filebeat stopped, winlogbeat running", "start filebeat",
          "report filebeat stopped, winlogbeat running", "start filebeat",
          "report filebeat stopped, winlogbeat running", "start filebeat"},
         true},
    };
    for (const Case& c : cases) {
        journal.clear();
        // The warning is counted for each case, so lines from the case before have to go.
        log.journal.clear();
        // Assigning the whole map resets both agents, whatever the starts and stops of the
        // previous case left behind.
        states = {{"filebeat", c.filebeat}, {"winlogbeat", c.winlogbeat}};
        diesAfterStart = c.diesAfterStart;
        scriptReports(reportingServer, c.answers);

        repeatingCycle.tellOrchestratorStatus(ticker, errors.queue());

        EXPECT_EQ(journal, c.journal) << c.name;
        const std::vector<std::string> lines = log.journal.lines();
        EXPECT_EQ(std::count(lines.begin(), lines.end(),
                             "Warning: Beats state keeps changing, reporting again at the next tick"),
                  c.givesUp ? 1 : 0)
            << c.name;
    }
    // Giving up is a line in the log and not an error on the queue.
    EXPECT_THAT(errors.messages(), IsEmpty());
}

// The steps do not depend on each other: a failed installation of the updater still lets the
// clean-up run, and the updater lock is released in either case. The second half fails the
// clean-up instead.
TEST_F(AgentCycleTest, MaintenanceWaitsTenSecondsThenRunsBothStepsWhateverTheFirstGives) {
    files.installs = Error("Could not validate PE file certificate: wrong publisher");
    auto maintenance = std::async(std::launch::async, [&] { cycle.startupMaintenance(errors.queue()); });
    maintenance.get();

    // Checked before the second run below, because the clock goes on collecting sleeps.
    EXPECT_THAT(clock.sleeps(), ElementsAre(Duration(10s)));
    EXPECT_THAT(journal, ElementsAre("take updater lock", "install updater", "clean up", "release updater lock"));
    ASSERT_TRUE(errors.awaitCount(1));
    EXPECT_THAT(errors.messages(), ElementsAre("Could not validate PE file certificate: wrong publisher"));

    journal.clear();
    files.installs = Outcome{};
    files.cleanups = Error("Could not remove previous backup file: Access is denied.");
    // A second call runs the whole maintenance again, lock included, so having run once does not
    // switch it off here.
    cycle.startupMaintenance(errors.queue());
    EXPECT_THAT(journal, ElementsAre("take updater lock", "install updater", "clean up", "release updater lock"));
    ASSERT_TRUE(errors.awaitCount(2));
    EXPECT_EQ(errors.messages().back(), "Could not remove previous backup file: Access is denied.");
}

TEST_F(AgentCycleTest, MaintenanceWaitsWhileAnUpdateHoldsTheUpdateFiles) {
    // Held by the test's own thread, in the place of an update that is still working with the
    // files.
    std::unique_lock held(coordination.filesLock());
    auto maintenance = startMaintenance();

    // This wait uses real time, while the maintenance sleeps on the fake clock, so 200 ms without
    // an end mean that it is blocked on the files lock.
    EXPECT_EQ(maintenance.wait_for(200ms), std::future_status::timeout);
    // Not even the updater lock has been tried, which fixes the order of the two: the files lock
    // first, the updater lock second.
    EXPECT_THAT(journal, IsEmpty());

    held.unlock();
    // Waiting for the task before reading the journal keeps the two threads from using it at the
    // same time.
    maintenance.get();
    EXPECT_THAT(journal, ElementsAre("take updater lock", "install updater", "clean up", "release updater lock"));
}

// The updater that started this agent watches it, and rolls back from the
// backup, while it holds its lock.
TEST_F(AgentCycleTest, MaintenanceRemovesNothingWhileAnUpdaterHoldsItsLock) {
    // The first three tries find the lock held and the fourth gets it.
    updaterLocks.triesHeldByAnUpdater = 3;

    cycle.startupMaintenance(errors.queue());

    EXPECT_THAT(journal, ElementsAre("take updater lock (held by an updater)", "take updater lock (held by an updater)",
                                     "take updater lock (held by an updater)", "take updater lock", "install updater",
                                     "clean up", "release updater lock"));
    // The first sleep is the start-up delay; then comes one of two seconds after each of the three
    // failed tries.
    EXPECT_THAT(clock.sleeps(), ElementsAre(Duration(10s), Duration(2s), Duration(2s), Duration(2s)));
    EXPECT_THAT(errors.messages(), IsEmpty());
}

TEST_F(AgentCycleTest, AnUpdaterThatKeepsItsLockLeavesTheMaintenanceToTheCyclesAfterTheWait) {
    // Far more than the maintenance tries, so the lock stays held through the whole wait.
    updaterLocks.triesHeldByAnUpdater = 1'000'000;
    cycle.startupMaintenance(errors.queue());

    // Ten minutes of looks every two seconds, the first and the last included.
    const std::vector<Duration> sleeps = clock.sleeps();
    // 300 sleeps of 2 s are 600 s, and they lie between 301 looks.
    EXPECT_EQ(std::count(sleeps.begin(), sleeps.end(), Duration(2s)), 300);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "take updater lock (held by an updater)"), 301);
    EXPECT_THAT(log.journal.lines(),
                ElementsAre("Info: An updater holds its lock, the start-up maintenance is left to a later cycle"));

    // Each cycle looks once, before its report, until the lock is had.
    journal.clear();
    scriptReports(server, std::vector<Result<api::PutStatusResponse>>{answer("a"), answer("b"), answer("c")});
    // Now only the next try fails. The first cycle looks, finds the lock held and reports all the
    // same; the second gets the lock and does the maintenance before its report; the third no
    // longer looks, as nothing is left over.
    updaterLocks.triesHeldByAnUpdater = 1;
    cycle.tellOrchestratorStatus(ticker, errors.queue());
    cycle.tellOrchestratorStatus(ticker, errors.queue());
    cycle.tellOrchestratorStatus(ticker, errors.queue());
    EXPECT_THAT(journal, ElementsAre("take updater lock (held by an updater)", "report with 1 repeat", "handle a",
                                     "close kept connections", "take updater lock", "install updater", "clean up",
                                     "release updater lock", "report with 1 repeat", "handle b",
                                     "close kept connections", "report with 1 repeat", "handle c",
                                     "close kept connections"));
    EXPECT_THAT(errors.messages(), IsEmpty());
}

// As the updater without its lock: a lock that cannot be looked at would
// otherwise keep the update's remains for good.
TEST_F(AgentCycleTest, ALockThatCannotBeTakenIsReportedAndTheMaintenanceRuns) {
    // A failure to take the lock is something other than a lock that is held: it is not tried
    // again.
    updaterLocks.failure = Error("Access is denied.");

    cycle.startupMaintenance(errors.queue());

    // No release follows, because no lock was had.
    EXPECT_THAT(journal, ElementsAre("take updater lock (failed)", "install updater", "clean up"));
    ASSERT_TRUE(errors.awaitCount(1));
    EXPECT_THAT(errors.messages(), ElementsAre("Could not make sure that no updater runs: Access is denied."));
}

// An update that was extracting while the maintenance waited for the files
// has handed them to the updater: removing them would leave the updater
// without the new program.
TEST_F(AgentCycleTest, MaintenanceLeavesTheFilesToAnUpdaterStartedWhileItWaited) {
    std::unique_lock held(coordination.filesLock());
    auto maintenance = startMaintenance();
    // Said while the files lock is still held. Wherever the maintenance has got to, it can pass
    // that lock only after this, so it is bound to find the files handed over.
    coordination.updaterStarted();
    held.unlock();
    maintenance.get();

    // The updater lock is not tried either; the maintenance ends as soon as it sees that the files
    // are handed over.
    EXPECT_THAT(journal, IsEmpty());
    EXPECT_THAT(log.journal.lines(),
                ElementsAre("Info: The update files are handed to the updater, the start-up maintenance leaves them to it"));
    EXPECT_THAT(errors.messages(), IsEmpty());
}

TEST_F(AgentCycleTest, StoppingTriesBothBeatsAndOnlyLogsFailures) {
    // The outcomes are used in order: the failure goes to filebeat, the success to winlogbeat,
    // which must still get its stop.
    beats.stops.queue({Error("Service [filebeat] can not be stopped"), Outcome{}});

    cycle.stopBeatsAgents();

    EXPECT_THAT(journal, ElementsAre("stop filebeat", "stop winlogbeat"));
    // Both lines are debug messages, written as "Info:" when the level is debug; the test below
    // shows them gone at info level.
    EXPECT_THAT(log.journal.lines(),
                ElementsAre("Info: Stopping windows service and beats agents",
                            "Info: Error stopping beats agent filebeat: Service [filebeat] can not be stopped"));
    EXPECT_THAT(errors.messages(), IsEmpty());
}

TEST_F(AgentCycleTest, AtInfoLevelAFailedStopWritesNothing) {
    // Captures at info level in place of the fixture's debug log while this test runs.
    CapturedLog infoLog{"info"};
    // The failure is on the second agent this time, so a failed stop of either one is covered by
    // the two tests.
    beats.stops.queue({Outcome{}, Error("Service [winlogbeat] can not be stopped")});

    cycle.stopBeatsAgents();

    EXPECT_THAT(infoLog.journal.records(), IsEmpty());
}

}  // namespace
}  // namespace qo::app
