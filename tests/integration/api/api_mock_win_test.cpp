// Registration, the status report and the configuration fetch as the agent
// runs them, over its own host facts, settings, shared client, event log
// channels and beats services, against the mock management server
// (tests/support/mock_world.py): what goes over the wire, byte for byte, and
// what the agent makes of the server's answers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "api/errors.h"
#include "api/management_api.h"
#include "config/build_settings.h"
#include "registry/errors.h"
#include "registry/settings_store.h"
#include "registry/windows_version.h"
#include "servicecontrol/service_control.h"
#include "support/agent_parts_win.h"
#include "support/fake_event_log.h"
#include "support/mock_world_win.h"
#include "support/result_matchers.h"
#include "support/test_service.h"
#include "user/host_api.h"

namespace qo::api {
namespace {

using namespace std::chrono_literals;
using qo::testing::agentParts;
using qo::testing::HasKind;
using qo::testing::HasMessage;
using qo::testing::HoldsValue;
using qo::testing::IsOk;
using qo::testing::MockAnswer;
using qo::testing::RecordedRequest;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

// The one 404 body in these tests that makes the agent drop its id and register again. The code is
// compared exactly: the same word in capitals, in CodeInCapitals below, leaves the id in place.
const std::string kNotFound = R"({"code":"orchestrator_not_found"})";
// SetUp stores "agent-7" before each test, so a test that does not delete the id expects its
// reports at this path.
const std::string kStatusPathOfOldID = "/agent/agent-7/status";

// What each beats executable's `version` writes; the JSON form follows.
const std::string kVersionLines[] = {"filebeat 8.5.1 <x86&64>\nbuild 1\n", "winlogbeat 8.5.1\r\n"};
const std::string kVersionJson[] = {R"(filebeat 8.5.1 \u003cx86\u002664\u003e\nbuild 1\n)", R"(winlogbeat 8.5.1\r\n)"};

// The names cover both sides of the JSON writing: <, > and & must be escaped, while the UTF-8
// bytes of the accented letters must pass as they are. The last literal is split before "code"
// because a hex escape takes every hex digit that follows, so \xAF would swallow the c.
const std::vector<std::string> kChannels{"Application", "Ops<1>&2",
                                         "Microsoft-Windows-\xC3\x9Cn\xC3\xAF" "code/Operational"};
// The accented bytes stand in an ordinary literal between two raw ones, since a raw string would
// keep \xC3 as four characters of text.
const std::string kChannelsJson =
    R"(["Application","Ops\u003c1\u003e\u00262","Microsoft-Windows-)" "\xC3\x9Cn\xC3\xAF" R"(code/Operational"])";

// Host facts go into the expected bodies as they are: only text that JSON
// writes unchanged may.
bool writtenUnchanged(const std::string& text) {
    // Read as unsigned, the UTF-8 byte 0xC3 is 195 and falls to the 0x80 bound, whether or not
    // plain char is signed.
    for (const unsigned char c : text) {
        if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\' || c == '<' || c == '>' || c == '&') return false;
    }
    // An empty text passes too, so a fact that could not be read has to be caught by the IsOk
    // checks in facts().
    return true;
}

// Filled by facts() from the running machine, so that the expected bodies hold on whatever host
// runs the tests.
struct HostFacts {
    std::string hostname;
    std::string nodeID;
    std::string osVersion;
};

// The result is compared as text, so field order and the absence of blanks are part of what is
// tested. The facts are pasted in without escaping, which holds only for texts that pass
// writtenUnchanged().
std::string registrationBody(const HostFacts& facts) {
    return R"({"hostname":")" + facts.hostname + R"(","node_id":")" + facts.nodeID +
           R"(","os_type":"windows","os_version":")" + facts.osVersion + R"(","version":")" +
           std::string(config::AppVersion) + R"("})";
}

// The version texts come from kVersionJson already escaped, and channelsJson must be a whole JSON
// value, an array or null, because it is pasted in without quotes.
std::string statusBody(const HostFacts& facts, const std::string& filebeatState, const std::string& winlogbeatState,
                       const std::string& channelsJson) {
    return R"({"hostname":")" + facts.hostname + R"(","node_id":")" + facts.nodeID +
           R"(","os_type":"windows","os_version":")" + facts.osVersion + R"(","version":")" +
           std::string(config::AppVersion) + R"(","agents":{"filebeat":{"version":")" + kVersionJson[0] +
           R"(","state":")" + filebeatState + R"("},"winlogbeat":{"version":")" + kVersionJson[1] +
           R"(","state":")" + winlogbeatState + R"("}},"win_evt_channels":)" + channelsJson + "}";
}

// Cuts the id out by position instead of parsing. For {"id":"abc"}, 12 characters long, the prefix
// takes 7 and the closing quote and brace 2, which leaves 3 for abc. A body of another form gives
// an empty string, so callers assert that the id is not empty before they build paths from it.
std::string answerID(const RecordedRequest& registration) {
    const std::string prefix = R"({"id":")";
    const std::string& body = registration.answerBody;
    if (!body.starts_with(prefix) || !body.ends_with("\"}")) return "";
    return body.substr(prefix.size(), body.size() - prefix.size() - 2);
}

// Brings a beats service to stopped, running or paused.
void bringTo(const beats::BeatsType& type, std::uint32_t state) {
    // The assertions in here return from this function only, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to end the test as well.
    servicecontrol::ServiceControl services(servicecontrol::systemServiceControlManager(), systemClock());
    const Result<std::uint32_t> now = qo::testing::serviceState(type);
    ASSERT_THAT(now, IsOk());
    // A service already in the wanted state is left alone and keeps its process.
    if (*now == state) return;
    // Every change goes by way of stopped. From paused to running, for example, the steps are
    // stop, wait, start, wait, and no continue control is needed.
    if (*now != servicecontrol::kStopped) {
        ASSERT_THAT(services.controlService(type, servicecontrol::kControlStop), IsOk());
        // The wait has to come before the start below: Windows refuses to start a service that is
        // still stopping.
        ASSERT_THAT(qo::testing::waitForServiceState(type, servicecontrol::kStopped, 10s), IsOk());
    }
    if (state == servicecontrol::kStopped) return;
    ASSERT_THAT(services.startService(type), IsOk());
    ASSERT_THAT(qo::testing::waitForServiceState(type, servicecontrol::kRunning, 10s), IsOk());
    // Pausing works from the running state, hence the wait above, and relies on the accept_pause=1
    // that SetUpTestSuite writes.
    if (state == servicecontrol::kPaused) {
        ASSERT_THAT(services.controlService(type, servicecontrol::kControlPause), IsOk());
        ASSERT_THAT(qo::testing::waitForServiceState(type, servicecontrol::kPaused, 10s), IsOk());
    }
}

// The mock server, the two services, the channel list and the stored id outlive a single test.
// SetUp therefore puts each of them into a known state, and mark_ separates this test's requests
// from the earlier ones.
class AgainstTheMockServer : public ::testing::Test {
protected:
    // GoogleTest calls this once for each suite, so it runs again for every class derived from
    // this one and writes the same text anew.
    static void SetUpTestSuite() {
        // The index pairs each type with its version text, so AllBeatsTypes has to list filebeat
        // first and winlogbeat second, as kVersionJson is used in statusBody().
        for (std::size_t i = 0; i < beats::AllBeatsTypes.size(); ++i) {
            // The behaviour file's own escapes: "\n" and "\r" stand for the breaks.
            std::string escaped;
            // A real line break would end the version setting early. "winlogbeat 8.5.1\r\n"
            // therefore goes into the file as 16 plain characters followed by the four characters
            // \r\n. The first branch builds a std::string so that all three branches share one
            // type.
            for (const char c : kVersionLines[i]) {
                escaped += c == '\n' ? std::string("\\n") : c == '\r' ? "\\r" : std::string(1, c);
            }
            const std::string behaviour = "version=" + escaped + "\naccept_pause=1\n";
            ASSERT_THAT(qo::testing::setBeatsBehaviour(beats::AllBeatsTypes[i], behaviour), IsOk());
        }
    }

    void SetUp() override {
        auto files = qo::testing::mockServer();
        ASSERT_THAT(files, IsOk());
        server_.emplace(*files);
        // Empty lists drop what a failed test may have left over. The server then gives its own
        // answers, which the tests without a script rely on.
        for (const char* route : {"register", "status", "config"}) ASSERT_THAT(server_->setAnswers(route, {}), IsOk());
        ASSERT_THAT(qo::testing::setEventLogChannels(kChannels), IsOk());
        // Tests that compare a whole status body without moving the services count on this pair of
        // states, "running" and "stopped".
        ASSERT_NO_FATAL_FAILURE(bringTo(beats::Filebeat, servicecontrol::kRunning));
        ASSERT_NO_FATAL_FAILURE(bringTo(beats::Winlogbeat, servicecontrol::kStopped));
        // With an id stored, PutStatus does not register first. Tests about registration delete it
        // again.
        ASSERT_THAT(agentParts().settings.saveAssignedID("agent-7"), IsOk());
        // The server's record keeps growing from test to test, so its length is taken last, just
        // before the test body. With 12 requests recorded here and 3 sent by the test, requests()
        // returns those at 12 to 14.
        auto before = server_->requests();
        ASSERT_THAT(before, IsOk());
        mark_ = before->size();
    }

    // Every scripted answer was asked for.
    void TearDown() override {
        for (const char* route : {"register", "status", "config"}) {
            // An answer left over means that the agent sent fewer requests on that route than the
            // test planned for.
            EXPECT_THAT(server_->answersLeft(route), HoldsValue(0u)) << route;
        }
    }

    // Each answer serves one request, in order, and after the last one the server answers by
    // itself again. A single 404 is thus enough to test a refusal followed by success.
    void script(const char* route, const std::vector<MockAnswer>& answers) {
        ASSERT_THAT(server_->setAnswers(route, answers), IsOk());
    }

    // The requests of this test, in order.
    std::vector<RecordedRequest> requests() {
        // ASSERT macros need a void function, so a failure is recorded with EXPECT and an empty
        // list is returned. Tests check the number of requests before they index into it.
        auto all = server_->requests();
        EXPECT_THAT(all, IsOk());
        if (!all) return {};
        return std::vector<RecordedRequest>(all->begin() + static_cast<std::ptrdiff_t>(mark_), all->end());
    }

    // Gives texts such as "PUT /agent/register", so that one ElementsAre checks method, path,
    // order and number of requests together.
    static std::vector<std::string> lines(const std::vector<RecordedRequest>& requests) {
        std::vector<std::string> out;
        for (const RecordedRequest& request : requests) out.push_back(request.method + " " + request.target);
        return out;
    }

    // Asks the same functions and settings the agent uses. What is tested is therefore how the
    // facts are written into the body, not whether they are right.
    HostFacts facts() {
        HostFacts facts;
        const Result<std::string> hostname = user::GetHostname(user::systemHostApi());
        const Result<std::string> nodeID = agentParts().settings.agentUUID();
        const Result<std::string> osVersion = registry::GetWindowsVersionName();
        EXPECT_THAT(hostname, IsOk());
        EXPECT_THAT(nodeID, IsOk());
        EXPECT_THAT(osVersion, IsOk());
        // A fact that failed becomes an empty text, after the EXPECT above has already failed the
        // test.
        facts = {hostname ? *hostname : "", nodeID ? *nodeID : "", osVersion ? *osVersion : ""};
        for (const std::string* text : {&facts.hostname, &facts.nodeID, &facts.osVersion}) {
            EXPECT_TRUE(writtenUnchanged(*text)) << *text;
        }
        return facts;
    }

    std::vector<std::string> entries() const {
        std::vector<std::string> out;
        for (const std::string& record : log_.journal.records()) {
            // Cuts the 7 characters of "report ", so "report error X" becomes "error X", the level
            // followed by the message. Other records of the journal are left out.
            if (record.starts_with("report ")) out.push_back(record.substr(7));
        }
        return out;
    }

    // No error entry when `logged` is empty, else one that starts with it.
    void expectOneErrorLogged(const std::string& logged) const {
        std::vector<std::string> errors;
        for (const std::string& entry : entries()) {
            if (entry.starts_with("error ")) errors.push_back(entry);
        }
        if (logged.empty()) {
            EXPECT_THAT(errors, IsEmpty());
        } else {
            // ElementsAre with one matcher also fails on a second error entry. Just the start is
            // compared, because the JSON parser's own wording follows it.
            EXPECT_THAT(errors, ElementsAre(StartsWith("error " + logged)));
        }
    }

    qo::testing::CapturedLog log_{"debug"};
    // Filled in SetUp, since the server's files are known only once mockServer() has succeeded.
    std::optional<qo::testing::MockServerFiles> server_;
    // Number of requests the server had recorded before the test body began.
    std::size_t mark_ = 0;
};

TEST_F(AgainstTheMockServer, WithoutAnIdTheAgentRegistersOnceAndReportsUnderTheIdItStored) {
    // Without a stored id the first report has to register, and the second call then shows whether
    // the new id was kept: three requests are expected, where registering twice would make four.
    ASSERT_THAT(agentParts().settings.deleteAssignedID(), IsOk());

    const Result<PutStatusResponse> first = agentParts().server.PutStatus(1);
    const Result<PutStatusResponse> second = agentParts().server.PutStatus(1);

    ASSERT_THAT(first, IsOk());
    ASSERT_THAT(second, IsOk());
    EXPECT_EQ(*first, PutStatusResponse{});
    const std::vector<RecordedRequest> sent = requests();
    ASSERT_EQ(sent.size(), 3u);
    // The server picks the id, so the test takes it from the recorded answer and looks for it in
    // the paths, the settings and the log.
    const std::string id = answerID(sent[0]);
    ASSERT_FALSE(id.empty()) << sent[0].answerBody;
    EXPECT_THAT(lines(sent), ElementsAre("PUT /agent/register", "PUT /agent/" + id + "/status",
                                         "PUT /agent/" + id + "/status"));
    EXPECT_EQ(sent[0].body, registrationBody(facts()));
    EXPECT_EQ(sent[0].header("Content-Type"), "application/json");
    EXPECT_THAT(agentParts().settings.assignedID(), HoldsValue(id));
    EXPECT_THAT(entries(), Contains("information Agent registered, id: " + id));
}

// States to set up and the words they must become in the body. The channels are given twice, as
// the list the agent reads and as the JSON it must send.
struct BodyCase {
    const char* name;
    std::uint32_t filebeat;
    std::uint32_t winlogbeat;
    std::vector<std::string> channels;
    std::string filebeatWord;
    std::string winlogbeatWord;
    std::string channelsJson;
};

class StatusBody : public AgainstTheMockServer, public ::testing::WithParamInterface<BodyCase> {};

TEST_P(StatusBody, IsWrittenByteForByte) {
    const BodyCase& c = GetParam();
    // SetUp has already run with its default states and channels, so these three lines replace
    // them for this case.
    ASSERT_NO_FATAL_FAILURE(bringTo(beats::Filebeat, c.filebeat));
    ASSERT_NO_FATAL_FAILURE(bringTo(beats::Winlogbeat, c.winlogbeat));
    ASSERT_THAT(qo::testing::setEventLogChannels(c.channels), IsOk());

    ASSERT_THAT(agentParts().server.PutStatus(1), IsOk());

    const std::vector<RecordedRequest> sent = requests();
    ASSERT_THAT(lines(sent), ElementsAre("PUT " + kStatusPathOfOldID));
    EXPECT_EQ(sent[0].body, statusBody(facts(), c.filebeatWord, c.winlogbeatWord, c.channelsJson));
    EXPECT_EQ(sent[0].header("Content-Type"), "application/json");
}

// Together the cases cover running, stopped and paused. The second one also fixes that an empty
// channel list is sent as null, not as []. The case names become part of the test names, where
// GoogleTest takes no blanks or dashes.
INSTANTIATE_TEST_SUITE_P(
    StatesAndChannels, StatusBody,
    ::testing::Values(BodyCase{"RunningAndStopped", servicecontrol::kRunning, servicecontrol::kStopped, kChannels,
                               "running", "stopped", kChannelsJson},
                      BodyCase{"PausedAndRunningWithoutChannels", servicecontrol::kPaused, servicecontrol::kRunning, {},
                               "paused", "running", "null"}),
    [](const ::testing::TestParamInfo<BodyCase>& param) { return std::string(param.param.name); });

TEST_F(AgainstTheMockServer, TwoRefusalsSendTwoFullReportsThenGiveUpUntilTheNextRun) {
    // Two answers for exactly two attempts: after a single attempt TearDown would find one left,
    // and a third attempt would show up in the request lines.
    script("status", {{503, "busy"}, {503, "busy"}});

    const Result<PutStatusResponse> answer = agentParts().server.PutStatus(1);

    EXPECT_THAT(answer, HasMessage("Remote api repeatedly responding with status [503], trying again later"));
    const std::vector<RecordedRequest> sent = requests();
    ASSERT_THAT(lines(sent), ElementsAre("PUT " + kStatusPathOfOldID, "PUT " + kStatusPathOfOldID));
    // The second attempt repeats the whole report, not a shortened form of it.
    EXPECT_EQ(sent[1].body, sent[0].body);
    EXPECT_EQ(sent[0].body, statusBody(facts(), "running", "stopped", kChannelsJson));
}

TEST_F(AgainstTheMockServer, AnAgentTheServerNoLongerKnowsRegistersAgainAndReportsUnderItsNewId) {
    // Only the first report is refused. The registration and the report after it get the server's
    // normal answers.
    script("status", {{404, kNotFound}});

    const Result<PutStatusResponse> answer = agentParts().server.PutStatus(1);

    ASSERT_THAT(answer, IsOk());
    const std::vector<RecordedRequest> sent = requests();
    ASSERT_EQ(sent.size(), 3u);
    // The registration is the second request here, after the refused report, so the new id is in
    // the answer at index 1.
    const std::string id = answerID(sent[1]);
    ASSERT_FALSE(id.empty()) << sent[1].answerBody;
    EXPECT_THAT(lines(sent),
                ElementsAre("PUT " + kStatusPathOfOldID, "PUT /agent/register", "PUT /agent/" + id + "/status"));
    EXPECT_EQ(sent[1].body, registrationBody(facts()));
    EXPECT_THAT(agentParts().settings.assignedID(), HoldsValue(id));
    EXPECT_THAT(entries(), Contains("information Agent not found - resetting assignedId"));
}

// 404 answers that do not say orchestrator_not_found, which the agent must not take as the loss of
// its id.
struct UnrecoveredCase {
    const char* name;
    std::string body;
    std::string logged;  // the error entry written, if any
};

class NotFoundWithoutRecovery : public AgainstTheMockServer, public ::testing::WithParamInterface<UnrecoveredCase> {};

TEST_P(NotFoundWithoutRecovery, KeepsTheIdAndReportsAgainUnderIt) {
    const UnrecoveredCase& c = GetParam();
    script("status", {{404, c.body}});

    const Result<PutStatusResponse> answer = agentParts().server.PutStatus(1);

    ASSERT_THAT(answer, IsOk());
    // Two reports to the same path with no registration between them. The second one gets the
    // server's normal answer, which is why the call succeeds.
    EXPECT_THAT(lines(requests()), ElementsAre("PUT " + kStatusPathOfOldID, "PUT " + kStatusPathOfOldID));
    EXPECT_THAT(agentParts().settings.assignedID(), HoldsValue(std::string("agent-7")));
    expectOneErrorLogged(c.logged);
}

// Valid JSON with another code passes without an error entry, while a body that is not JSON is
// logged. Both lead to the same second report.
INSTANTIATE_TEST_SUITE_P(
    Answers, NotFoundWithoutRecovery,
    ::testing::Values(UnrecoveredCase{"CodeInCapitals", R"({"code":"ORCHESTRATOR_NOT_FOUND"})", ""},
                      UnrecoveredCase{"NotJson", "<html>not found</html>", "Could not decode JSON response (404): "}),
    [](const ::testing::TestParamInfo<UnrecoveredCase>& param) { return std::string(param.param.name); });

// nlohmann quotes the whole token it read; on Windows an entry that long is
// refused, and a refused error entry ends the agent. The fake event log
// refuses it as Windows does (Wine would take it).
TEST_F(AgainstTheMockServer, ALong404BodyIsQuotedInPartAndTheReportGoesOn) {
    // The text is never closed, so the parser reads to the end: 9 characters up to the opening
    // quote of the value and 40000 letters make 40009, and the error is at column 40010.
    script("status", {{404, R"({"code":")" + std::string(40000, 'A')}});

    const Result<PutStatusResponse> answer = agentParts().server.PutStatus(1);

    ASSERT_THAT(answer, IsOk());
    EXPECT_THAT(lines(requests()), ElementsAre("PUT " + kStatusPathOfOldID, "PUT " + kStatusPathOfOldID));
    EXPECT_THAT(agentParts().settings.assignedID(), HoldsValue(std::string("agent-7")));
    std::vector<std::string> errors;
    for (const std::string& entry : entries()) {
        if (entry.starts_with("error ")) errors.push_back(entry);
    }
    // The token read is the quote and 40000 letters, 40001 characters. The first 200 are kept, the
    // quote and 199 letters, and 39801 are cut. The entry is compared whole, which
    // expectOneErrorLogged() would not do.
    EXPECT_THAT(errors, ElementsAre("error Could not decode JSON response (404): parse error at line 1, column 40010: "
                                    "syntax error while parsing value - invalid string: missing closing quote; "
                                    "last read: '\"" + std::string(199, 'A') + "... (39801 characters cut)'"));
}

TEST_F(AgainstTheMockServer, ARegistrationAnsweredWith201FailsTheReportAndSendsNothingMore) {
    ASSERT_THAT(agentParts().settings.deleteAssignedID(), IsOk());
    // The body holds a usable id, so the status code alone makes this registration fail.
    script("register", {{201, R"({"id":"created"})"}});

    const Result<PutStatusResponse> answer = agentParts().server.PutStatus(1);

    EXPECT_THAT(answer, HasMessage("Could not determine assigned id: Could not register agent, trying again later: "
                                   "Remote api call failed with code 201"));
    // No report follows, as there is no id to send it under, and the id "created" is not stored
    // either.
    EXPECT_THAT(lines(requests()), ElementsAre("PUT /agent/register"));
    EXPECT_THAT(agentParts().settings.assignedID(), HasKind<registry::KeyDoesNotExistError>());
}

TEST_F(AgainstTheMockServer, ARegistrationAnswerWithoutIdStoresTheEmptyId) {
    ASSERT_THAT(agentParts().settings.deleteAssignedID(), IsOk());
    // The missing field is read as an empty id and not as a failure, so the report goes to a path
    // with two slashes in a row.
    script("register", {{200, "{}"}});

    ASSERT_THAT(agentParts().server.PutStatus(1), IsOk());

    EXPECT_THAT(lines(requests()), ElementsAre("PUT /agent/register", "PUT /agent//status"));
    // A stored empty id is a value. It differs from the KeyDoesNotExistError that an absent one
    // gives in the test above.
    EXPECT_THAT(agentParts().settings.assignedID(), HoldsValue(std::string()));
}

// One status answer each, and whether the agent can read the interval from it.
struct IntervalCase {
    const char* name;
    std::string answer;
    bool decodes;
};

class CheckInterval : public AgainstTheMockServer, public ::testing::WithParamInterface<IntervalCase> {};

TEST_P(CheckInterval, IsAWholeNumberUnderAKeyOfAnyLetterCase) {
    const IntervalCase& c = GetParam();
    script("status", {{200, c.answer}});

    const Result<PutStatusResponse> answer = agentParts().server.PutStatus(1);

    // Holds for both outcomes: an answer that cannot be decoded is not a reason to send the report
    // again.
    EXPECT_THAT(lines(requests()), ElementsAre("PUT " + kStatusPathOfOldID));
    if (c.decodes) {
        ASSERT_THAT(answer, IsOk());
        EXPECT_EQ(answer->Agent.CheckInterval, 60);
    } else {
        EXPECT_THAT(answer, HasMessage(StartsWith("Could not decode data from response - invalid JSON: ")));
    }
}

// 60.5 is refused and not rounded, and "60" is not converted from text. In the last case the keys
// differ in letter case on both levels and still match.
INSTANTIATE_TEST_SUITE_P(
    Answers, CheckInterval,
    ::testing::Values(IntervalCase{"WithAFraction", R"({"agent":{"check_interval_seconds":60.5}})", false},
                      IntervalCase{"AsText", R"({"agent":{"check_interval_seconds":"60"}})", false},
                      IntervalCase{"UnderAMixedCaseKey", R"({"Agent":{"Check_Interval_SECONDS":60}})", true}),
    [](const ::testing::TestParamInfo<IntervalCase>& param) { return std::string(param.param.name); });

TEST_F(AgainstTheMockServer, AConfigurationComesWholeWithItsEscapesDecoded) {
    // Quotes, backslashes, a tab, line breaks and <a&b> all need or may get an escape in JSON.
    // After the C++ escapes the path reads C:\\logs\\* with its backslashes doubled, and it must
    // arrive like that.
    const std::string config = "filebeat.inputs:\n  - type: log\n    paths: [\"C:\\\\logs\\\\*\"]\n\ttag: <a&b>\n";
    ASSERT_THAT(server_->setConfig(beats::Filebeat, config), IsOk());

    const Result<std::string> fetched = agentParts().server.GetAgentConfig(beats::Filebeat);

    // Removed before the results are checked, because SetUp does not clear configurations and a
    // later test would find this one.
    ASSERT_THAT(server_->removeConfig(beats::Filebeat), IsOk());
    EXPECT_THAT(fetched, HoldsValue(config));
    const std::vector<RecordedRequest> sent = requests();
    EXPECT_THAT(lines(sent), ElementsAre("GET /agent/agent-7/config/filebeat"));
    EXPECT_EQ(sent[0].body, "");
}

// The message field has two uses, chosen by succeeds: the configuration text on success, the full
// error message otherwise.
struct ConfigCase {
    const char* name;
    MockAnswer answer;
    bool succeeds;
    std::string message;  // of the error, or the text fetched
    std::string logged;   // an error entry written, if any
};

class ConfigFetch : public AgainstTheMockServer, public ::testing::WithParamInterface<ConfigCase> {};

TEST_P(ConfigFetch, TellsAMissingConfigurationFromAFailure) {
    const ConfigCase& c = GetParam();
    script("config", {c.answer});

    const Result<std::string> fetched = agentParts().server.GetAgentConfig(beats::Winlogbeat);

    if (c.succeeds) {
        EXPECT_THAT(fetched, HoldsValue(c.message));
    } else {
        EXPECT_THAT(fetched, HasMessage(c.message));
    }
    // Only a 404 gives the error kind that tells a missing configuration from other failures. The
    // 500 case is told apart by its message.
    if (c.answer.status == 404) {
        EXPECT_THAT(fetched, HasKind<BeatsConfigDoesNotExistError>());
    }
    EXPECT_THAT(lines(requests()), ElementsAre("GET /agent/agent-7/config/winlogbeat"));
    expectOneErrorLogged(c.logged);
    // A 404 without a body on this route does not cost the agent its id.
    EXPECT_THAT(agentParts().settings.assignedID(), HoldsValue(std::string("agent-7")));
}

// An object without a configuration counts as a success with empty text. The empty 404 body is
// still decoded and so leaves an error entry, while the body of the 500 answer is not logged.
INSTANTIATE_TEST_SUITE_P(
    Answers, ConfigFetch,
    ::testing::Values(ConfigCase{"EmptyObject", {200, "{}"}, true, "", ""},
                      ConfigCase{"NotFoundWithoutBody", {404, ""}, false,
                                 "Remote api: config for winlogbeat does not exist",
                                 "Could not decode JSON response (404): "},
                      ConfigCase{"ServerError", {500, "oops"}, false, "Remote api call failed with code 500", ""}),
    [](const ::testing::TestParamInfo<ConfigCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace qo::api
