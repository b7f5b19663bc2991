/*
 * Runs the service's loop on a thread of its own and checks which cycles it runs, which statuses
 * it reports and what it logs as requests, ticks and errors arrive. A test builds a service whose
 * actions note themselves in a journal, starts it through the host, then advances the fake clock
 * and delivers requests. A delivery returns once the request is taken, not once it is handled, so
 * a test waits for the loop to settle or joins it before it looks at the results. The tests end
 * the loop with a stop or shutdown request and a join, after which values written on its thread
 * can be read without a lock.
 */
#include "service/orchestrator_service.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "logger/line_writer.h"
#include "logger/logger_core.h"
#include "logger/process_logger.h"

#include "support/fake_clock.h"
#include "support/fake_event_log.h"
#include "unit/service/fake_service_host.h"

namespace qo::service {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::control;
using testing::FakeServiceHost;

// The two pending states accept no controls, while running and paused accept the same set, 5.
// Fields left out here stay zero, as in the logged form {4 5 0 0 0 0 0}.
constexpr ServiceStatus kStartPendingReport{.currentState = 2, .controlsAccepted = 0};
constexpr ServiceStatus kRunningReport{.currentState = 4, .controlsAccepted = 5};
constexpr ServiceStatus kPausedReport{.currentState = 7, .controlsAccepted = 5};
constexpr ServiceStatus kStopPendingReport{.currentState = 3, .controlsAccepted = 0};

// The logger echoes every entry on standard error.
class StandardErrorCapture {
public:
    // GoogleTest allows one capture of standard error at a time, so two of these must not be alive
    // together while capturing.
    StandardErrorCapture() { ::testing::internal::CaptureStderr(); }
    ~StandardErrorCapture() {
        // Ends a capture whose text was not asked for, for example after a failed ASSERT; left
        // open, it would abort the next test that starts one.
        if (!taken_) ::testing::internal::GetCapturedStderr();
    }
    std::string text() {
        // Taking the text ends the capture, so this can be called once per object and sees only
        // what was written before the call.
        taken_ = true;
        return ::testing::internal::GetCapturedStderr();
    }

private:
    bool taken_ = false;
};

// The message is a whole entry: it ends its line.
MATCHER_P(HasLogLine, message, "") {
    // Only the end of the line is tied down: "Warning: second" followed by a newline matches
    // "second", but "second try" does not. Both line endings count, as the stream may be in text
    // mode.
    const std::string text(message);
    return arg.find(text + "\n") != std::string::npos || arg.find(text + "\r\n") != std::string::npos;
}

// Only these lines are the test's concern.
std::vector<std::string> unexpectedControlWarnings(const qo::testing::CapturedLog& log) {
    std::vector<std::string> warnings;
    for (const std::string& line : log.journal.lines()) {
        // rfind with position 0 looks at the start of the line only, so this is a prefix test.
        if (line.rfind("Warning: Unexpected control request #", 0) == 0) warnings.push_back(line);
    }
    return warnings;
}

// What the actions did, in order.
class Journal {
public:
    void add(std::string entry) {
        std::lock_guard lock(mutex_);
        entries_.push_back(std::move(entry));
        changed_.notify_all();
    }
    // For the tasks the run loop does not wait for; the real-time bound only
    // turns a missing entry into a failure instead of a hang.
    bool awaitCount(const std::string& entry, size_t count) {
        std::unique_lock lock(mutex_);
        // Waits in real time, not on the fake clock. More entries than asked for also satisfy it,
        // so a test that needs an exact number checks count() afterwards.
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] {
            return static_cast<size_t>(std::count(entries_.begin(), entries_.end(), entry)) >= count;
        });
    }
    std::vector<std::string> entries() const {
        std::lock_guard lock(mutex_);
        return entries_;
    }
    size_t count(const std::string& entry) const {
        std::lock_guard lock(mutex_);
        return static_cast<size_t>(std::count(entries_.begin(), entries_.end(), entry));
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> entries_;
};

class RunLoopTest : public ::testing::Test {
protected:
    // An agent cycle that records itself and then does `extra`.
    OrchestratorService makeService(std::function<void(Ticker&, ErrorQueue&)> extra = nullptr,
                                    std::chrono::seconds interval = 120s) {
        // The cycle and shutdown actions use the fixture through `this`, which holds because the
        // run loop is joined before the test ends. The maintenance action gets its own share of
        // the journal instead.
        return OrchestratorService(
            [this, extra](Ticker& ticker, ErrorQueue& errors) {
                // Time and entry are noted before `extra` runs, since `extra` may move the clock
                // or hold the cycle: a held cycle is already counted.
                cycleTimes.push_back(clock.now());
                journal->add("cycle");
                if (extra) extra(ticker, errors);
            },
            [shared = journal](ErrorQueue&) { shared->add("maintenance"); },
            [this] { journal->add("shutdown"); },
            [interval]() -> Result<std::chrono::seconds> { return interval; }, clock);
    }

    size_t cycles() const { return journal->count("cycle"); }

    qo::testing::FakeClock clock;
    // Keeps a reference to the clock, so the clock must be declared before it.
    FakeServiceHost host{clock};
    // Shared with the maintenance task, which may outlive the test.
    std::shared_ptr<Journal> journal = std::make_shared<Journal>();
    // Written by the run loop only, read after it has been joined.
    std::vector<Instant> cycleTimes;
};

// The parameter is the control code. Stop and shutdown must lead to the same end.
class StopLikeRequest : public RunLoopTest, public ::testing::WithParamInterface<std::uint32_t> {};

TEST_P(StopLikeRequest, RunsShutdownActionThenReportsStopPendingAndExitsWithZero) {
    OrchestratorService service = makeService();
    host.start(service);

    host.deliver(control(GetParam(), kRunningReport));
    const ExitCode exit = host.join();

    EXPECT_FALSE(exit.ssec);
    EXPECT_EQ(exit.code, 0u);
    EXPECT_THAT(host.statuses(), ElementsAre(kStartPendingReport, kRunningReport, kStopPendingReport));
    // The cycle at start has run although the request was sent straight away; the request starts
    // no further one.
    EXPECT_EQ(cycles(), 1u);
    EXPECT_EQ(journal->count("shutdown"), 1u);
}

INSTANTIATE_TEST_SUITE_P(StopAndShutdown, StopLikeRequest, ::testing::Values(1u, 5u));

// The first cycles hold until the test releases them; a tick falls due
// during the first, and a request is waiting when it ends.
class RequestWaitingAtATick : public RunLoopTest {
protected:
    OrchestratorService holdingService(int cyclesToHold) {
        cyclesToHold_ = cyclesToHold;
        // With 1 to hold, the first cycle waits for `release` and the second finds the count at 0
        // and goes through. The trace is noted before the wait, so it shows what had been handled
        // when the cycle began.
        return makeService([this](Ticker&, ErrorQueue&) {
            traceSeenByCycles.push_back(trace());
            if (cyclesToHold_-- > 0) release.receive();
        });
    }

    void deliverWhileATickFallsDueDuringTheFirstCycle(OrchestratorService& service, const ChangeRequest& request) {
        host.start(service);
        // The one waiter is the first cycle, held in release.receive(), so the loop is busy when
        // the clock moves.
        ASSERT_TRUE(clock.awaitWaiting(1));
        clock.advance(120s);
        // The loop cannot take the request while its cycle is held, so sending it from the test's
        // thread would block the release below.
        auto delivery = std::async(std::launch::async, [&] { host.deliver(request); });
        // The second waiter is the sender. Releasing the cycle before it waits would let the loop
        // see the tick alone, and the order under test would be left to chance.
        ASSERT_TRUE(clock.awaitWaiting(2));
        release.send(0);
        // Returns once the loop has taken the request, which need not mean it has been handled.
        delivery.get();
    }

    // What handling a request leaves: status reports and warnings.
    size_t trace() const { return host.reports().size() + unexpectedControlWarnings(log).size(); }

    qo::testing::CapturedLog log{"info"};
    Channel<int> release{clock};
    // Written by the run loop only, read after it has been joined.
    std::vector<size_t> traceSeenByCycles;

private:
    int cyclesToHold_ = 0;
};

class StopWaitingAtATick : public RequestWaitingAtATick, public ::testing::WithParamInterface<std::uint32_t> {};

// Both a tick and the request are ready when the first cycle ends. The stop wins: a second cycle
// would make the count 2.
TEST_P(StopWaitingAtATick, StopsWithoutRunningTheDueCycle) {
    OrchestratorService service = holdingService(1);
    deliverWhileATickFallsDueDuringTheFirstCycle(service, control(GetParam(), kRunningReport));
    host.join();

    EXPECT_EQ(cycles(), 1u);
    EXPECT_EQ(journal->count("shutdown"), 1u);
    EXPECT_THAT(host.statuses(), ElementsAre(kStartPendingReport, kRunningReport, kStopPendingReport));
}

INSTANTIATE_TEST_SUITE_P(StopAndShutdown, StopWaitingAtATick, ::testing::Values(1u, 5u));

struct WaitingRequestCase {
    const char* name;
    std::uint32_t cmd;
    size_t trace;  // reports and log lines its handling leaves
};

void PrintTo(const WaitingRequestCase& requestCase, std::ostream* os) { *os << requestCase.name; }

class OtherRequestWaitingAtATick : public RequestWaitingAtATick,
                                   public ::testing::WithParamInterface<WaitingRequestCase> {};

// Here the tick wins. The second cycle must start with the trace still at 2, and only after it is
// the request handled: an interrogate then adds two reports, making 4, a pause one report and a
// user-defined control one warning.
TEST_P(OtherRequestWaitingAtATick, WaitsForTheDueCycle) {
    OrchestratorService service = holdingService(1);
    deliverWhileATickFallsDueDuringTheFirstCycle(service, control(GetParam().cmd, kRunningReport));
    ASSERT_TRUE(host.settled());
    // Read before the stop is sent, as its stop pending report would add one to the trace.
    const size_t traceAfterwards = trace();
    host.deliver(control(1));
    host.join();

    // Start pending and running, and nothing of the request yet.
    EXPECT_THAT(traceSeenByCycles, ElementsAre(2u, 2u));
    EXPECT_EQ(traceAfterwards, 2u + GetParam().trace);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, OtherRequestWaitingAtATick,
    ::testing::Values(WaitingRequestCase{"Interrogate", 4, 2}, WaitingRequestCase{"Pause", 2, 1},
                      WaitingRequestCase{"UserDefined", 200, 1}),
    [](const ::testing::TestParamInfo<WaitingRequestCase>& testInfo) { return std::string(testInfo.param.name); });

// The interrogate has been taken but still waits behind the due cycle when the stop arrives. Had
// it been handled first, its two running reports would stand before stop pending.
TEST_F(RequestWaitingAtATick, AStopSentDuringTheDueCycleGoesBeforeTheRequestTakenBeforeIt) {
    OrchestratorService service = holdingService(2);
    deliverWhileATickFallsDueDuringTheFirstCycle(service, control(4, kRunningReport));
    // The second cycle holds.
    ASSERT_TRUE(clock.awaitWaiting(1));
    auto stop = std::async(std::launch::async, [&] { host.deliver(control(1)); });
    // The waiters are the held second cycle and the sender of the stop, so the stop is surely
    // pending when the cycle ends.
    ASSERT_TRUE(clock.awaitWaiting(2));
    release.send(0);
    stop.get();
    host.join();

    EXPECT_EQ(cycles(), 2u);
    EXPECT_THAT(host.statuses(), ElementsAre(kStartPendingReport, kRunningReport, kStopPendingReport));
}

TEST_F(RunLoopTest, StopPendingIsReportedOnlyAfterTheShutdownActionHasEnded) {
    // Written on the run loop's thread. The expected 2 are start pending and running; stop pending
    // becomes the third report only after the action.
    std::atomic<size_t> reportsWhenShutdownRan = 0;
    OrchestratorService service(
        [](Ticker&, ErrorQueue&) {}, [](ErrorQueue&) {},
        [&] { reportsWhenShutdownRan = host.reports().size(); },
        []() -> Result<std::chrono::seconds> { return 120s; }, clock);
    host.start(service);

    host.deliver(control(1));
    host.join();

    EXPECT_EQ(reportsWhenShutdownRan, 2u);
    EXPECT_EQ(host.reports().size(), 3u);
}

TEST_F(RunLoopTest, InterrogateReportsTheRequestsStatusTwiceAHundredMillisecondsApart) {
    OrchestratorService service = makeService();
    host.start(service);
    // Every field is set, so a report the service put together from its own state would not
    // compare equal to this one.
    const ServiceStatus asWindowsSawIt{.currentState = 4, .controlsAccepted = 5, .win32ExitCode = 4,
                                       .serviceSpecificExitCode = 5, .checkPoint = 1, .waitHint = 2, .processId = 3};

    host.deliver(control(4, asWindowsSawIt));
    host.deliver(control(1));
    host.join();

    const std::vector<testing::Report> reports = host.reports();
    ASSERT_EQ(reports.size(), 5u);
    EXPECT_EQ(reports[2].status, asWindowsSawIt);
    EXPECT_EQ(reports[3].status, asWindowsSawIt);
    // The test never advances the clock, so the 100 ms come from the handling of the request
    // alone.
    EXPECT_EQ(reports[3].at - reports[2].at, 100ms);
    EXPECT_EQ(reports[4].status, kStopPendingReport);
}

TEST_F(RunLoopTest, PauseAndContinueOnlyChangeTheReportedStateWhileCyclesGoOn) {
    OrchestratorService service = makeService();
    host.start(service);

    host.deliver(control(2, kRunningReport));
    // The pause has to be handled before the clock moves; otherwise the tick could fall due first
    // and the second cycle would not prove that cycles go on while paused.
    ASSERT_TRUE(host.settled());
    clock.advance(120s);
    ASSERT_TRUE(host.settled());
    EXPECT_EQ(cycles(), 2u);
    host.deliver(control(3, kPausedReport));
    host.deliver(control(1));
    host.join();

    EXPECT_THAT(host.statuses(), ElementsAre(kStartPendingReport, kRunningReport, kPausedReport,
                                             kRunningReport, kStopPendingReport));
}

TEST_F(RunLoopTest, CyclesRunAtStartAndThenOnePeriodApart) {
    const Instant created = clock.now();
    OrchestratorService service = makeService(nullptr, 30s);
    host.start(service);
    ASSERT_TRUE(host.settled());
    EXPECT_EQ(cycles(), 1u);

    // One second short of the period nothing may run; the next second completes the 30 s and
    // brings the second cycle.
    clock.advance(29s);
    ASSERT_TRUE(host.settled());
    EXPECT_EQ(cycles(), 1u);
    clock.advance(1s);
    ASSERT_TRUE(host.settled());
    EXPECT_EQ(cycles(), 2u);
    clock.advance(30s);
    ASSERT_TRUE(host.settled());
    host.deliver(control(1));
    host.join();

    EXPECT_THAT(cycleTimes, ElementsAre(created, created + 30s, created + 60s));
}

TEST_F(RunLoopTest, StartupMaintenanceStartsOnceAfterTheFirstCycle) {
    OrchestratorService service = makeService();
    host.start(service);
    // Maintenance runs on a thread that join() does not wait for, so the test waits for its entry
    // before it sends the stop.
    ASSERT_TRUE(journal->awaitCount("maintenance", 1));
    host.deliver(control(1));
    host.join();

    EXPECT_EQ(journal->entries().front(), "cycle");
    EXPECT_EQ(journal->count("maintenance"), 1u);
}

TEST_F(RunLoopTest, ATickHeldDuringALongFirstCycleRunsTheSecondAtOnceAndDropsTheRest) {
    const Instant created = clock.now();
    bool first = true;
    OrchestratorService service = makeService(
        [&](Ticker&, ErrorQueue&) {
            if (first) clock.advance(35s);  // three periods of 10 s fall due
            first = false;
        },
        10s);
    host.start(service);
    ASSERT_TRUE(host.settled());
    host.deliver(control(1));
    host.join();

    // Ticks fall due at 10, 20 and 30 s while the first cycle runs. One is kept and starts the
    // second cycle at 35 s; the other two are lost, or there would be more entries at 35 s.
    EXPECT_THAT(cycleTimes, ElementsAre(created, created + 35s));
}

TEST_F(RunLoopTest, UnexpectedControlIsWrittenFieldByFieldAndTheServiceGoesOn) {
    OrchestratorService service = makeService();
    host.start(service);
    StandardErrorCapture log;

    // The fields get different values so that a swap shows in the text: code 200, event type 7,
    // event data 8, the status in braces, then context 9.
    ChangeRequest userDefined = control(200, kRunningReport);
    userDefined.EventType = 7;
    userDefined.EventData = 8;
    userDefined.Context = 9;
    host.deliver(userDefined);
    host.deliver(control(1));
    host.join();

    EXPECT_THAT(log.text(), HasLogLine("Unexpected control request #{200 7 8 {4 5 0 0 0 0 0} 9}"));
    EXPECT_THAT(host.statuses(), ElementsAre(kStartPendingReport, kRunningReport, kStopPendingReport));
}

TEST_F(RunLoopTest, ErrorsOfCycleAndMaintenanceAreWrittenAsWarningsOneAtATime) {
    StandardErrorCapture log;
    OrchestratorService service(
        [](Ticker&, ErrorQueue& errors) {
            errors.send(Error::wrap("Failed to put status", Error("connection refused")));
            errors.send(Error("second"));
        },
        [shared = journal](ErrorQueue& errors) {
            errors.send(Error("Failed to update updater binary: no signature"));
            errors.send(Error("fourth"));
            shared->add("maintenance done");
        },
        [] {}, []() -> Result<std::chrono::seconds> { return 120s; }, clock);
    host.start(service);
    // The entry is added after both maintenance errors have been sent. Joining the run loop would
    // not wait for them.
    ASSERT_TRUE(journal->awaitCount("maintenance done", 1));
    host.deliver(control(1));
    host.join();

    // Read once, as taking the text ends the capture, and only after the join, when the cycle's
    // errors have been written as well.
    const std::string text = log.text();
    EXPECT_THAT(text, HasLogLine("Failed to put status: connection refused"));
    EXPECT_THAT(text, HasLogLine("Failed to update updater binary: no signature"));
}

// Notes the thread that writes each line.
class ThreadNotingLines final : public logger::LineWriter {
public:
    // Called from the cycle's and the maintenance's threads, hence the lock.
    void writeLine(std::string_view text) override {
        std::lock_guard lock(mutex_);
        lines_.emplace_back(std::this_thread::get_id(), std::string(text));
    }
    // The threads that wrote `text`, one for each time.
    std::vector<std::thread::id> writersOf(const std::string& text) const {
        std::lock_guard lock(mutex_);
        std::vector<std::thread::id> writers;
        for (const auto& [writer, line] : lines_) {
            // Compares the whole line, so the text asked for must include the "Warning: " prefix.
            if (line == text) writers.push_back(writer);
        }
        return writers;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<std::thread::id, std::string>> lines_;
};

// No thread waits for errors between the cycles: the cycle's and the
// maintenance's own threads write them, before they go on.
TEST_F(RunLoopTest, ErrorsAreWrittenByTheirSendersThreadBeforeItGoesOn) {
    qo::testing::LogJournal events;
    qo::testing::FakeEventLog eventLog(events);
    ThreadNotingLines lines;
    // Refers to the event log and the lines, so both are declared before it and outlive it.
    logger::Logger logger(eventLog, lines);
    (void)logger.initEventLog("Quorvane Orchestrator", "info");
    logger::setProcessLogger(&logger);
    const std::string cycleWarning = "Warning: Failed to put status: connection refused";
    const std::string maintenanceWarning = "Warning: Failed to update updater binary: no signature";
    std::thread::id cycleThread;
    std::thread::id maintenanceThread;
    std::vector<std::thread::id> writtenBeforeTheCycleWentOn;
    std::vector<std::thread::id> writtenBeforeTheMaintenanceWentOn;
    OrchestratorService service(
        [&](Ticker&, ErrorQueue& errors) {
            cycleThread = std::this_thread::get_id();
            errors.send(Error::wrap("Failed to put status", Error("connection refused")));
            // Looked up on the sending thread right after send returns. Had another thread been
            // given the writing, the list would be empty or hold that thread's id.
            writtenBeforeTheCycleWentOn = lines.writersOf(cycleWarning);
        },
        [&, shared = journal](ErrorQueue& errors) {
            maintenanceThread = std::this_thread::get_id();
            errors.send(Error("Failed to update updater binary: no signature"));
            writtenBeforeTheMaintenanceWentOn = lines.writersOf(maintenanceWarning);
            // The last thing the action does: once the test sees this entry, the locals written
            // above are complete and are no longer touched by this thread.
            shared->add("maintenance done");
        },
        [] {}, []() -> Result<std::chrono::seconds> { return 120s; }, clock);
    host.start(service);
    // Kept for later instead of asserted here: leaving the test now would skip the stop, the join
    // and the removal of a logger that lives on this stack.
    const bool maintenanceDone = journal->awaitCount("maintenance done", 1);
    host.deliver(control(1));
    host.join();
    // Done after the join, when the loop can no longer log, and before the logger goes out of
    // scope.
    logger::setProcessLogger(nullptr);

    ASSERT_TRUE(maintenanceDone);
    EXPECT_THAT(writtenBeforeTheCycleWentOn, ElementsAre(cycleThread));
    EXPECT_THAT(writtenBeforeTheMaintenanceWentOn, ElementsAre(maintenanceThread));
}

TEST_F(RunLoopTest, UnexpectedControlsAreWrittenAtMostOnceAMinuteWithTheCountLeftOut) {
    qo::testing::CapturedLog log{"info"};
    // The steps add up to 240 s, far below the 3600 s interval, so no tick comes between the
    // requests.
    OrchestratorService service = makeService(nullptr, 3600s);
    host.start(service);
    struct Step {
        std::chrono::seconds after;  // since the step before
        std::uint32_t cmd;
    };
    // At 0 s 200 is written. 201 and 202 at 30 s and 203 at 59 s are left out, so 204 at 60 s says
    // "3 more". 205 at 119 s is left out, so 206 at 120 s says "1 more". 207 at 240 s follows no
    // omission and carries no count.
    const Step steps[] = {{0s, 200}, {30s, 201}, {0s, 202}, {29s, 203}, {1s, 204},
                          {59s, 205}, {1s, 206}, {120s, 207}};
    for (const Step& step : steps) {
        clock.advance(step.after);
        host.deliver(control(step.cmd, kRunningReport));
        // Without this the next advance could come before the request is handled, and the minute
        // would be measured from the wrong time.
        ASSERT_TRUE(host.settled());
    }
    host.deliver(control(1));
    host.join();

    EXPECT_THAT(unexpectedControlWarnings(log),
                ElementsAre("Warning: Unexpected control request #{200 0 0 {4 5 0 0 0 0 0} 0}",
                            "Warning: Unexpected control request #{204 0 0 {4 5 0 0 0 0 0} 0} "
                            "(3 more since the last one written)",
                            "Warning: Unexpected control request #{206 0 0 {4 5 0 0 0 0 0} 0} "
                            "(1 more since the last one written)",
                            "Warning: Unexpected control request #{207 0 0 {4 5 0 0 0 0 0} 0}"));
}

// `stored` is what the interval reader returns, `period` what the ticker must then have, and
// `warned` whether the replacement is logged.
struct IntervalCase {
    const char* name;
    std::chrono::seconds stored;
    Duration period;
    bool warned;
};

void PrintTo(const IntervalCase& intervalCase, std::ostream* os) { *os << intervalCase.name; }

class CheckIntervalAtStart : public RunLoopTest, public ::testing::WithParamInterface<IntervalCase> {};

TEST_P(CheckIntervalAtStart, GivesTheTickerItsPeriod) {
    StandardErrorCapture log;
    // Starts at zero, which no case expects, so a cycle that never ran fails the comparison. It is
    // set on the run loop's thread and read after the join.
    Duration period{};
    OrchestratorService service = makeService([&](Ticker& ticker, ErrorQueue&) { period = ticker.period(); },
                                              GetParam().stored);
    host.start(service);
    host.deliver(control(1));
    host.join();

    EXPECT_EQ(period, GetParam().period);
    // The warning quotes the stored value, for example "Check interval of -5 seconds is out of
    // range, using 120 seconds".
    const std::string warning = "Check interval of " + std::to_string(GetParam().stored.count()) +
                                " seconds is out of range, using 120 seconds";
    if (GetParam().warned) {
        EXPECT_THAT(log.text(), HasLogLine(warning));
    } else {
        // Looks for the opening words alone, so a warning with any other number would be noticed
        // too.
        EXPECT_THAT(log.text(), Not(HasSubstr("Check interval")));
    }
}

// 30 s is used as it stands. Zero, a negative value and 200 years are each replaced by 120 s with
// a warning, and the service still starts.
INSTANTIATE_TEST_SUITE_P(
    Stored, CheckIntervalAtStart,
    ::testing::Values(IntervalCase{"Valid", 30s, 30s, false}, IntervalCase{"Zero", 0s, 120s, true},
                      IntervalCase{"Negative", -5s, 120s, true},
                      IntervalCase{"LongerThanTheClockCounts", std::chrono::seconds(std::chrono::hours(24 * 365 * 200)),
                                   120s, true}),
    [](const ::testing::TestParamInfo<IntervalCase>& testInfo) { return std::string(testInfo.param.name); });

}  // namespace
}  // namespace qo::service
