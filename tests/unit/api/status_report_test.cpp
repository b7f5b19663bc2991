// The status report: what it gathers and sends, its one repeat, and the
// waits for a beats service on its way to another state.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "api/errors.h"
#include "api/management_api.h"
#include "config/build_settings.h"
#include "servicecontrol/errors.h"
#include "support/result_matchers.h"
#include "unit/api/api_world.h"

namespace qo::api {
namespace {

using namespace std::chrono_literals;
using qo::testing::HasKind;
using qo::testing::HasMessage;
using qo::testing::IsOk;
using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using testing::answer;
using testing::state;

// This body makes a 404 mean that the server has forgotten the agent. With an empty body, or with
// the code spelled in capitals, the tests below treat a 404 as an ordinary failed status.
const std::string kNotFoundBody = R"({"code":"orchestrator_not_found"})";

// A world whose agent already has an ID, so a report goes straight to the status path instead of
// registering first. It is kept apart from the fixtures so that table tests can also build a new
// one for each case.
struct RegisteredWorld : testing::FakeApiWorld {
    RegisteredWorld() { storeID("agent-1"); }
};

class StatusReport : public ::testing::Test, public RegisteredWorld {};

// The text ends in two characters, a backslash and an n, because it is spliced into expected JSON,
// where the pair stands for one newline. The version is thus expected to be sent with its trailing
// newline kept.
std::string agentVersion(const std::string& type) { return type + " version 8.1.0 (amd64), libbeat 8.1.0\\n"; }

TEST_F(StatusReport, SendsEveryFactAndReturnsTheAnswer) {
    script({answer(200, R"({"version":"1.0.30000","update_url":"/u.zip","agent":{"insecure_skip_verify":true,)"
                        R"("check_interval_seconds":60,"agents":{"filebeat":{"configVersion":"3","state":"running"}}}})")});

    // This local hides the helper function of the same name for the rest of the test, so the
    // scripted answer has to be built before it.
    const Result<PutStatusResponse> answer = server.PutStatus(1);

    ASSERT_THAT(answer, IsOk());
    PutStatusResponse expected;
    expected.Version = "1.0.30000";
    expected.UpdateURL = "/u.zip";
    expected.Agent.InsecureSkipVerify = true;
    expected.Agent.CheckInterval = 60;
    // The scripted answer gives no version for filebeat, so the field stays empty and does not
    // take over the version that was just sent.
    expected.Agent.Agents = {{"filebeat", {.ConfigVersion = "3", .Version = "", .State = "running"}}};
    EXPECT_EQ(*answer, expected);
    EXPECT_THAT(sent(), ElementsAre("PUT /agent/agent-1/status"));
    // The whole body is compared as text, so the order of the keys counts too: filebeat stands
    // before winlogbeat, and the channels come last.
    EXPECT_EQ(bodySent(0), std::string(R"({"hostname":"host-1","node_id":")") + testing::kNodeID +
                               R"(","os_type":"windows","os_version":"Microsoft Windows 10 10.0.18362","version":")" +
                               std::string(config::AppVersion) + R"(","agents":{"filebeat":{"version":")" +
                               agentVersion("filebeat") + R"(","state":"running"},"winlogbeat":{"version":")" +
                               agentVersion("winlogbeat") +
                               R"(","state":"running"}},"win_evt_channels":["Application","System"]})");
    // The journal fixes the order of the work: state before version for each beat, and the API URL
    // only after the facts. A fact that cannot be gathered therefore ends the report before the
    // server is looked up.
    EXPECT_THAT(journal, ElementsAre("hostname", "os version", "channels", "filebeat state at 0 s", "filebeat version",
                                     "winlogbeat state at 0 s", "winlogbeat version", "api url"));
    EXPECT_THAT(entries(), ElementsAre("information Remote api called successfully with return code 200"));
    const auto& headers = exchange->requests.at(0).headers;
    EXPECT_NE(std::find(headers.begin(), headers.end(), std::pair<std::string, std::string>("Content-Type",
                                                                                             "application/json")),
              headers.end());
}

TEST_F(StatusReport, StatesAndOutsideTextWrittenUnderTheRules) {
    host.hostname = std::string("<host>&");
    host.channels = std::vector<std::string>{"Microsoft-Windows-D\xC3\xA9mo/Operational", "a<b>&c"};
    beatsState = [](const beats::BeatsType& type, long) {
        return state(type == beats::Filebeat ? servicecontrol::kStopped : servicecontrol::kPaused);
    };
    script({answer(200, "{}")});

    ASSERT_THAT(server.PutStatus(1), IsOk());
    const std::string& body = bodySent(0);
    EXPECT_THAT(body, ::testing::StartsWith(R"({"hostname":"\u003chost\u003e\u0026","node_id":)"));
    // The text after each state ties it to its beat: "stopped" is followed by the winlogbeat key,
    // so it belongs to filebeat, and "paused" is followed by the braces that close the agents
    // object, so it belongs to winlogbeat.
    EXPECT_THAT(body, ::testing::HasSubstr(R"("state":"stopped"},"winlogbeat")"));
    EXPECT_THAT(body, ::testing::HasSubstr(R"("state":"paused"}})"));
    EXPECT_THAT(body, ::testing::EndsWith("\"win_evt_channels\":[\"Microsoft-Windows-D\xC3\xA9mo/Operational\","
                                          "\"a\\u003cb\\u003e\\u0026c\"]}"));
}

// An empty channel list is written as null, not as [], and the key itself is still present.
TEST_F(StatusReport, NoChannelsSentAsNull) {
    host.channels = std::vector<std::string>{};
    script({answer(200, "{}")});

    ASSERT_THAT(server.PutStatus(1), IsOk());
    EXPECT_THAT(bodySent(0), ::testing::EndsWith(R"(,"win_evt_channels":null})"));
}

// The argument 1 allows one repeat. Two answers of 503 use up the first attempt and that repeat,
// and the error then names the status.
TEST_F(StatusReport, NonOKTwiceSendsTwoFullReportsThenGivesUp) {
    script({answer(503, "busy"), answer(503, "busy")});

    EXPECT_THAT(server.PutStatus(1),
                HasMessage("Remote api repeatedly responding with status [503], trying again later"));
    EXPECT_THAT(sent(), ElementsAre("PUT /agent/agent-1/status", "PUT /agent/agent-1/status"));
    EXPECT_EQ(bodySent(0), bodySent(1));
    // Equal bodies alone could mean that the first one was sent again. Two journal entries for the
    // first and for the last of the gathered facts show that the repeat builds its report from the
    // start.
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "hostname"), 2);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "winlogbeat version"), 2);
}

// A repeat replaces the outcome of the first attempt, for better or worse: 500 then 200 succeeds,
// while 503 then 404 fails with a message that names 404, not 503.
TEST_F(StatusReport, RepeatTakesTheSecondAnswer) {
    struct Case {
        const char* name;
        // The allowance passed to PutStatus. With 0 there is one request, and 1 and 5 both give
        // two, so a value above 1 adds nothing.
        int retriesCount;
        std::vector<testing::ScriptedAnswer> answers;
        std::size_t requests;
        std::string message;  // empty: the report succeeds
    };
    // The 404 here has an empty body, so it starts no new registration. The 201 rows show that 200
    // alone is the success status, even though their body would decode.
    const std::vector<Case> cases = {
        {"500 then 200", 1, {answer(500, ""), answer(200, "{}")}, 2, ""},
        {"503 then 404", 1, {answer(503, ""), answer(404, "")}, 2,
         "Remote api repeatedly responding with status [404], trying again later"},
        {"no repeat allowed", 0, {answer(503, "")}, 1,
         "Remote api repeatedly responding with status [503], trying again later"},
        {"a larger allowance still repeats once", 5, {answer(502, ""), answer(503, "")}, 2,
         "Remote api repeatedly responding with status [503], trying again later"},
        {"201 is no success", 1, {answer(201, "{}"), answer(201, "{}")}, 2,
         "Remote api repeatedly responding with status [201], trying again later"},
    };
    for (const Case& c : cases) {
        // A new world for each case keeps requests and unused answers of one case from reaching
        // the next, which the request count below depends on.
        RegisteredWorld fresh;
        fresh.exchange->answers.assign(c.answers.begin(), c.answers.end());
        const Result<PutStatusResponse> outcome = fresh.server.PutStatus(c.retriesCount);
        if (c.message.empty()) {
            EXPECT_THAT(outcome, IsOk()) << c.name;
        } else {
            EXPECT_THAT(outcome, HasMessage(c.message)) << c.name;
        }
        EXPECT_THAT(fresh.sent(), SizeIs(c.requests)) << c.name;
    }
}

// The 404 with the known code clears the stored ID, registers the agent and sends the report again
// under the ID just received. The path of the third request shows that the new ID is in use at
// once, not only from the next report on.
TEST_F(StatusReport, ForgottenAgentReportsAgainUnderItsNewID) {
    script({answer(404, kNotFoundBody), answer(200, R"({"id":"agent-2"})"), answer(200, "{}")});

    ASSERT_THAT(server.PutStatus(1), IsOk());
    EXPECT_THAT(sent(), ElementsAre("PUT /agent/agent-1/status", "PUT /agent/register", "PUT /agent/agent-2/status"));
    EXPECT_EQ(storedID(), "agent-2");
    EXPECT_THAT(entries(), ElementsAre("information Agent not found - resetting assignedId",
                                       "information Agent registered, id: agent-2",
                                       "information Remote api called successfully with return code 200"));
}

// The code is compared with case. In capitals it is an unknown one, so the 404 takes the ordinary
// path: one repeat to the same address, then failure, with the stored ID left alone.
TEST_F(StatusReport, CodeInCapitalsIsNoRecovery) {
    script({answer(404, R"({"code":"ORCHESTRATOR_NOT_FOUND"})"), answer(404, R"({"code":"ORCHESTRATOR_NOT_FOUND"})")});

    EXPECT_THAT(server.PutStatus(1),
                HasMessage("Remote api repeatedly responding with status [404], trying again later"));
    EXPECT_THAT(sent(), ElementsAre("PUT /agent/agent-1/status", "PUT /agent/agent-1/status"));
    EXPECT_EQ(storedID(), "agent-1");
}

// A failed registration is final for this report. Although one repeat is allowed, neither the
// registration nor the status request is sent a second time.
TEST_F(StatusReport, FailedReRegistrationEndsTheReport) {
    script({answer(404, kNotFoundBody), answer(500, "")});

    EXPECT_THAT(server.PutStatus(1), HasMessage("Could not register agent, please try starting service again later: "
                                                  "Remote api call failed with code 500"));
    EXPECT_THAT(sent(), ElementsAre("PUT /agent/agent-1/status", "PUT /agent/register"));
}

// The repeat is for answers with a bad status. When the connection itself fails there is no status
// to judge, and the error is returned after one request.
TEST_F(StatusReport, NoAnswerIsNotRepeated) {
    script({testing::connectionRefused()});

    EXPECT_THAT(server.PutStatus(1),
                HasMessage("Could not perform remote api call: Could not perform a request: connection refused"));
    EXPECT_THAT(sent(), SizeIs(1));
}

// The success line is logged on the status alone, before the body is decoded, so a log with that
// line can still belong to a failed report. The interval 60.5 is refused, not rounded.
TEST_F(StatusReport, UndecodableAnswerFailsAfterTheSuccessMessage) {
    script({answer(200, R"({"agent":{"check_interval_seconds":60.5}})")});

    EXPECT_THAT(server.PutStatus(1),
                HasMessage("Could not decode data from response - invalid JSON: agent: check_interval_seconds: expected "
                           "an integer, found a number with a fraction, an exponent or more than 64 bits"));
    EXPECT_THAT(entries(), ElementsAre("information Remote api called successfully with return code 200"));
}

// The head announces 40 bytes but the body has only 15 and stops inside a string. The caller sees
// this as a JSON parse error, with the same prefix as a complete body that has wrong contents.
TEST_F(StatusReport, AnswerCutShortIsUndecodable) {
    testing::ScriptedAnswer cut = answer(200, R"({"version":"1.0)");
    cut.head->contentLength = 40;
    script({cut});

    EXPECT_THAT(server.PutStatus(1),
                HasMessage(::testing::StartsWith("Could not decode data from response - invalid JSON: parse error")));
}

// Each case spoils one input of an otherwise working world and expects an error and no request at
// all, so a report with a missing fact never goes out. Messages are matched by their beginning,
// because the last case gives only the prefix.
TEST(StatusReportFacts, ThatCannotBeGatheredSendNothing) {
    struct Case {
        const char* name;
        // Runs on a new world after its ID has been stored and before the report starts.
        std::function<void(testing::FakeApiWorld&)> breakIt;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"host name", [](testing::FakeApiWorld& w) { w.host.hostname = Error("no name"); },
         "Could not determine OS hostname: no name"},
        {"version name", [](testing::FakeApiWorld& w) { w.host.versionName = Error("no key"); },
         "Could not determine OS version name: no key"},
        {"node identity", [](testing::FakeApiWorld& w) { w.memory.values["uuid"] = std::nullopt; },
         "Could not determine agent UUID: Could not retrieve agent UUID: registry value [uuid] is of type 4, not a "
         "text"},
        {"channels", [](testing::FakeApiWorld& w) { w.host.channels = Error("Access is denied."); },
         "Could not determine event log channels: Access is denied."},
        {"beats state",
         [](testing::FakeApiWorld& w) {
             // The return type has to be spelled out, because the two return statements have
             // different types and the compiler could not deduce one. Filebeat reads normally, so
             // the failure comes when part of the facts is already gathered.
             w.beatsState = [](const beats::BeatsType& type, long) -> Result<beats::State> {
                 if (type == beats::Winlogbeat) return Error("Could not get beats status: Service [winlogbeat] does not exist");
                 return state(servicecontrol::kRunning);
             };
         },
         "Could not get beats status: Service [winlogbeat] does not exist"},
        {"beats version",
         [](testing::FakeApiWorld& w) {
             // This error reaches the caller without an added prefix, unlike the ones for the host
             // name or the channels.
             w.beats.versionFailures.emplace(beats::Filebeat,
                                             Error("Service [filebeat] binary path C:\\x does not exist"));
         },
         "Service [filebeat] binary path C:\\x does not exist"},
        {"server", [](testing::FakeApiWorld& w) { w.locator.apiURL = Error("no SRV record"); },
         "Could not determine remote server url: no SRV record"},
        {"unusable URL", [](testing::FakeApiWorld& w) { w.locator.apiURL = std::string("ftp://api.test"); },
         "Could not create remote api request: "},
    };
    for (const Case& c : cases) {
        RegisteredWorld fresh;
        c.breakIt(fresh);
        EXPECT_THAT(fresh.server.PutStatus(1), HasMessage(::testing::StartsWith(c.message))) << c.name;
        EXPECT_THAT(fresh.sent(), IsEmpty()) << c.name;
    }
}

// This world has no stored ID, so the report has to register first.
TEST(StatusReportFacts, UnregisteredAgentWhoseRegistrationFailsSendsNoReport) {
    testing::FakeApiWorld fresh;
    fresh.script({answer(500, "")});

    EXPECT_THAT(fresh.server.PutStatus(1), HasMessage("Could not determine assigned id: Could not register agent, "
                                                        "trying again later: Remote api call failed with code 500"));
    EXPECT_THAT(fresh.sent(), ElementsAre("PUT /agent/register"));
    // The host name and OS version appear twice: once for the report, then again for the
    // registration that the missing ID sets off. The report stops there, before it reads channels
    // or beats.
    EXPECT_THAT(fresh.journal, ElementsAre("hostname", "os version", "hostname", "os version", "api url"));
}

// Slash, question mark, equals sign and hash in the ID are percent-encoded. Unencoded, they would
// split the path or start a query or fragment, and the request would go to another address.
TEST_F(StatusReport, IDIsOneSegmentOfThePath) {
    storeID("../admin?x=1#y");
    script({answer(200, "{}")});

    ASSERT_THAT(server.PutStatus(1), IsOk());
    EXPECT_THAT(sent(), ElementsAre("PUT /agent/..%2Fadmin%3Fx%3D1%23y/status"));
}

class PendingBeats : public ::testing::Test, public RegisteredWorld {
protected:
    // Builds the expected log of a wait, one identical line for each read that found the service
    // pending.
    std::vector<std::string> warnings(const std::string& type, std::size_t count) const {
        return std::vector<std::string>(count, "warning Service [" + type +
                                                   "] is in pending mode, trying again in 5 seconds");
    }
};

// Reads at 0, 5 and 10 s find filebeat pending, and the one at 15 s finds it running: three
// warnings, three sleeps. Winlogbeat is read only after that wait, so its first read is also at 15
// s.
TEST_F(PendingBeats, StartPendingForTwelveSecondsIsWaitedFor) {
    beatsState = [](const beats::BeatsType& type, long seconds) {
        if (type == beats::Filebeat && seconds < 12) return state(servicecontrol::kStartPending);
        return state(servicecontrol::kRunning);
    };
    script({answer(200, "{}")});

    ASSERT_THAT(server.PutStatus(1), IsOk());
    EXPECT_THAT(journal, ::testing::IsSupersetOf({"filebeat state at 0 s", "filebeat state at 5 s",
                                                  "filebeat state at 10 s", "filebeat state at 15 s",
                                                  "winlogbeat state at 15 s"}));
    std::vector<std::string> expected = warnings("filebeat", 3);
    expected.push_back("information Remote api called successfully with return code 200");
    EXPECT_EQ(entries(), expected);
    EXPECT_THAT(clock.sleeps(), ElementsAre(5s, 5s, 5s));
    EXPECT_THAT(bodySent(0), ::testing::HasSubstr(R"("filebeat":{"version":")" + agentVersion("filebeat") +
                                                  R"(","state":"running"})"));
}

// The allowance is ten reads, at 0 to 45 s. Each is followed by a warning and a sleep, the last
// one too, so the wait gives up at 50 s, before the service would stop at 60 s. The allowed repeat
// does not start the wait again.
TEST_F(PendingBeats, StopPendingForAMinuteTimesOutAndSendsNothing) {
    beatsState = [](const beats::BeatsType& type, long seconds) {
        if (type == beats::Filebeat && seconds < 60) return state(servicecontrol::kStopPending);
        return state(servicecontrol::kStopped);
    };

    const Result<PutStatusResponse> report = server.PutStatus(1);

    EXPECT_THAT(report, HasMessage("Service [filebeat] pending timeout"));
    // An assertion that stops the test, because the next line dereferences the error as this kind.
    ASSERT_THAT(report, HasKind<ServicePendingTimeoutError>());
    EXPECT_EQ(report.error().as<ServicePendingTimeoutError>()->ServiceName, "filebeat");
    EXPECT_EQ(entries(), warnings("filebeat", 10));
    EXPECT_THAT(clock.sleeps(), SizeIs(10));
    EXPECT_THAT(clock.sleeps(), Each(5s));
    EXPECT_THAT(sent(), IsEmpty());
}

TEST_F(PendingBeats, EachBeatsAgentHasItsOwnAllowance) {
    // filebeat is pending for 45 s, then winlogbeat for as long again.
    beatsState = [](const beats::BeatsType& type, long seconds) {
        // Filebeat sleeps nine times and runs at 45 s. Winlogbeat is first read then and sleeps
        // nine times more, until 90 s. Had the two shared one allowance of ten reads, winlogbeat
        // would time out.
        const long until = type == beats::Filebeat ? 45 : 90;
        return state(seconds < until ? servicecontrol::kContinuePending : servicecontrol::kRunning);
    };
    script({answer(200, "{}")});

    ASSERT_THAT(server.PutStatus(1), IsOk());
    EXPECT_THAT(clock.sleeps(), SizeIs(18));
}

// Settled states give their word after one read. The four pending states are read again and give
// the word of the second read. Numbers that match no known state fail at once, without a wait,
// though the message speaks of a pending status.
TEST_F(PendingBeats, StateWords) {
    struct Case {
        std::uint32_t nativeState;
        Result<std::string> word;
        std::size_t reads;
    };
    const Error unknown = Error("Service is in pending status");
    const std::vector<Case> cases = {
        {servicecontrol::kStopped, std::string("stopped"), 1},
        {servicecontrol::kRunning, std::string("running"), 1},
        {servicecontrol::kPaused, std::string("paused"), 1},
        {servicecontrol::kStartPending, std::string("running"), 2},
        {servicecontrol::kStopPending, std::string("running"), 2},
        {servicecontrol::kContinuePending, std::string("running"), 2},
        {servicecontrol::kPausePending, std::string("running"), 2},
        {0, unknown, 1},
        {8, unknown, 1},
        {0xFFFFFFFF, unknown, 1},
    };
    for (const Case& c : cases) {
        RegisteredWorld fresh;
        // The state first read, and running from the second read on.
        fresh.beatsState = [&c, reads = 0](const beats::BeatsType&, long) mutable {
            // The counter lives in the lambda and keeps its value between calls, which is why the
            // lambda is mutable.
            return state(reads++ == 0 ? c.nativeState : servicecontrol::kRunning);
        };
        const Result<std::string> word = fresh.server.getAPIBeatsStateOrTimeout(beats::Filebeat, 10);
        if (c.word) {
            EXPECT_EQ(word.value(), *c.word) << c.nativeState;
        } else {
            EXPECT_THAT(word, HasMessage("Service is in pending status")) << c.nativeState;
            EXPECT_THAT(word, HasKind<BeatServiceIsPendingError>()) << c.nativeState;
        }
        // The wait is called directly, not through a report, so the journal holds state reads and
        // nothing else, and its size is the number of reads.
        EXPECT_THAT(fresh.journal, SizeIs(c.reads)) << c.nativeState;
    }
}

// Zero and a negative allowance both end in the timeout error before the first read, so a negative
// number must not be taken as "no limit".
TEST_F(PendingBeats, NoReadsAllowedReadsNothing) {
    for (const int retries : {0, -1}) {
        journal.clear();
        EXPECT_THAT(server.getAPIBeatsStateOrTimeout(beats::Winlogbeat, retries),
                    HasMessage("Service [winlogbeat] pending timeout"));
        EXPECT_THAT(journal, IsEmpty());
    }
}

// The read at 0 s is pending and the one at 5 s fails. The failure ends the wait at once, and its
// message and kind are kept, so callers can still tell a missing service from a timeout.
TEST_F(PendingBeats, ReadFailurePassedOnUnchanged) {
    beatsState = [](const beats::BeatsType&, long seconds) -> Result<beats::State> {
        if (seconds < 5) return state(servicecontrol::kStartPending);
        return Error::of(servicecontrol::ServiceDoesNotExistError("filebeat"), "Service [filebeat] does not exist");
    };

    const Result<std::string> word = server.getAPIBeatsStateOrTimeout(beats::Filebeat, 10);
    EXPECT_THAT(word, HasMessage("Service [filebeat] does not exist"));
    EXPECT_THAT(word, HasKind<servicecontrol::ServiceDoesNotExistError>());
}

}  // namespace
}  // namespace qo::api
