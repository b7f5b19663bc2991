/*
 * Tests the control of the two beats services over a scripted service manager, a fake clock and a
 * fake program launcher. Start and Stop work in rounds: read the state, send a request if it is
 * not the wanted one, sleep two seconds and read again, for at most five rounds. Restart is a stop
 * followed by a start, so its scripted states are shared out between the two. GetVersion and
 * TestConfig run the agent's executable and leave the manager alone; the version text is kept for
 * as long as the identity of the file stays the same.
 */
#include "beats/beats_control.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "beats/errors.h"
#include "servicecontrol/errors.h"
#include "support/fake_clock.h"
#include "support/fake_event_log.h"
#include "support/fake_file_identities.h"
#include "support/fake_install_paths.h"
#include "support/fake_program_launcher.h"
#include "support/fake_service_manager.h"
#include "support/result_matchers.h"

namespace qo::beats {
namespace {

using namespace std::chrono_literals;
using ::testing::Not;
using qo::testing::HasKind;
using qo::testing::HasMessage;
using qo::testing::HoldsSystemError;
using qo::testing::IsOk;
using servicecontrol::kRunning;
using servicecontrol::kStartPending;
using servicecontrol::kStopped;
using servicecontrol::kStopPending;
using servicecontrol::ServiceDoesNotExistError;
using servicecontrol::testing::FakeServiceManager;
using servicecontrol::testing::fakeSystemError;
using qo::testing::FakeProgramLauncher;

// The control code for a stop, as the fake manager records it.
constexpr std::uint32_t kStop = 1;

// Spells out the expected layout independently of the code under test: the agent's name is both
// the folder and the program, as in beats\filebeat\filebeat.exe.
std::string exePathOf(const BeatsType& type) {
    return "C:\\Program Files\\Quorvane Orchestrator\\beats\\" + type + "\\" + type + ".exe";
}

// The beats control over fakes of everything it reaches.
struct World {
    // Runs at the end of each test that has a World, so the rule needs no line of its own there.
    // It has to be an EXPECT, since the ASSERT macros return and cannot be used in a destructor.
    ~World() { EXPECT_TRUE(launcher.detached.empty()) << "the beats control started a program detached"; }

    FakeServiceManager manager;
    qo::testing::FakeClock clock;
    FakeProgramLauncher launcher;
    qo::testing::FakeBeatsPaths paths;
    qo::testing::FakeFileIdentities identities;
    // Last, because it is built over the members above and must be gone before they are.
    BeatsControl control{manager, clock, launcher, paths, identities};

    // A service handle has to be closed before the manager handle it was opened from; the fake
    // counts the closes that break this order.
    void expectEveryHandleClosedServiceFirst() const {
        EXPECT_EQ(manager.openHandles(), 0) << "a handle stayed open";
        EXPECT_EQ(manager.closedOutOfOrder, 0) << "a manager was closed before its service";
    }
};

using Operation = std::function<Outcome(BeatsControl&)>;

// These helpers give all operations one type, so that a table can mix them. The name is captured
// by value because the operation is run long after the argument is gone.
Operation startOf(const BeatsType& type) {
    return [type](BeatsControl& control) { return control.Start(type); };
}
Operation stopOf(const BeatsType& type) {
    return [type](BeatsControl& control) { return control.Stop(type); };
}
Operation restartOf(const BeatsType& type) {
    return [type](BeatsControl& control) { return control.Restart(type); };
}
Operation getStateOf(const BeatsType& type) {
    // The return type is spelled out because one return gives an error and the other an empty
    // success. The state itself is dropped; the tables look only at failures.
    return [type](BeatsControl& control) -> Outcome {
        auto state = control.GetState(type);
        if (!state) return std::move(state).error();
        return {};
    };
}

// One connection and one service handle for each status read and request.
std::vector<std::string> journalOfRequests(int count) {
    // For a count of 2 this gives open manager 1, open service 1, close service 1, close manager 1
    // and then the same with 2. Comparing with it shows that no connection is kept from one step
    // to the next.
    std::vector<std::string> journal;
    for (int n = 1; n <= count; ++n) {
        const std::string number = std::to_string(n);
        journal.insert(journal.end(), {"open manager " + number, "open service " + number,
                                       "close service " + number, "close manager " + number});
    }
    return journal;
}

// The state is read before anything is sent, so a service that is already where it should be costs
// one status read and nothing else.
TEST(BeatsControlTest, StopOfAStoppedServiceAndStartOfARunningOneSendNothingAndNeverSleep) {
    struct Case {
        const char* name;
        Operation run;
        std::uint32_t state;
    };
    const Case cases[] = {
        {"stop of stopped", stopOf(Filebeat), kStopped},
        {"start of running", startOf(Winlogbeat), kRunning},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        // A single scripted state is all the fake needs here, as one read settles the matter.
        world.manager.queriedStates = {c.state};

        EXPECT_THAT(c.run(world.control), IsOk());
        EXPECT_TRUE(world.manager.controls.empty());
        EXPECT_EQ(world.manager.starts, 0);
        EXPECT_TRUE(world.clock.sleeps().empty());
        EXPECT_EQ(world.manager.journal, journalOfRequests(1));
        world.expectEveryHandleClosedServiceFirst();
    }
}

TEST(BeatsControlTest, ARequestThatTakesEffectWithinARoundSucceedsAfterOneRequestAndOneSleep) {
    struct Case {
        const char* name;
        Operation run;
        std::vector<std::uint32_t> states;
        int starts;
        std::vector<std::uint32_t> controls;
    };
    const Case cases[] = {
        {"start", startOf(Filebeat), {kStopped, kRunning}, 1, {}},
        {"stop", stopOf(Filebeat), {kRunning, kStopped}, 0, {kStop}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        world.manager.queriedStates = c.states;

        EXPECT_THAT(c.run(world.control), IsOk());
        EXPECT_EQ(world.manager.starts, c.starts);
        EXPECT_EQ(world.manager.controls, c.controls);
        // The sleep comes after the request and before the next read; once the wanted state is
        // read there is no further sleep.
        EXPECT_EQ(world.clock.sleeps(), std::vector<Duration>{2s});
        // A status read, the request, a status read: each on its own connection.
        EXPECT_EQ(world.manager.journal, journalOfRequests(3));
        EXPECT_EQ(world.manager.openedNames, std::vector<std::string>(3, Filebeat));
        world.expectEveryHandleClosedServiceFirst();
    }
}

// Each of the five rounds reads, sends and sleeps, so the budget is 5 times 2 s, or 10 s. After
// the last sleep there is no sixth read: the queries stay at 5 and the operation fails without
// looking again.
TEST(BeatsControlTest, AServiceThatNeverGetsThereUsesUpTheBudgetWithoutALastRead) {
    World starting;
    starting.manager.queriedStates = {kStopped};

    const Outcome started = starting.control.Start(Winlogbeat);

    EXPECT_THAT(started, HasMessage("Service [winlogbeat] can not be started"));
    // An ASSERT, because the next line dereferences the pointer that as() gives for this kind.
    ASSERT_THAT(started, HasKind<ServiceCanNotBeStartedError>());
    EXPECT_EQ(started.error().as<ServiceCanNotBeStartedError>()->ServiceName, Winlogbeat);
    EXPECT_EQ(starting.manager.starts, 5);
    EXPECT_EQ(starting.manager.queries, 5);
    EXPECT_EQ(starting.clock.sleeps(), std::vector<Duration>(5, 2s));
    starting.expectEveryHandleClosedServiceFirst();

    World stopping;
    stopping.manager.queriedStates = {kRunning};
    // The stop is accepted but the service stays in its pending state, which does not count as
    // stopped, so each round sends the control again.
    stopping.manager.stateAfterControl = kStopPending;

    const Outcome stopped = stopping.control.Stop(Filebeat);

    EXPECT_THAT(stopped, HasMessage("Service [filebeat] can not be stopped"));
    ASSERT_THAT(stopped, HasKind<ServiceCanNotBeStoppedError>());
    EXPECT_EQ(stopped.error().as<ServiceCanNotBeStoppedError>()->ServiceName, Filebeat);
    EXPECT_EQ(stopping.manager.controls, std::vector<std::uint32_t>(5, kStop));
    EXPECT_EQ(stopping.manager.queries, 5);
    EXPECT_EQ(stopping.clock.sleeps(), std::vector<Duration>(5, 2s));
    stopping.expectEveryHandleClosedServiceFirst();
}

// A pending state is not the wanted one, so the second round sends the request again. If the
// manager refuses it, the operation ends at once with that refusal: two requests and one sleep,
// not the five rounds of a used-up budget.
TEST(BeatsControlTest, ARefusedSecondRequestToAPendingServiceEndsTheLoopWithTheRefusal) {
    World stopping;
    stopping.manager.queriedStates = {kRunning, kStopPending};
    stopping.manager.controlFailure = fakeSystemError(1061);
    // Counted from 1: the first control is accepted and the second refused.
    stopping.manager.firstFailingControl = 2;

    const Outcome stopped = stopping.control.Stop(Filebeat);

    // A refused control is wrapped twice, which is why the text appears twice; a refused start,
    // further down, is wrapped once.
    EXPECT_THAT(stopped,
                HasMessage("Could not stop service [filebeat]: Could not stop service [filebeat]: system error 1061"));
    EXPECT_THAT(stopped, HoldsSystemError(1061));
    // The kind for a used-up budget must not appear, so that a caller can tell a refusal from a
    // service that is only slow.
    EXPECT_THAT(stopped, Not(HasKind<ServiceCanNotBeStoppedError>()));
    EXPECT_EQ(stopping.manager.controls, (std::vector<std::uint32_t>{kStop, kStop}));
    EXPECT_EQ(stopping.clock.sleeps(), std::vector<Duration>{2s});
    stopping.expectEveryHandleClosedServiceFirst();

    World starting;
    starting.manager.queriedStates = {kStopped, kStartPending};
    starting.manager.startFailure = fakeSystemError(1056);
    starting.manager.firstFailingStart = 2;

    const Outcome started = starting.control.Start(Filebeat);

    EXPECT_THAT(started, HasMessage("Could not start service [filebeat]: system error 1056"));
    EXPECT_THAT(started, HoldsSystemError(1056));
    EXPECT_THAT(started, Not(HasKind<ServiceCanNotBeStartedError>()));
    EXPECT_EQ(starting.manager.starts, 2);
    EXPECT_EQ(starting.clock.sleeps(), std::vector<Duration>{2s});
    starting.expectEveryHandleClosedServiceFirst();
}

TEST(BeatsControlTest, RestartOfAStoppedServiceOnlyStartsIt) {
    World world;
    // The stop uses up the first state, finds the service stopped and sends nothing. The start
    // reads the second, sends its request, sleeps and reads running.
    world.manager.queriedStates = {kStopped, kStopped, kRunning};

    EXPECT_THAT(world.control.Restart(Filebeat), IsOk());
    EXPECT_TRUE(world.manager.controls.empty());
    EXPECT_EQ(world.manager.starts, 1);
    EXPECT_EQ(world.clock.sleeps(), std::vector<Duration>{2s});
    world.expectEveryHandleClosedServiceFirst();
}

TEST(BeatsControlTest, RestartOfARunningServiceSeesItStoppedBeforeItStartsIt) {
    World world;
    // Running makes the stop send its control, and the stopped after it ends the stop. The start
    // then does its own read, the third, before its request, and the fourth read sees it running.
    world.manager.queriedStates = {kRunning, kStopped, kStopped, kRunning};

    EXPECT_THAT(world.control.Restart(Filebeat), IsOk());
    EXPECT_EQ(world.manager.controls, std::vector<std::uint32_t>{kStop});
    EXPECT_EQ(world.manager.starts, 1);
    EXPECT_EQ(world.manager.queries, 4);
    EXPECT_EQ(world.clock.sleeps(), (std::vector<Duration>{2s, 2s}));
    world.expectEveryHandleClosedServiceFirst();
}

TEST(BeatsControlTest, RestartWritesItsNameAsADebugMessage) {
    struct Case {
        const char* level;
        std::vector<std::string> records;
    };
    const Case cases[] = {
        {"debug", {"report information Restarting service [winlogbeat]"}},
        {"info", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        const qo::testing::CapturedLog log(c.level);
        World world;
        // The stop finds the service stopped and the start finds it running, so neither sends a
        // request or sleeps and the log holds only what Restart writes itself.
        world.manager.queriedStates = {kStopped, kRunning};

        EXPECT_THAT(world.control.Restart(Winlogbeat), IsOk());
        std::vector<std::string> reports;
        for (const std::string& record : log.journal.records()) {
            // The journal holds other calls on the event log as well; only the reports are
            // messages.
            if (record.starts_with("report ")) reports.push_back(record);
        }
        EXPECT_EQ(reports, c.records);
    }
}

// The message tells which half failed: a failed stop is put under "Could not restart service", a
// failed start comes through as Start gave it. No start may follow a failed stop, hence the 0
// starts in the first two cases.
TEST(BeatsControlTest, RestartWrapsAStopFailureAndPassesAStartFailureOn) {
    struct Case {
        const char* name;
        std::function<void(FakeServiceManager&)> arrange;
        std::string message;
        int starts;
    };
    const Case cases[] = {
        {"stop budget used up",
         [](FakeServiceManager& m) {
             m.queriedStates = {kRunning};
             m.stateAfterControl = kStopPending;
         },
         "Could not restart service [filebeat]: Service [filebeat] can not be stopped", 0},
        {"stop refused",
         [](FakeServiceManager& m) {
             m.queriedStates = {kRunning};
             m.controlFailure = fakeSystemError(1061);
         },
         "Could not restart service [filebeat]: Could not stop service [filebeat]: "
         "Could not stop service [filebeat]: system error 1061",
         0},
        {"start budget used up", [](FakeServiceManager& m) { m.queriedStates = {kStopped}; },
         "Service [filebeat] can not be started", 5},
        {"start refused",
         [](FakeServiceManager& m) {
             m.queriedStates = {kStopped};
             m.startFailure = fakeSystemError(1058);
         },
         "Could not start service [filebeat]: system error 1058", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        c.arrange(world.manager);

        EXPECT_THAT(world.control.Restart(Filebeat), HasMessage(c.message));
        EXPECT_EQ(world.manager.starts, c.starts);
        world.expectEveryHandleClosedServiceFirst();
    }
}

// One row of the failure table: how the fake is set up, what is run on it and what must come back.
struct FailureCase {
    std::string name;
    std::function<void(FakeServiceManager&)> arrange;
    Operation run;
    std::string message;
    // The system's error kept under the message, if any.
    std::optional<unsigned long> systemCode;
    // The service that the failure says does not exist, if any.
    std::optional<BeatsType> missing{};
    // How many rounds went by before the failure: 0 when it strikes in the first one, 1 when the
    // status read of the second round fails.
    std::size_t sleeps = 0;

    // Lets GoogleTest print the row by its name in place of the raw bytes of the struct.
    friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
};

// Sets the scripted states first and then the fault. Both arguments are copied into the returned
// function, because the rows live on after this call.
std::function<void(FakeServiceManager&)> states(std::vector<std::uint32_t> queried,
                                                std::function<void(FakeServiceManager&)> more) {
    return [queried, more](FakeServiceManager& m) {
        m.queriedStates = queried;
        more(m);
    };
}

// The failing counts start at 1 and follow the order of connections. In the Start and Stop rows,
// connection 1 is the status read and connection 2 the request, so failingConnect = 1 gives "Could
// not get beats status" and failingConnect = 2 gives "Could not start service" or "Could not stop
// service". The list is a static local, built at the first call, and the reference stays valid.
const std::vector<FailureCase>& failureCases() {
    static const std::vector<FailureCase> cases = {
        {"GetStateNoManager", [](auto& m) { m.failingConnect = 1; }, getStateOf(Winlogbeat),
         "Could not get beats status: system error 5", 5},
        {"GetStateNoService", [](auto& m) { m.failingOpen = 1; }, getStateOf(Winlogbeat),
         "Could not get beats status: Service [winlogbeat] does not exist", 1060, Winlogbeat},
        {"GetStateAccessDenied",
         [](auto& m) {
             // Without a code of its own a failed open means that the service does not exist,
             // error 1060. With 5 the service is there but closed to the caller, and the message
             // differs.
             m.failingOpen = 1;
             m.openFailureCode = 5;
         },
         getStateOf(Winlogbeat), "Could not get beats status: Could not access service: system error 5", 5},
        {"GetStateQueryFails", [](auto& m) { m.failingQuery = 1; }, getStateOf(Winlogbeat),
         "Could not get beats status: system error 6", 6},

        {"StartStatusNoManager", [](auto& m) { m.failingConnect = 1; }, startOf(Filebeat),
         "Could not get beats status: system error 5", 5},
        {"StartNoManager", states({kStopped}, [](auto& m) { m.failingConnect = 2; }), startOf(Filebeat),
         "Could not start service [filebeat]: Could not start service [filebeat]: system error 5", 5},
        {"StartNoService", states({kStopped}, [](auto& m) { m.failingOpen = 2; }), startOf(Filebeat),
         "Could not start service [filebeat]: Service [filebeat] does not exist", 1060, Filebeat},
        {"StartAccessDenied",
         states({kStopped},
                [](auto& m) {
                    // The same code on the second open hits the request and not the status read,
                    // so the message speaks of starting.
                    m.failingOpen = 2;
                    m.openFailureCode = 5;
                }),
         startOf(Filebeat), "Could not start service [filebeat]: Could not start service [filebeat]: system error 5",
         5},
        {"StartRefused", states({kStopped}, [](auto& m) { m.startFailure = fakeSystemError(1058); }),
         startOf(Filebeat), "Could not start service [filebeat]: system error 1058", 1058},
        {"StartStatusFailsInTheSecondRound", states({kStopped}, [](auto& m) { m.failingQuery = 2; }),
         startOf(Filebeat), "Could not get beats status: system error 6", 6, std::nullopt, 1},

        {"StopOfAServiceThatIsNotInstalled", [](auto& m) { m.failingOpen = 1; }, stopOf(Filebeat),
         "Could not get beats status: Service [filebeat] does not exist", 1060, Filebeat},
        {"StopNoManager", states({kRunning}, [](auto& m) { m.failingConnect = 2; }), stopOf(Filebeat),
         "Could not stop service [filebeat]: Could not stop service [filebeat]: system error 5", 5},
        {"StopNoService", states({kRunning}, [](auto& m) { m.failingOpen = 2; }), stopOf(Filebeat),
         "Could not stop service [filebeat]: Service [filebeat] does not exist", 1060, Filebeat},
        {"StopAccessDenied",
         states({kRunning},
                [](auto& m) {
                    // As for the start: the status read passes and the open for the stop control
                    // is refused.
                    m.failingOpen = 2;
                    m.openFailureCode = 5;
                }),
         stopOf(Filebeat), "Could not stop service [filebeat]: Could not stop service [filebeat]: system error 5", 5},
        {"StopRefused", states({kStartPending}, [](auto& m) { m.controlFailure = fakeSystemError(1061); }),
         stopOf(Filebeat), "Could not stop service [filebeat]: Could not stop service [filebeat]: system error 1061",
         1061},
        {"StopStatusFailsInTheSecondRound", states({kRunning}, [](auto& m) { m.failingQuery = 2; }),
         stopOf(Filebeat), "Could not get beats status: system error 6", 6, std::nullopt, 1},

        {"RestartOfAServiceThatIsNotInstalled", [](auto& m) { m.failingOpen = 1; }, restartOf(Winlogbeat),
         "Could not restart service [winlogbeat]: Could not get beats status: Service [winlogbeat] does not exist",
         1060, Winlogbeat},
    };
    return cases;
}

class BeatsControlFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(BeatsControlFailureTest, FailsWithItsMessageAndClosesEveryHandle) {
    const FailureCase& c = GetParam();
    World world;
    c.arrange(world.manager);

    const Outcome result = c.run(world.control);

    EXPECT_THAT(result, HasMessage(c.message));
    if (c.systemCode) {
        EXPECT_THAT(result, HoldsSystemError(*c.systemCode));
    }
    // Gives null when the failure does not hold this kind.
    const auto* missing = result.error().as<ServiceDoesNotExistError>();
    // Compared as optionals, so the check works both ways: a row without a missing service also
    // fails if the error claims one.
    EXPECT_EQ(missing ? std::optional(missing->svcName) : std::nullopt, c.missing);
    EXPECT_EQ(world.clock.sleeps().size(), c.sleeps);
    world.expectEveryHandleClosedServiceFirst();
}

// The row's name becomes the last part of the test name, so names must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, BeatsControlFailureTest, ::testing::ValuesIn(failureCases()),
                         [](const auto& row) { return row.param.name; });

// The number from the manager is passed through untouched, also for states such as paused that
// Start and Stop do not aim for.
TEST(BeatsControlTest, GetStateIsTheStateTheManagerReports) {
    const std::uint32_t natives[] = {kStopped, kStartPending, kRunning, servicecontrol::kPaused};
    for (const std::uint32_t native : natives) {
        SCOPED_TRACE(native);
        World world;
        world.manager.queriedStates = {native};

        const Result<State> state = world.control.GetState(Winlogbeat);

        ASSERT_THAT(state, IsOk());
        EXPECT_EQ(state->NativeState, native);
        EXPECT_EQ(world.manager.openedNames, std::vector<std::string>{Winlogbeat});
        world.expectEveryHandleClosedServiceFirst();
    }
}

TEST(BeatsControlTest, GetVersionRunsTheLaidOutExecutableAndReturnsItsWholeOutput) {
    struct Case {
        BeatsType type;
        std::string output;
    };
    // The output comes back untrimmed: line ends, blank lines, an empty text and a zero byte in
    // the middle all survive. The length 4 is given because a string built from the bare literal
    // would end at the zero byte.
    const Case cases[] = {
        {Filebeat, "filebeat version 8.5.1 (amd64), libbeat 8.5.1 [8f2a1c built 2022-11-08 10:17:09 +0000 UTC]\n"},
        {Winlogbeat, "winlogbeat version 7.17.9 (amd64)\r\nlibbeat 7.17.9\r\n\r\n"},
        {Filebeat, "no line break"},
        {Filebeat, std::string("a\0b\n", 4)},
        {Winlogbeat, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        World world;
        // The text on standard error must not turn up in the version, nor make a run with exit
        // code 0 count as failed.
        world.launcher.answer = ProgramRun{.exitCode = 0, .standardOutput = c.output, .standardError = "warning\n"};

        const Result<std::string> version = world.control.GetVersion(c.type);

        ASSERT_THAT(version, IsOk());
        EXPECT_EQ(*version, c.output);
        ASSERT_EQ(world.launcher.runs.size(), 1u);
        EXPECT_EQ(world.launcher.runs[0].program, exePathOf(c.type));
        EXPECT_EQ(world.launcher.runs[0].arguments, std::vector<std::string>{"version"});
        // The run is bounded, so an executable that hangs cannot hold up the caller without end.
        EXPECT_EQ(world.launcher.runs[0].bound, 15s);
        EXPECT_EQ(world.manager.connects, 0);
    }
}

// The message names the path alone; why the run failed stays in the cause,
// for whoever has to find out.
TEST(BeatsControlTest, GetVersionOfARunThatFailsNamesTheExecutablePathAndKeepsWhy) {
    struct Case {
        const char* name;
        Result<ProgramRun> answer;
        std::string why;
    };
    // The exit code is shown as an unsigned decimal, so 0xC0000005 reads 3221225477 and not a
    // negative number. In the first case the output looks like a good version, yet the status
    // alone decides.
    const Case cases[] = {
        {"non-zero exit", ProgramRun{.exitCode = 1, .standardOutput = "filebeat version 8.5.1\n", .standardError = ""},
         "version exited with status 1"},
        {"crashed", ProgramRun{.exitCode = 0xC0000005u, .standardOutput = "", .standardError = "fault\n"},
         "version exited with status 3221225477"},
        {"cannot be started", fakeSystemError(2), fakeSystemError(2).message()},
        {"timed out and ended", Error::of(ProgramTimedOutError(), "The program did not end in time"),
         "The program did not end in time"},
        {"output cannot be read", Error::of(ProgramOutputTooLargeError(), "The program wrote too much"),
         "The program wrote too much"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        world.launcher.answer = c.answer;

        const Result<std::string> version = world.control.GetVersion(Filebeat);

        EXPECT_THAT(version, HasMessage("Service [filebeat] binary path C:\\Program Files\\Quorvane Orchestrator"
                                        "\\beats\\filebeat\\filebeat.exe does not exist"));
        ASSERT_THAT(version, HasKind<ServiceBinaryHasUnexpectedPathError>());
        const auto* kind = version.error().as<ServiceBinaryHasUnexpectedPathError>();
        EXPECT_EQ(kind->beatsType, Filebeat);
        EXPECT_EQ(kind->Path, exePathOf(Filebeat));
        // An ASSERT, since the cause is dereferenced on the next line.
        ASSERT_NE(version.error().cause(), nullptr);
        EXPECT_EQ(version.error().cause()->message(), c.why);
        // A failed run is not repeated within the call.
        EXPECT_EQ(world.launcher.runs.size(), 1u);
    }
}

// The name has to match one of the two exactly, capitals and blanks included. It is checked before
// any path is built from it, so the install paths are not asked and no program is run.
TEST(BeatsControlTest, GetVersionOfANameOtherThanTheTwoBeatsRunsNothing) {
    for (const std::string name : {"Filebeat", "WINLOGBEAT", "auditbeat", "", "filebeat ", "filebeat.exe",
                                   "..\\..\\filebeat"}) {
        SCOPED_TRACE(name);
        World world;

        const Result<std::string> version = world.control.GetVersion(name);

        EXPECT_THAT(version, HasMessage("Service [" + name + "] does not exist"));
        ASSERT_THAT(version, HasKind<ServiceDoesNotExistError>());
        EXPECT_EQ(version.error().as<ServiceDoesNotExistError>()->svcName, name);
        EXPECT_EQ(version.error().cause(), nullptr) << "the manager is not asked";
        EXPECT_EQ(world.manager.connects, 0);
        EXPECT_TRUE(world.paths.calls.empty());
        EXPECT_TRUE(world.launcher.runs.empty());
    }
}

// The identity that the following tests take as their starting point; its four fields are compared
// as a whole.
constexpr FileIdentity kInstalled{
    .volumeSerial = 0x1234ABCD, .fileIndex = 0x0001000000002A17, .size = 41'234'944, .lastWriteTime = 133'100'000'000'000'000};

ProgramRun versionRun(const std::string& text) {
    return ProgramRun{.exitCode = 0, .standardOutput = text, .standardError = ""};
}

// The kept text is valid for one identity, and a difference in any one field is enough to run the
// program again. Each variant changes a single field, the size and the time by just 1, so a field
// left out of the comparison would fail its own case.
TEST(BeatsControlTest, GetVersionRunsAgainOnlyWhenTheExecutablesIdentityChanged) {
    struct Case {
        const char* name;
        FileIdentity now;
        bool runsAgain;
    };
    FileIdentity otherVolume = kInstalled;
    otherVolume.volumeSerial = 0x1234ABCE;
    FileIdentity otherFile = kInstalled;
    otherFile.fileIndex = 0x0002000000002A17;
    FileIdentity otherSize = kInstalled;
    otherSize.size += 1;
    FileIdentity rewritten = kInstalled;
    rewritten.lastWriteTime += 1;
    const Case cases[] = {
        {"unchanged", kInstalled, false},
        {"another volume", otherVolume, true},
        {"another file at the path", otherFile, true},
        {"another size", otherSize, true},
        {"written since", rewritten, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        world.identities.files.insert_or_assign(exePathOf(Filebeat), kInstalled);
        world.launcher.answer = versionRun("filebeat version 8.5.1\n");
        // Fills the store of kept texts; the second call below is the one under test.
        ASSERT_THAT(world.control.GetVersion(Filebeat), IsOk());

        world.identities.files.insert_or_assign(exePathOf(Filebeat), c.now);
        // The launcher would now give another text in all cases, so the text returned shows
        // whether the program was run or the kept one used.
        world.launcher.answer = versionRun("filebeat version 8.6.0\n");
        const Result<std::string> version = world.control.GetVersion(Filebeat);

        ASSERT_THAT(version, IsOk());
        EXPECT_EQ(*version, c.runsAgain ? "filebeat version 8.6.0\n" : "filebeat version 8.5.1\n");
        EXPECT_EQ(world.launcher.runs.size(), c.runsAgain ? 2u : 1u);
        EXPECT_EQ(world.identities.calls.size(), 2u) << "the file is looked at on every call";
    }
}

// Both executables have the same identity here, so texts kept by identity alone would be mixed up.
// Asking for winlogbeat in between must not push out filebeat's text either: three calls, two
// runs.
TEST(BeatsControlTest, GetVersionKeepsOneTextForEachBeatsAgent) {
    World world;
    world.identities.files.insert_or_assign(exePathOf(Filebeat), kInstalled);
    world.identities.files.insert_or_assign(exePathOf(Winlogbeat), kInstalled);
    world.launcher.answer = versionRun("filebeat version 8.5.1\n");
    ASSERT_THAT(world.control.GetVersion(Filebeat), IsOk());
    world.launcher.answer = versionRun("winlogbeat version 7.17.9\n");

    const Result<std::string> winlogbeat = world.control.GetVersion(Winlogbeat);
    const Result<std::string> filebeat = world.control.GetVersion(Filebeat);

    ASSERT_THAT(winlogbeat, IsOk());
    EXPECT_EQ(*winlogbeat, "winlogbeat version 7.17.9\n");
    ASSERT_THAT(filebeat, IsOk());
    EXPECT_EQ(*filebeat, "filebeat version 8.5.1\n");
    EXPECT_EQ(world.launcher.runs.size(), 2u);
}

// Built without a World because the launcher and the identities have to share one journal, which
// shows the file being identified before each run.
TEST(BeatsControlTest, GetVersionKeepsNothingFromAFailedRunOrAnUnidentifiedExecutable) {
    const std::string identify = "identify " + exePathOf(Filebeat);
    const std::string run = "run " + exePathOf(Filebeat);
    std::vector<std::string> journal;
    FakeServiceManager manager;
    qo::testing::FakeClock clock;
    FakeProgramLauncher launcher(journal);
    qo::testing::FakeBeatsPaths paths;
    qo::testing::FakeFileIdentities identities(journal);
    BeatsControl control{manager, clock, launcher, paths, identities};

    // A failed run, then the same file again: it runs again.
    identities.files.insert_or_assign(exePathOf(Filebeat), kInstalled);
    // The output is a fine version text but the exit code is 1, so nothing of it may be kept.
    launcher.answer = ProgramRun{.exitCode = 1, .standardOutput = "filebeat version 8.5.1\n", .standardError = ""};
    EXPECT_THAT(control.GetVersion(Filebeat), HasKind<ServiceBinaryHasUnexpectedPathError>());
    launcher.answer = versionRun("filebeat version 8.5.1\n");
    // This run succeeds and its text, 8.5.1, is kept for the identity kInstalled, which matters
    // for the second half.
    EXPECT_THAT(control.GetVersion(Filebeat), IsOk());
    EXPECT_EQ(journal, (std::vector<std::string>{identify, run, identify, run}));

    // A file that cannot be identified runs every time and drops what was
    // kept, so that it runs once more when it can be identified again.
    journal.clear();
    identities.files.insert_or_assign(exePathOf(Filebeat), Error("The process cannot access the file"));
    launcher.answer = versionRun("filebeat version 8.6.0\n");
    for (int call = 0; call < 2; ++call) {
        const Result<std::string> version = control.GetVersion(Filebeat);
        ASSERT_THAT(version, IsOk());
        EXPECT_EQ(*version, "filebeat version 8.6.0\n");
    }
    // This is the identity under which 8.5.1 was kept earlier. Had the failed identification not
    // dropped that text, the next call would return 8.5.1 without a run.
    identities.files.insert_or_assign(exePathOf(Filebeat), kInstalled);
    for (int call = 0; call < 2; ++call) {
        const Result<std::string> version = control.GetVersion(Filebeat);
        ASSERT_THAT(version, IsOk());
        EXPECT_EQ(*version, "filebeat version 8.6.0\n");
    }
    // Two calls without an identity run twice. Once the file can be identified again, the first
    // call runs and keeps the text, and the second only identifies: seven entries in all.
    EXPECT_EQ(journal, (std::vector<std::string>{identify, run, identify, run, identify, run, identify}));
}

// No message is put in front of the failure and nothing is run, since without a path there is no
// program to name.
TEST(BeatsControlTest, GetVersionPassesAnInstallPathFailureOnUnchanged) {
    World world;
    world.paths.failure = Error::wrap("Could not find the program file", fakeSystemError(3));

    const Result<std::string> version = world.control.GetVersion(Winlogbeat);

    EXPECT_THAT(version, HasMessage("Could not find the program file: system error 3"));
    EXPECT_THAT(version, HoldsSystemError(3));
    EXPECT_EQ(world.paths.calls, std::vector<std::string>{"exe winlogbeat"});
    EXPECT_TRUE(world.launcher.runs.empty());
}

TEST(BeatsControlTest, TestConfigRunsTheLaidOutExecutableOnTheFileWithinItsBound) {
    World world;
    world.launcher.answer = ProgramRun{.exitCode = 0, .standardOutput = "Config OK\n", .standardError = ""};
    const std::string file = "C:\\Program Files\\Quorvane Orchestrator\\beats\\winlogbeat\\winlogbeat.yml.new";

    ASSERT_THAT(world.control.TestConfig(Winlogbeat, file), IsOk());

    ASSERT_EQ(world.launcher.runs.size(), 1u);
    EXPECT_EQ(world.launcher.runs[0].program, exePathOf(Winlogbeat));
    // The file is one argument of its own, so the blanks in its path need no quoting at this
    // level.
    EXPECT_EQ(world.launcher.runs[0].arguments, (std::vector<std::string>{"test", "config", "-c", file}));
    EXPECT_EQ(world.launcher.runs[0].bound, 30s);
    // The check is a plain run of the program, so it works whatever state the service is in.
    EXPECT_EQ(world.manager.connects, 0);
}

// What the beats agent said comes back with its exit status: the first line
// with text, from standard output before standard error, escaped and cut.
TEST(BeatsControlTest, TestConfigOfARejectedFileSaysTheStatusAndTheFirstLine) {
    struct Case {
        const char* name;
        Result<ProgramRun> answer;
        std::string message;
    };
    // 300 characters, of which 200 are kept and the other 100 only counted in the note at the end.
    const std::string longLine(300, 'x');
    // Lines holding nothing but white space are skipped, and standard error is used only if
    // standard output has no text at all. Control characters are escaped, so an ESC byte shows as
    // \x1B and a tab as \t. A run that gave no exit status, because it timed out or did not start,
    // has its own error after "filebeat test config:" instead.
    const Case cases[] = {
        {"output", ProgramRun{.exitCode = 1, .standardOutput = "Exiting: error loading config file\nmore\n", .standardError = ""},
         "filebeat test config exited with status 1: Exiting: error loading config file"},
        {"blank lines first, CR LF",
         ProgramRun{.exitCode = 1, .standardOutput = "\r\n  \r\nbad setting\r\nmore\r\n", .standardError = ""},
         "filebeat test config exited with status 1: bad setting"},
        {"standard error alone", ProgramRun{.exitCode = 2, .standardOutput = "\n", .standardError = "panic: x\n"},
         "filebeat test config exited with status 2: panic: x"},
        {"no output", ProgramRun{.exitCode = 0xC0000005u, .standardOutput = "", .standardError = ""}, "filebeat test config exited with status 3221225477"},
        {"control characters", ProgramRun{.exitCode = 1, .standardOutput = "a\x1B[2Jb\tc", .standardError = ""},
         "filebeat test config exited with status 1: a\\x1B[2Jb\\tc"},
        {"a long line", ProgramRun{.exitCode = 1, .standardOutput = longLine, .standardError = ""},
         "filebeat test config exited with status 1: " + std::string(200, 'x') + "... (100 characters cut)"},
        {"timed out", Error::of(ProgramTimedOutError(), "The program did not end within 30000 ms and was ended"),
         "filebeat test config: The program did not end within 30000 ms and was ended"},
        {"cannot be started", fakeSystemError(2), "filebeat test config: system error 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        world.launcher.answer = c.answer;

        // The file need not exist, as the fake launcher only answers with the scripted run.
        EXPECT_THAT(world.control.TestConfig(Filebeat, "filebeat.yml.new"), HasMessage(c.message));
    }
}

// The same check of the name as for the version: it comes before the path is looked up, so neither
// the paths nor the launcher are reached.
TEST(BeatsControlTest, TestConfigOfANameOtherThanTheTwoBeatsRunsNothing) {
    World world;

    const Outcome tested = world.control.TestConfig("..\\..\\filebeat", "filebeat.yml.new");

    EXPECT_THAT(tested, HasKind<ServiceDoesNotExistError>());
    EXPECT_TRUE(world.paths.calls.empty());
    EXPECT_TRUE(world.launcher.runs.empty());
}

}  // namespace
}  // namespace qo::beats
