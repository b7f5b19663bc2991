/*
 * Feeds server answers to the handler and checks what it does with them: store the check interval
 * and reset the ticker, replace configurations, start or stop beats agents, pass on the update
 * offer and store the verification choice. One map of states is shared by the fakes, so a restart
 * during a replacement can be seen by the state read that follows it. Calls that act go into one
 * journal in order, while errors reach a collector through a queue and have to be awaited before
 * they are read. The result tells whether a beats agent ended in a state other than the one it had
 * before.
 */
#include "handler/status_response.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "beats/beats.h"
#include "servicecontrol/errors.h"
#include "support/error_collector.h"
#include "support/fake_beats.h"
#include "support/fake_clock.h"
#include "support/fake_config_installer.h"
#include "support/fake_event_log.h"
#include "support/fake_update_offer.h"
#include "support/memory_settings.h"
#include "support/result_matchers.h"

namespace qo::handler {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
using qo::testing::CapturedLog;
using qo::testing::ErrorCollector;
using qo::testing::FakeClock;
using qo::testing::MemorySettings;

// The numbers are those the Windows service manager uses for the state of a service.
constexpr std::uint32_t kStopped = 1;
constexpr std::uint32_t kRunning = 4;
constexpr std::uint32_t kPaused = 7;
constexpr std::uint32_t kStartPending = 2;

using States = std::map<std::string, std::uint32_t>;

// The states as the test sets them; reads are not journalled.
class StateReader final : public qo::testing::FakeBeatsInspector {
public:
    // Keeps a reference, not a copy, so a change made by the controller or the installer during
    // one answer is seen by the next read. The map has to outlive the reader.
    explicit StateReader(const States& kept) : states_(kept) {}

    Result<beats::State> GetState(const beats::BeatsType& type) override {
        const auto found = states_.find(type);
        // A type missing from the map plays a service that is not installed; tests erase an entry
        // to get this error.
        if (found == states_.end()) return Error("Could not get beats status: Service [" + type + "] does not exist");
        return beats::State{found->second};
    }

private:
    const States& states_;
};

// Once `keepsStates`, a start leaves the beats agent running and a stop
// that succeeds leaves it stopped, as the service manager would.
class StateKeepingController final : public qo::testing::FakeBeatsController {
public:
    StateKeepingController(std::vector<std::string>& journal, States& states)
        : FakeBeatsController(journal), states_(states) {}

    Outcome Start(const beats::BeatsType& type) override {
        // The base class writes the journal entry and gives the scripted result, so both stay the
        // same whether or not states are kept.
        Outcome started = FakeBeatsController::Start(type);
        if (keepsStates) states_[type] = kRunning;
        return started;
    }

    Outcome Stop(const beats::BeatsType& type) override {
        Outcome stopped = FakeBeatsController::Stop(type);
        // A refused stop leaves the state as it was, so a beats agent that a replacement had just
        // started still reads as running.
        if (keepsStates && stopped) states_[type] = kStopped;
        return stopped;
    }

    // Off by default: the state then stays as the test set it, and a reported change can only come
    // from the start or stop that was made.
    bool keepsStates = false;

private:
    States& states_;
};

// Once `restarts`, a replacement leaves the beats agent running.
class RestartingInstaller final : public qo::testing::FakeConfigInstaller {
public:
    RestartingInstaller(std::vector<std::string>& journal, States& states)
        : FakeConfigInstaller(journal), states_(states) {}

    Outcome checkVersionAndReplaceConfig(const beats::BeatsType& type, const std::string& version) override {
        Outcome replaced = FakeConfigInstaller::checkVersionAndReplaceConfig(type, version);
        // Set before the call returns, so the handler's next state read already finds the beats
        // agent running.
        if (restarts) states_[type] = kRunning;
        return replaced;
    }

    // Off by default, which plays a replacement that found nothing new and so restarted nothing.
    bool restarts = false;

private:
    States& states_;
};

// With `noteOnOffer`, the offer is journalled with what it returns.
class NotingUpdateOffer final : public qo::testing::FakeUpdateOffer {
public:
    explicit NotingUpdateOffer(std::vector<std::string>& journal) : FakeUpdateOffer(journal) {}

    void handleUpdateURLResponse(const api::PutStatusResponse& response, ErrorSink& errorHandler) override {
        // Without a note the base class journals the offer; with one, the entry below takes its
        // place, so there is a single entry either way.
        if (!noteOnOffer) return FakeUpdateOffer::handleUpdateURLResponse(response, errorHandler);
        // The note is taken during the call, so it shows the settings as they were when the offer
        // was handled and not as they are after the whole answer.
        journal_.push_back("update " + response.Version + noteOnOffer());
    }

    // Called once for each offer while it is set; an empty function means no note.
    std::function<std::string()> noteOnOffer;
};

// The beats services, the configuration replacement and the update handling
// played by the test; every call but a state read goes into one journal.
class StatusResponseTest : public ::testing::Test {
public:
    PutStatusDetails handle(const api::PutStatusResponse& response) {
        return answers.HandlePutStatusResponse(response, ticker, errors.queue());
    }

    // Builds an answer with a single entry; the other fields keep their defaults, so the interval
    // is 0 and asks for nothing. Tests that need a second entry add it themselves.
    static api::PutStatusResponse withAgent(const std::string& type, std::string configVersion, std::string state) {
        api::PutStatusResponse response;
        response.Agent.Agents[type] = api::PutStatusResponseAgentDetail{std::move(configVersion), "", std::move(state)};
        return response;
    }

    std::optional<std::string> stored(const std::string& name) const {
        const auto found = registry.values.find(name);
        if (found == registry.values.end()) return std::nullopt;
        return found->second;
    }

    FakeClock clock;
    // Runs on the fake clock, so a tick is due 120 s after creation and moves only when a test
    // advances the clock or resets the ticker.
    Ticker ticker = Ticker::create(clock, 120s).value();
    MemorySettings registry;
    registry::SettingsStore settings{registry, registry};
    CapturedLog log{"info"};
    ErrorCollector errors;
    // Declared before the fakes that refer to it, as is `journal`; `answers` comes last because it
    // is built from the settings and the fakes above it.
    States states{{"filebeat", kRunning}, {"winlogbeat", kRunning}};
    std::vector<std::string> journal;
    StateReader inspector{states};
    StateKeepingController controller{journal, states};
    RestartingInstaller configs{journal, states};
    NotingUpdateOffer updates{journal};
    StatusResponseHandler answers{settings, inspector, controller, configs, updates};
};

// The period alone cannot show every reset: going from a stored 300 to 120 leaves the ticker at
// the 120 s it already had. The next due time tells the two apart.
TEST_F(StatusResponseTest, TheCheckIntervalIsStoredAndTheTickerResetOnlyWhenItChanges) {
    struct Case {
        const char* name;
        std::optional<std::string> storedBefore;
        std::int64_t answer;
        std::optional<std::string> storedAfter;
        Duration period;
        bool reset;
    };
    // The answer is compared with the stored value, not with the ticker's period, so 300 against a
    // stored 300 changes nothing although the ticker runs at 120 s. A stored text that is not a
    // number counts as 120 and is overwritten only when the answer differs from that.
    const Case cases[] = {
        {"zero asks for nothing", "300", 0, "300", 120s, false},
        {"equal to the stored one", "300", 300, "300", 120s, false},
        {"changed", "300", 120, "120", 120s, true},
        {"shorter", "120", 60, "60", 60s, true},
        {"stored value unreadable: 120 assumed, so 120 changes nothing", "abc", 120, "abc", 120s, false},
        {"stored value unreadable, another answer", "abc", 45, "45", 45s, true},
    };
    for (const Case& c : cases) {
        registry.values.clear();
        if (c.storedBefore) registry.values["agent_check_inverval"] = *c.storedBefore;
        // Each case starts from a fresh period of 120 s. After the 7 s below, a ticker left alone
        // is due in 113 s, while one reset to 60 s is due in 60 s.
        ASSERT_TRUE(ticker.reset(120s).ok());
        clock.advance(7s);
        api::PutStatusResponse response;
        response.Agent.CheckInterval = c.answer;

        handle(response);

        EXPECT_EQ(stored("agent_check_inverval"), c.storedAfter) << c.name;
        EXPECT_EQ(ticker.period(), c.period) << c.name;
        // A reset counts the next tick from the change.
        const Instant expectedDue = c.reset ? clock.now() + c.period : clock.now() + 113s;
        EXPECT_EQ(ticker.nextDue(), expectedDue) << c.name;
    }
}

TEST_F(StatusResponseTest, AnUnreadableOrUnsavableIntervalIsReportedAndTheTickerKept) {
    registry.failOpen = true;
    api::PutStatusResponse response;
    // Differs from the 120 s the ticker runs at, so a reset made in spite of the failed store
    // would show in the period.
    response.Agent.CheckInterval = 30;

    handle(response);

    EXPECT_EQ(ticker.period(), 120s);
    // Errors arrive through the queue, so the test waits for them before it takes the messages;
    // the exact count is checked afterwards.
    ASSERT_TRUE(errors.awaitCount(2));
    const std::vector<std::string> messages = errors.messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_THAT(messages[1], ::testing::StartsWith("Could not create a registry key"));
}

TEST_F(StatusResponseTest, IntervalsTheTickerCannotTakeAreRefusedAndNotStored) {
    // A negative value, one second above the limit and the largest number the type can hold. Zero
    // is not among them, as it asks for no change and is no error.
    for (const std::int64_t answer : {std::int64_t{-5}, kLongestCheckIntervalSeconds + 1, INT64_MAX}) {
        // The stored 120 differs from each of the answers, so a value that was not refused would
        // be written over it.
        registry.values = {{"agent_check_inverval", "120"}};

        handle([&] {
            api::PutStatusResponse response;
            response.Agent.CheckInterval = answer;
            return response;
        }());

        EXPECT_EQ(stored("agent_check_inverval"), "120") << answer;
        EXPECT_EQ(ticker.period(), 120s) << answer;
    }
    // One report for each refused answer, in the order they were given.
    ASSERT_TRUE(errors.awaitCount(3));
    EXPECT_THAT(errors.messages(),
                ElementsAre("Check interval from the server refused: -5 seconds is not between 1 and 3153600000",
                            "Check interval from the server refused: 3153600001 seconds is not between 1 and "
                            "3153600000",
                            "Check interval from the server refused: 9223372036854775807 seconds is not between 1 "
                            "and 3153600000"));

    registry.values = {{"agent_check_inverval", "120"}};
    api::PutStatusResponse longest;
    // The limit itself is accepted: 3153600000 seconds, or 36500 days, is stored where one second
    // more was refused above.
    longest.Agent.CheckInterval = kLongestCheckIntervalSeconds;
    handle(longest);
    EXPECT_EQ(stored("agent_check_inverval"), "3153600000");
}

TEST_F(StatusResponseTest, EachBeatsEntryIsActedOnAsItsStateAndWishSay) {
    struct Case {
        const char* name;
        std::uint32_t state;
        std::string configVersion;
        std::string wanted;
        std::vector<std::string> journal;
        bool changed;
    };
    // Only a stopped agent that is wanted running, or a running one that is wanted stopped, is
    // acted on. Paused and pending states are left alone, and the wish is compared by case, so
    // "Running" counts as no wish. A new configuration is applied before the start or stop.
    const Case cases[] = {
        {"stopped, wanted running", kStopped, "", "running", {"start filebeat"}, true},
        {"running, wanted stopped", kRunning, "", "stopped", {"stop filebeat"}, true},
        {"running, wanted running", kRunning, "", "running", {}, false},
        {"paused, wanted stopped", kPaused, "", "stopped", {}, false},
        {"pending, wanted running", kStartPending, "", "running", {}, false},
        {"wish in capitals", kStopped, "", "Running", {}, false},
        {"no wish", kStopped, "", "", {}, false},
        {"new configuration, then stopped", kRunning, "1.2.0", "stopped", {"replace filebeat 1.2.0", "stop filebeat"},
         true},
        {"new configuration alone", kRunning, "1.2.0", "", {"replace filebeat 1.2.0"}, false},
    };
    for (const Case& c : cases) {
        journal.clear();
        states["filebeat"] = c.state;

        const PutStatusDetails details = handle(withAgent("filebeat", c.configVersion, c.wanted));

        std::vector<std::string> expected = c.journal;
        // The update offer comes last in every case, after all entries; the text after "update "
        // is empty because the answer carries no version.
        expected.push_back("update ");
        EXPECT_EQ(journal, expected) << c.name;
        EXPECT_EQ(details.BeatsStateChanged, c.changed) << c.name;
    }
    // Checked once for all cases: a state or wish that leads to no action is not reported as an
    // error either.
    EXPECT_THAT(errors.messages(), IsEmpty());
}

// The beats agent as the service manager keeps it: a start leaves it
// running, a stop stopped, and a replacement that installs a configuration
// restarts it, which leaves it running whatever it was.
class WantedStateTest : public StatusResponseTest {
public:
    // Starts and successful stops now change the shared map, so the state after an answer can be
    // checked as well as the calls.
    WantedStateTest() { controller.keepsStates = true; }
};

TEST_F(WantedStateTest, HoldsAfterTheCycleWhetherOrNotAReplacementRestartedTheBeatsAgent) {
    struct Case {
        const char* name;
        std::uint32_t before;
        bool replacementRestarts;
        std::string wanted;
        std::vector<std::string> journal;
        std::uint32_t after;
        bool changed;
    };
    // The state is read again after the replacement. A stopped agent that the replacement
    // restarted needs no start, yet counts as changed; one that is wanted stopped is stopped again
    // and ends as it began, so it does not. `changed` compares the first state with the last and
    // does not count the calls in between.
    const Case cases[] = {
        {"stopped, wanted running", kStopped, false, "running", {"start filebeat"}, kRunning, true},
        {"stopped, restarted, wanted running", kStopped, true, "running", {}, kRunning, true},
        {"running, wanted running", kRunning, false, "running", {}, kRunning, false},
        {"running, restarted, wanted running", kRunning, true, "running", {}, kRunning, false},
        {"running, wanted stopped", kRunning, false, "stopped", {"stop filebeat"}, kStopped, true},
        {"running, restarted, wanted stopped", kRunning, true, "stopped", {"stop filebeat"}, kStopped, true},
        {"stopped, wanted stopped", kStopped, false, "stopped", {}, kStopped, false},
        {"stopped, restarted, wanted stopped", kStopped, true, "stopped", {"stop filebeat"}, kStopped, false},
        {"stopped, restarted, no wish", kStopped, true, "", {}, kRunning, true},
        {"paused, restarted, no wish", kPaused, true, "", {}, kRunning, true},
    };
    for (const Case& c : cases) {
        journal.clear();
        states["filebeat"] = c.before;
        // Set for every case, since the value from the case before would otherwise stay.
        configs.restarts = c.replacementRestarts;

        const PutStatusDetails details = handle(withAgent("filebeat", "2.0.0", c.wanted));

        std::vector<std::string> expected{"replace filebeat 2.0.0"};
        // The replacement is expected first in every case, because each answer carries a
        // configuration version; the start or stop, if any, follows it.
        expected.insert(expected.end(), c.journal.begin(), c.journal.end());
        expected.push_back("update ");
        EXPECT_EQ(journal, expected) << c.name;
        EXPECT_EQ(states["filebeat"], c.after) << c.name;
        EXPECT_EQ(details.BeatsStateChanged, c.changed) << c.name;
    }
    EXPECT_THAT(errors.messages(), IsEmpty());
}

// The report showed it stopped; it runs now, so the server hears of it at once.
TEST_F(WantedStateTest, AStopRefusedAfterTheRestartStartedTheBeatsAgentStillCountsAsAChange) {
    states["filebeat"] = kStopped;
    configs.restarts = true;
    // The stop fails, so the map keeps the running state that the replacement set: from stopped
    // before to running after is a change, whatever the server wished.
    controller.stops = Error("Could not stop service [filebeat]: Access is denied.");

    const PutStatusDetails details = handle(withAgent("filebeat", "2.0.0", "stopped"));

    EXPECT_TRUE(details.BeatsStateChanged);
    ASSERT_TRUE(errors.awaitCount(1));
    EXPECT_THAT(errors.messages(), ElementsAre("Could not stop service [filebeat]: Access is denied."));
}

TEST_F(StatusResponseTest, AFailedStepOfAnEntryIsReportedAndEndsOnlyThatEntry) {
    struct Case {
        const char* name;
        std::function<void(StatusResponseTest&)> arrange;
        std::vector<std::string> journal;
        std::string error;
    };
    // Each case breaks a different step of the filebeat entry, and its journal shows how far that
    // entry got: a failed replacement prevents the start, and an unreadable state prevents even
    // the replacement.
    const Case cases[] = {
        {"replacement fails: no start", [](StatusResponseTest& t) { t.configs.replacements = Error("Could not replace config: x"); },
         {"replace filebeat 2.0.0"}, "Could not replace config: x"},
        {"start fails", [](StatusResponseTest& t) { t.controller.starts = Error("Service [filebeat] can not be started"); },
         {"replace filebeat 2.0.0", "start filebeat"}, "Service [filebeat] can not be started"},
        {"state unreadable", [](StatusResponseTest& t) { t.states.erase("filebeat"); },
         {}, "Could not get beats status: Service [filebeat] does not exist"},
    };
    for (const Case& c : cases) {
        StatusResponseTest& t = *this;
        journal.clear();
        // Puts back the filebeat state that a case may have erased, and keeps winlogbeat stopped
        // so that its wish to run always leads to a start.
        states = {{"filebeat", kStopped}, {"winlogbeat", kStopped}};
        configs.replacements = Outcome{};
        controller.starts = Outcome{};
        c.arrange(t);
        // The collector is not emptied between cases, so the first error of this case is found at
        // the index given by the count so far.
        const size_t errorsBefore = errors.messages().size();

        api::PutStatusResponse response = withAgent("filebeat", "2.0.0", "running");
        response.Agent.Agents["winlogbeat"] = api::PutStatusResponseAgentDetail{"", "", "running"};
        const PutStatusDetails details = handle(response);

        // The winlogbeat entry after it still runs.
        std::vector<std::string> expected = c.journal;
        expected.push_back("start winlogbeat");
        expected.push_back("update ");
        EXPECT_EQ(journal, expected) << c.name;
        // A failing start fails winlogbeat's start too: both errors are
        // awaited, or the next case would count one of them as its own.
        const bool startsFail = c.name == std::string("start fails");
        ASSERT_TRUE(errors.awaitCount(errorsBefore + (startsFail ? 2 : 1))) << c.name;
        const std::vector<std::string> messages = errors.messages();
        EXPECT_EQ(messages[errorsBefore], c.error) << c.name;
        // The change comes from winlogbeat, whose start succeeds although filebeat's entry failed.
        // When starts fail, both entries fail and nothing has changed.
        EXPECT_EQ(details.BeatsStateChanged, !startsFail) << c.name;
    }
}

TEST_F(StatusResponseTest, AnUnknownEntryIsReportedAndTouchesNothing) {
    registry.values = {{"agent_check_inverval", "120"}};
    // The entry carries both a configuration version and a wish, so a replacement or a start for
    // the unknown type would show in the journal.
    const PutStatusDetails details = handle(withAgent("packetbeat", "1.0.0", "running"));

    EXPECT_FALSE(details.BeatsStateChanged);
    EXPECT_THAT(journal, ElementsAre("update "));
    ASSERT_TRUE(errors.awaitCount(1));
    ASSERT_EQ(errors.errors().size(), 1u);
    // The text lacks the "Could not get beats status" prefix that the state reader would add, so
    // the name is turned away without the error of a state read.
    EXPECT_EQ(errors.messages()[0], "Service [packetbeat] does not exist");
    // The error keeps its kind on the way through the queue, and the kind carries the service name
    // as a field of its own.
    const auto* kind = errors.errors()[0].as<servicecontrol::ServiceDoesNotExistError>();
    ASSERT_NE(kind, nullptr);
    EXPECT_EQ(kind->svcName, "packetbeat");
}

TEST_F(StatusResponseTest, AllEntriesAreHandledAfterOneChangedItsBeatsAgent) {
    // Each agent is in the state opposite to its wish, so both entries have something to do, and
    // the first change must not end the loop.
    states = {{"filebeat", kStopped}, {"winlogbeat", kRunning}};
    api::PutStatusResponse response = withAgent("filebeat", "", "running");
    response.Agent.Agents["winlogbeat"] = api::PutStatusResponseAgentDetail{"", "", "stopped"};

    EXPECT_TRUE(handle(response).BeatsStateChanged);
    EXPECT_THAT(journal, ElementsAre("start filebeat", "stop winlogbeat", "update "));
}

TEST_F(StatusResponseTest, TheVerificationChoiceIsStoredOnEveryAnswerAfterEverythingElse) {
    // Both choices are written out: false stores "enabled" and does not just leave the setting
    // absent. Going back to false shows that the earlier choice has no lasting effect.
    for (const bool skip : {false, true, false}) {
        api::PutStatusResponse response;
        response.Version = "1.0.30000";
        response.Agent.InsecureSkipVerify = skip;
        updates.noteOnOffer = [&] {
            return " with setting " + stored("validate_server_sertificate").value_or("absent");
        };
        journal.clear();
        // Erased before every answer, so "absent" in the journal proves that the offer was handled
        // before the new choice was stored, and the value found afterwards can only come from this
        // answer.
        registry.values.erase("validate_server_sertificate");

        handle(response);

        EXPECT_THAT(journal, ElementsAre("update 1.0.30000 with setting absent"));
        EXPECT_EQ(stored("validate_server_sertificate"), skip ? "disabled" : "enabled");
    }
}

}  // namespace
}  // namespace qo::handler
