// The ways the run loop ends the whole process.
#include "service/orchestrator_service.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>

#include "logger/logger.h"
#include "logger/process_logger.h"
#include "support/fake_clock.h"
#include "support/fake_event_log.h"
#include "unit/service/fake_service_host.h"

namespace qo::service {
namespace {

using namespace std::chrono_literals;
using ::testing::AllOf;
using ::testing::ExitedWithCode;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::control;

// Writes lines on standard error, but the first warning line fails.
class FailingFirstWarning final : public logger::LineWriter {
public:
    void writeLine(std::string_view text) override {
        // The flag is set before the throw, so the failure happens once: the writer has to work
        // again when the panic that describes it is logged.
        if (!failed_ && text.rfind("Warning: ", 0) == 0) {
            failed_ = true;
            throw std::runtime_error("standard error is gone");
        }
        // A string_view need not end in a null character, so its length is passed as the
        // precision.
        std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
        std::fflush(stderr);
    }

private:
    bool failed_ = false;
};

class RunLoopDeathTest : public ::testing::Test {
protected:
    // The threadsafe style runs the test binary afresh for the dying process instead of merely
    // forking it; these tests start threads, and a forked child would keep only the calling one.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

    // Runs `service` in the dying process, each status report echoed on
    // standard error so the test sees what was reported before the end.
    void runToTheEnd(const std::string& level, OrchestratorService& service, bool deliverStop) {
        (void)logger::InitEventLog("Quorvane Orchestrator tests", level);
        ChangeQueue requests(clock);
        std::thread stopper;
        // The queue is unbuffered, so a send holds its thread until Execute takes the request.
        // Execute runs on this thread, so the stop has to come from another.
        if (deliverStop) stopper = std::thread([&] { requests.send(control(1)); });
        service.Execute({}, requests, [](const ServiceStatus& status) {
            // Prints state and accepted controls, for example "status 4/5" for running; the
            // matchers below look for this form.
            std::fprintf(stderr, "status %u/%u\n", static_cast<unsigned>(status.currentState),
                         static_cast<unsigned>(status.controlsAccepted));
            std::fflush(stderr);
        });
        if (stopper.joinable()) stopper.join();
        std::fprintf(stderr, "Execute returned\n");
        std::fflush(stderr);
        // Reached only if Execute returns. Status 0 then fails every ExitedWithCode(1), and _Exit
        // runs no static destructors that could still change the outcome.
        std::_Exit(0);
    }

    qo::testing::FakeClock clock;
};

// The reader returns an error here rather than throwing. Start pending (2/0) and running (4/5)
// have been reported by then, but no cycle has run. No stop is sent, so the end comes from the
// failed read alone.
TEST_F(RunLoopDeathTest, CheckIntervalThatIsNotANumberEndsTheProcessAfterRunningWasReported) {
    OrchestratorService service(
        [](Ticker&, ErrorQueue&) { std::fprintf(stderr, "cycle ran\n"); }, [](ErrorQueue&) {}, [] {},
        []() -> Result<std::chrono::seconds> {
            return Error::wrap("Failed to read check interval", Error("not a number: \"soon\""));
        },
        clock);
    EXPECT_EXIT(runToTheEnd("info", service, false), ExitedWithCode(1),
                AllOf(HasSubstr("status 2/0"), HasSubstr("status 4/5"),
                      HasSubstr("Failed to read check interval: not a number: \"soon\""), Not(HasSubstr("cycle ran"))));
}

// Where the exception comes from. With ReporterLogging the cycle only sends an error; the
// exception is thrown by the line writer while the resulting warning is being written.
enum class Thrower { CheckIntervalReader, FirstCycle, TickCycle, ShutdownAction, StartupMaintenance, ReporterLogging };

// The level is what the dying process logs at, and `written` tells whether the panic text is
// expected there: in these cases it is at debug, but not at info or error.
struct GuardCase {
    const char* name;
    Thrower thrower;
    const char* level;
    bool written;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the name of a failing
// case instead of the bytes of the struct.
void PrintTo(const GuardCase& guardCase, std::ostream* os) { *os << guardCase.name; }

class FailureGuard : public RunLoopDeathTest, public ::testing::WithParamInterface<GuardCase> {};

TEST_P(FailureGuard, EndsTheProcessWithStatusOneReportingNothingMore) {
    const Thrower thrower = GetParam().thrower;
    int cyclesRun = 0;
    OrchestratorService service(
        [&](Ticker& ticker, ErrorQueue& errors) {
            ++cyclesRun;
            if (thrower == Thrower::FirstCycle) throw std::runtime_error("first cycle broke");
            // The first cycle gets past this with a count of 1 and moves the clock on by one
            // period, 120 s, so a tick falls due. The second cycle then starts with a count of 2
            // and throws.
            if (thrower == Thrower::TickCycle && cyclesRun == 2) throw std::runtime_error("tick cycle broke");
            if (thrower == Thrower::TickCycle) clock.advance(ticker.period());
            if (thrower == Thrower::ReporterLogging) errors.send(Error("Failed to put status: refused"));
        },
        [&](ErrorQueue&) {
            if (thrower == Thrower::StartupMaintenance) throw std::runtime_error("maintenance broke");
        },
        [&] {
            // An int is no std::exception and has no what(), hence the expected text "unknown
            // exception".
            if (thrower == Thrower::ShutdownAction) throw 42;
        },
        [&]() -> Result<std::chrono::seconds> {
            if (thrower == Thrower::CheckIntervalReader) throw std::length_error("interval broke");
            return 120s;
        },
        clock);
    // The shutdown action runs only on a stop request; the other places are reached without any
    // request.
    const bool deliverStop = thrower == Thrower::ShutdownAction;
    // Evaluated inside EXPECT_EXIT, so the body runs in the dying process alone and the logger it
    // installs does not reach the test's own process.
    const auto run = [&] {
        if (thrower == Thrower::ReporterLogging) {
            // Never destroyed: the process ends under it.
            auto* journal = new qo::testing::LogJournal;
            auto* lines = new FailingFirstWarning;
            logger::setProcessLogger(new logger::Logger(*new qo::testing::FakeEventLog(*journal), *lines));
        }
        runToTheEnd(GetParam().level, service, deliverStop);
    };

    const std::string panic = "Panicking - error: ";
    // The last branch stands for StartupMaintenance; a new Thrower without a branch of its own
    // would be given that text too.
    const std::string described = thrower == Thrower::CheckIntervalReader ? "interval broke"
                                  : thrower == Thrower::FirstCycle        ? "first cycle broke"
                                  : thrower == Thrower::TickCycle         ? "tick cycle broke"
                                  : thrower == Thrower::ShutdownAction    ? "unknown exception"
                                  : thrower == Thrower::ReporterLogging   ? "standard error is gone"
                                                                          : "maintenance broke";
    if (GetParam().written) {
        // "status 3/" would be the stop pending report. For the shutdown action its absence shows
        // that the exception ended the process before the report that normally follows.
        EXPECT_EXIT(run(), ExitedWithCode(1),
                    AllOf(HasSubstr(panic + described), Not(HasSubstr("status 3/")), Not(HasSubstr("Execute returned"))));
    } else {
        // The process ends in the same way, but at this level the panic text must not appear, so
        // the exit status is the only sign of the failure.
        EXPECT_EXIT(run(), ExitedWithCode(1),
                    AllOf(Not(HasSubstr(panic)), Not(HasSubstr("status 3/")), Not(HasSubstr("Execute returned"))));
    }
}

// The case names become part of the test names, so they must be unique and consist of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Failures, FailureGuard,
    ::testing::Values(GuardCase{"CheckIntervalReaderAtDebug", Thrower::CheckIntervalReader, "debug", true},
                      GuardCase{"FirstCycleAtDebug", Thrower::FirstCycle, "debug", true},
                      GuardCase{"FirstCycleAtInfo", Thrower::FirstCycle, "info", false},
                      GuardCase{"TickCycleAtDebug", Thrower::TickCycle, "debug", true},
                      GuardCase{"ShutdownActionAtDebug", Thrower::ShutdownAction, "debug", true},
                      GuardCase{"ShutdownActionAtError", Thrower::ShutdownAction, "error", false},
                      GuardCase{"StartupMaintenanceAtDebug", Thrower::StartupMaintenance, "debug", true},
                      GuardCase{"ReporterLoggingAtDebug", Thrower::ReporterLogging, "debug", true},
                      GuardCase{"ReporterLoggingAtInfo", Thrower::ReporterLogging, "info", false}),
    [](const ::testing::TestParamInfo<GuardCase>& testInfo) { return std::string(testInfo.param.name); });

}  // namespace
}  // namespace qo::service
