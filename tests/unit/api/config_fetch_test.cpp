// The configuration fetch: the text the server holds for a beats agent, and
// what a 404 means.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/errors.h"
#include "api/management_api.h"
#include "support/result_matchers.h"
#include "unit/api/api_world.h"

namespace qo::api {
namespace {

using qo::testing::HasKind;
using qo::testing::HasMessage;
using qo::testing::IsOk;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using testing::answer;

// The id is stored in the constructor, before a test body runs, so a fetch in this world needs no
// registration and the first scripted answer goes to the GET itself.
struct RegisteredWorld : testing::FakeApiWorld {
    RegisteredWorld() { storeID("agent-1"); }
};

class ConfigFetch : public ::testing::Test, public RegisteredWorld {};

// Each case scripts one answer, makes one fetch and checks four things: the config or error
// message, the log entries, the single request sent, and that the stored id survived.
TEST(ConfigFetchAnswers, OfTheServer) {
    struct Case {
        const char* name;
        testing::ScriptedAnswer answer;
        std::optional<std::string> config;  // nullopt: an error of this message
        ::testing::Matcher<std::string> message;
        ::testing::Matcher<std::vector<std::string>> entries;
    };
    const std::string notJSON = "Could not decode data from response - invalid JSON: ";
    const std::string missing = "Remote api: config for filebeat does not exist";
    // 200 alone counts as success, so a 201 with a good body is still an error. A 200 without the
    // key gives an empty config, not a failure. A 404 gives the same message whatever its body
    // holds; the body decides only what is logged, since an empty one cannot be decoded while
    // another code is read and passed over in silence.
    const std::vector<Case> cases = {
        {"multi-line config with escapes",
         answer(200, R"({"config":"filebeat.inputs:\n- type: filestream\r\n  paths: [\"C:\\\\logs\\\\*.log\"]\n\t# \u00e9 \u003c\n"})"),
         "filebeat.inputs:\n- type: filestream\r\n  paths: [\"C:\\\\logs\\\\*.log\"]\n\t# \xC3\xA9 <\n", "", IsEmpty()},
        {"key in another case among others", answer(200, R"({"version":"3","CONFIG":"a: 1"})"), "a: 1", "", IsEmpty()},
        {"{}", answer(200, "{}"), "", "", IsEmpty()},
        {"config as a number", answer(200, R"({"config":5})"), std::nullopt,
         notJSON + "config: expected a string, found an integer", IsEmpty()},
        {"not JSON", answer(200, "filebeat.inputs: []"), std::nullopt, StartsWith(notJSON + "parse error at line 1"),
         IsEmpty()},
        {"500", answer(500, R"({"config":"a"})"), std::nullopt, "Remote api call failed with code 500", IsEmpty()},
        {"201", answer(201, R"({"config":"a"})"), std::nullopt, "Remote api call failed with code 201", IsEmpty()},
        {"404 with an empty body", answer(404, ""), std::nullopt, missing,
         ElementsAre(StartsWith("error Could not decode JSON response (404): parse error at line 1"))},
        {"404 with another code", answer(404, R"({"code":"config_not_found"})"), std::nullopt, missing, IsEmpty()},
        {"no answer", testing::connectionRefused(), std::nullopt,
         "Could not perform remote api call: Could not perform a request: connection refused", IsEmpty()},
    };
    for (const Case& c : cases) {
        // A new world for each case keeps requests, log entries and the stored id of one case out
        // of the exact lists checked for the next.
        RegisteredWorld fresh;
        fresh.script({c.answer});
        const Result<std::string> config = fresh.server.GetAgentConfig(beats::Filebeat);
        if (c.config) {
            EXPECT_EQ(config.value(), *c.config) << c.name;
        } else {
            EXPECT_THAT(config, HasMessage(c.message)) << c.name;
        }
        EXPECT_THAT(fresh.entries(), c.entries) << c.name;
        EXPECT_THAT(fresh.sent(), ElementsAre("GET /agent/agent-1/config/filebeat")) << c.name;
        // The 404 cases matter here: a missing config must not cost the agent its id, which is
        // dropped only for the code orchestrator_not_found.
        EXPECT_EQ(fresh.storedID(), "agent-1") << c.name;
    }
}

TEST_F(ConfigFetch, RequestIsAJSONMarkedGETWithoutBody) {
    script({answer(200, "{}")});

    ASSERT_THAT(server.GetAgentConfig(beats::Winlogbeat), IsOk());
    // at(0) throws if no request was recorded, so a fetch that sent nothing fails here instead of
    // reading past the end.
    const client::TransportRequest& request = exchange->requests.at(0);
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.url.target, "/agent/agent-1/config/winlogbeat");
    EXPECT_EQ(request.url.host, "api.test");
    EXPECT_EQ(request.body, "");
    // Contains leaves room for further headers; only this pair has to be among them.
    EXPECT_THAT(request.headers, ::testing::Contains(std::pair<std::string, std::string>("Content-Type",
                                                                                          "application/json")));
}

TEST_F(ConfigFetch, MissingConfigIsItsOwnKind) {
    script({answer(404, "")});

    const Result<std::string> config = server.GetAgentConfig(beats::Winlogbeat);
    // The kind is asserted first because the next line dereferences the result of as<>()
    // unchecked.
    ASSERT_THAT(config, HasKind<BeatsConfigDoesNotExistError>());
    EXPECT_EQ(config.error().as<BeatsConfigDoesNotExistError>()->beatsType, "winlogbeat");
    EXPECT_THAT(config, HasMessage("Remote api: config for winlogbeat does not exist"));
}

TEST_F(ConfigFetch, ForgottenAgentRegistersAgainAndStillHasNoConfig) {
    // The answers are used in order: the 404 goes to the GET, the 200 to the registration it sets
    // off.
    script({answer(404, R"({"code":"orchestrator_not_found"})"), answer(200, R"({"id":"agent-2"})")});

    const Result<std::string> config = server.GetAgentConfig(beats::Filebeat);
    EXPECT_THAT(config, HasKind<BeatsConfigDoesNotExistError>());
    // The fetch is not repeated under agent-2. The caller gets the missing-config error for this
    // call, and the new id serves the calls that follow.
    EXPECT_THAT(sent(), ElementsAre("GET /agent/agent-1/config/filebeat", "PUT /agent/register"));
    EXPECT_EQ(storedID(), "agent-2");
    EXPECT_THAT(entries(), ElementsAre("information Agent not found - resetting assignedId",
                                       "information Agent registered, id: agent-2"));
}

TEST_F(ConfigFetch, FailedReRegistrationIsTheError) {
    // The 503 answers the second registration, the one set off by the forgotten id.
    script({answer(404, R"({"code":"orchestrator_not_found"})"), answer(503, "")});

    const Result<std::string> config = server.GetAgentConfig(beats::Filebeat);
    EXPECT_THAT(config, HasMessage("Could not register agent, please try starting service again later: Remote api "
                                   "call failed with code 503"));
    // A caller that treats a missing config as harmless must not mistake a failed recovery for
    // one.
    EXPECT_THAT(config, ::testing::Not(HasKind<BeatsConfigDoesNotExistError>()));
}

TEST(ConfigFetchUnregistered, RegistersFirstAndFetchesUnderTheNewID) {
    testing::FakeApiWorld fresh;
    // The slash in the id shows that it is encoded for the path: new/id must become new%2Fid, or
    // the request would name another resource.
    fresh.script({answer(200, R"({"id":"new/id"})"), answer(200, R"({"config":"a: 1"})")});

    EXPECT_EQ(fresh.server.GetAgentConfig(beats::Filebeat).value(), "a: 1");
    EXPECT_THAT(fresh.sent(), ElementsAre("PUT /agent/register", "GET /agent/new%2Fid/config/filebeat"));
}

TEST(ConfigFetchUnregistered, FailedRegistrationSendsNoFetch) {
    testing::FakeApiWorld fresh;
    // The body holds an id, but the 201 alone makes the registration fail, so there is no id to
    // fetch under.
    fresh.script({answer(201, R"({"id":"x"})")});

    EXPECT_THAT(fresh.server.GetAgentConfig(beats::Filebeat),
                HasMessage("Could not determine assigned id: Could not register agent, trying again later: Remote api "
                           "call failed with code 201"));
    EXPECT_THAT(fresh.sent(), ElementsAre("PUT /agent/register"));
}

TEST(ConfigFetchUnregistered, ServerThatCannotBeFoundSendsNothing) {
    // The id is already stored, so the failing URL lookup belongs to the fetch and its message
    // carries no registration context.
    RegisteredWorld fresh;
    fresh.locator.apiURL = Error("no SRV record");

    EXPECT_THAT(fresh.server.GetAgentConfig(beats::Filebeat),
                HasMessage("Could not determine remote server url: no SRV record"));
    EXPECT_THAT(fresh.sent(), IsEmpty());
}

}  // namespace
}  // namespace qo::api
