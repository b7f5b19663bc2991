// Registration and the assigned id: the lazy registration of the first
// call that needs the id, and the recovery when the server has forgotten it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/management_api.h"
#include "config/build_settings.h"
#include "support/result_matchers.h"
#include "unit/api/api_world.h"

namespace qo::api {
namespace {

using qo::testing::HasMessage;
using qo::testing::IsOk;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using testing::answer;
using testing::connectionRefused;

// A 404 with exactly this code is what makes the agent give up its id and register again.
const std::string kNotFoundBody = R"({"code":"orchestrator_not_found"})";

// The expected body is built from the fake host's facts. The version comes from the build
// settings, so a new release number does not break the tests that compare with it.
std::string registrationBody() {
    return std::string(R"({"hostname":"host-1","node_id":")") + testing::kNodeID +
           R"(","os_type":"windows","os_version":"Microsoft Windows 10 10.0.18362","version":")" +
           std::string(config::AppVersion) + R"("})";
}

class Registration : public ::testing::Test, public testing::FakeApiWorld {};

TEST_F(Registration, FirstReportRegistersAndSendsUnderTheNewID) {
    // The first answer goes to the registration, the second to the status report that waited for
    // the id.
    script({answer(200, R"({"id":"new-id"})"), answer(200, "{}")});

    ASSERT_THAT(server.PutStatus(1), IsOk());
    EXPECT_THAT(sent(), ElementsAre("PUT /agent/register", "PUT /agent/new-id/status"));
    EXPECT_EQ(bodySent(0), registrationBody());
    EXPECT_EQ(storedID(), "new-id");
    // The order matters: the notice comes before the request, the new id after it, and the success
    // entry belongs to the status report, not to the registration.
    EXPECT_THAT(entries(), ElementsAre("information Agent is not registered, registering now",
                                       "information Agent registered, id: new-id",
                                       "information Remote api called successfully with return code 200"));

    // The second report finds the stored id and goes out directly. The request list keeps the
    // earlier entries, so it grows by one and shows no second registration.
    script({answer(200, "{}")});
    ASSERT_THAT(server.PutStatus(1), IsOk());
    EXPECT_THAT(sent(), ElementsAre("PUT /agent/register", "PUT /agent/new-id/status", "PUT /agent/new-id/status"));
}

TEST_F(Registration, EmptyIDFromTheServerIsStoredAndLeavesAnEmptySegment) {
    // The first {} is a registration answer without an id, which decodes to an empty one. It is
    // accepted and stored, and the path then has nothing between its two slashes.
    script({answer(200, "{}"), answer(200, "{}")});

    ASSERT_THAT(server.PutStatus(1), IsOk());
    EXPECT_THAT(sent(), ElementsAre("PUT /agent/register", "PUT /agent//status"));
    EXPECT_EQ(storedID(), "");
}

TEST_F(Registration, StoredIDIsUsedWithoutRegistering) {
    storeID("kept-id");
    // No answer is scripted, because a stored id must be returned without a request.
    EXPECT_EQ(server.getAssignedID().value(), "kept-id");
    EXPECT_THAT(sent(), IsEmpty());
}

TEST_F(Registration, EmptyStoredIDCountsAsAnID) {
    // An empty id differs from a missing one: the value exists, so no registration takes place. A
    // check for emptiness instead of presence would register again on every call.
    storeID("");
    script({answer(200, "{}")});
    ASSERT_THAT(server.PutStatus(1), IsOk());
    EXPECT_THAT(sent(), ElementsAre("PUT /agent//status"));
}

TEST_F(Registration, IDStoredAsAnotherTypeRegistersAnew) {
    // The entry exists but holds no text. It is treated like a missing one, and the registration
    // overwrites it.
    memory.values["assigned_id"] = std::nullopt;
    script({answer(200, R"({"id":"new-id"})")});
    EXPECT_EQ(server.getAssignedID().value(), "new-id");
    EXPECT_EQ(storedID(), "new-id");
}

// Each case forces one registration through getAssignedID and checks the id returned, the id
// stored and the single request. After a failure nothing may be stored.
TEST_F(Registration, AnswersOfTheServer) {
    struct Case {
        const char* name;
        testing::ScriptedAnswer answer;
        // The expected result holds either the id or an error with the full message, so a single
        // member covers both outcomes.
        Result<std::string> id;
        std::optional<std::string> stored;
    };
    const std::string context = "Could not register agent, trying again later: ";
    // The length limit counts characters and not bytes: 255 letters and one accented letter are
    // 257 bytes but 256 characters, and are accepted. With 257 letters the message quotes the
    // first 64 and counts the other 193 as cut. Ids with control characters, C1 ones such as
    // U+0085 included, are refused, and the message shows them escaped so that they cannot break
    // up a log line.
    const std::vector<Case> cases = {
        {"200 with an id", answer(200, R"({"id":"abc","name":"ignored"})"), std::string("abc"), "abc"},
        {"200 with the key in capitals", answer(200, R"({"ID":"abc"})"), std::string("abc"), "abc"},
        {"200 {} stores the empty id", answer(200, "{}"), std::string(), ""},
        {"201", answer(201, R"({"id":"abc"})"), Error(context + "Remote api call failed with code 201"), std::nullopt},
        {"500", answer(500, "oops"), Error(context + "Remote api call failed with code 500"), std::nullopt},
        {"numeric id", answer(200, R"({"id":5})"),
         Error(context + "Could not decode data from response - invalid JSON: id: expected a string, found an integer"),
         std::nullopt},
        {"not an object", answer(200, R"(["abc"])"),
         Error(context + "Could not decode data from response - invalid JSON: expected an object, found an array"),
         std::nullopt},
        {"id of 256 characters", answer(200, R"({"id":")" + std::string(255, 'a') + "\xC3\x9C\"}"),
         std::string(255, 'a') + "\xC3\x9C", std::string(255, 'a') + "\xC3\x9C"},
        {"id of 257 characters", answer(200, R"({"id":")" + std::string(257, 'a') + "\"}"),
         Error(context + "Registration answer refused: the assigned id \"" + std::string(64, 'a') +
               "... (193 characters cut)\" is 257 characters long, more than 256"),
         std::nullopt},
        {"id with a line break", answer(200, R"({"id":"a\nb"})"),
         Error(context + "Registration answer refused: the assigned id \"a\\nb\" holds control characters"),
         std::nullopt},
        {"id with an escape character", answer(200, R"({"id":"\u001b[31m"})"),
         Error(context + "Registration answer refused: the assigned id \"\\x1B[31m\" holds control characters"),
         std::nullopt},
        {"id with a C1 control", answer(200, R"({"id":"a\u0085"})"),
         Error(context + "Registration answer refused: the assigned id \"a\\u0085\" holds control characters"),
         std::nullopt},
        {"no answer", connectionRefused(),
         Error(context + "Could not perform remote api call: Could not perform a request: connection refused"),
         std::nullopt},
    };
    for (const Case& c : cases) {
        // One world serves all cases, so the id and the recorded requests of the case before are
        // removed. With an id left over, no registration would be sent.
        memory.values.erase("assigned_id");
        exchange->requests.clear();
        script({c.answer});
        const Result<std::string> id = server.getAssignedID();
        if (c.id) {
            EXPECT_EQ(id.value(), *c.id) << c.name;
        } else {
            EXPECT_THAT(id, HasMessage(c.id.error().message())) << c.name;
        }
        EXPECT_EQ(storedID(), c.stored) << c.name;
        EXPECT_THAT(sent(), ElementsAre("PUT /agent/register")) << c.name;
    }
}

// Everything the request needs is gathered before it is sent, so a fault in any of these facts
// leaves the request list empty.
TEST(RegistrationFacts, ThatCannotBeGatheredSendNothing) {
    struct Case {
        const char* name;
        // Each function spoils one part of an otherwise working world, after it is built and
        // before the call.
        std::function<void(testing::FakeApiWorld&)> breakIt;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"host name", [](testing::FakeApiWorld& t) { t.host.hostname = Error("no name"); },
         "Could not determine OS hostname: no name"},
        {"version name", [](testing::FakeApiWorld& t) { t.host.versionName = Error("no key"); },
         "Could not determine OS version name: no key"},
        {"node identity", [](testing::FakeApiWorld& t) { t.memory.failOpen = true; },
         "Could not determine agent UUID: Could not create a registry key: Access is denied."},
        {"server", [](testing::FakeApiWorld& t) { t.locator.apiURL = Error("no SRV record"); },
         "Could not determine remote server url: no SRV record"},
        {"unusable URL", [](testing::FakeApiWorld& t) { t.locator.apiURL = std::string("https://"); },
         "Could not create remote api request: "},
    };
    for (const Case& c : cases) {
        testing::FakeApiWorld fresh;
        c.breakIt(fresh);
        // RegisterAgent is called directly, so the messages lack the context that getAssignedID
        // puts in front. Only the start is compared, because the text after the last case's prefix
        // is left open.
        EXPECT_THAT(fresh.server.RegisterAgent(), HasMessage(StartsWith(c.message))) << c.name;
        EXPECT_THAT(fresh.sent(), IsEmpty()) << c.name;
    }
}

TEST_F(Registration, IDThatCannotBeStoredIsStillUsed) {
    // Writing fails while the registration itself succeeds, so the id lives only in the call that
    // obtained it.
    memory.failWrite = true;
    script({answer(200, R"({"id":"new-id"})"), answer(200, "{}")});

    ASSERT_THAT(server.PutStatus(1), IsOk());
    EXPECT_THAT(sent(), ElementsAre("PUT /agent/register", "PUT /agent/new-id/status"));
    // With nothing stored, the report still went out under new-id. The failed write is logged as
    // an error but does not fail the call.
    EXPECT_EQ(storedID(), std::nullopt);
    EXPECT_THAT(entries(), ElementsAre("information Agent is not registered, registering now",
                                       "error Could not save registry value: Could not save a registry key value: "
                                       "Access is denied.",
                                       "information Agent registered, id: new-id",
                                       "information Remote api called successfully with return code 200"));
}

// This is a type of its own, apart from the fixture, so that the table test below can build a new
// world for each case.
struct OldIDWorld : testing::FakeApiWorld {
    OldIDWorld() { storeID("old-id"); }
};

class Recovery : public ::testing::Test, public OldIDWorld {};

TEST_F(Recovery, NotFoundRegistersAgainAndStoresTheNewID) {
    // Only the registration needs an answer: the status and body of the failed call are handed to
    // resetAssignedID as arguments, and it does not repeat that call.
    script({answer(200, R"({"id":"new-id"})")});

    EXPECT_THAT(server.resetAssignedID(404, kNotFoundBody), IsOk());
    EXPECT_THAT(sent(), ElementsAre("PUT /agent/register"));
    EXPECT_EQ(bodySent(0), registrationBody());
    EXPECT_EQ(storedID(), "new-id");
    EXPECT_THAT(entries(), ElementsAre("information Agent not found - resetting assignedId",
                                       "information Agent registered, id: new-id"));
}

// Recovery needs both a 404 and the exact code. In the other cases the call succeeds, keeps the
// old id and sends nothing, so the caller goes on with its own error.
TEST(RecoveryAnswers, ThatChangeNothing) {
    struct Case {
        const char* name;
        int status;
        std::string body;
        ::testing::Matcher<std::vector<std::string>> entries;
    };
    const std::string undecodable = "error Could not decode JSON response (404): ";
    // The column stays open because the two bodies fail at different places: the empty one at its
    // start, the page text after its leading 404, which is a valid number by itself.
    const auto parseError = ElementsAre(StartsWith(undecodable + "parse error at line 1, column "));
    // A body that cannot be read is logged only for a 404. With another status the body plays no
    // part, even when it holds the right code.
    const std::vector<Case> cases = {
        {"500 with the code", 500, kNotFoundBody, IsEmpty()},
        {"200 with the code", 200, kNotFoundBody, IsEmpty()},
        {"code in capitals", 404, R"({"code":"ORCHESTRATOR_NOT_FOUND"})", IsEmpty()},
        {"key in capitals", 404, R"({"Code":"orchestrator_not_found"})", IsEmpty()},
        {"another code", 404, R"({"code":"config_not_found"})", IsEmpty()},
        {"code not text", 404, R"({"code":404})", IsEmpty()},
        {"no code", 404, "{}", IsEmpty()},
        {"not JSON", 404, "404 page not found", parseError},
        {"empty body", 404, "", parseError},
        {"array", 404, "[]", ElementsAre(undecodable + "expected an object, found an array")},
    };
    for (const Case& c : cases) {
        OldIDWorld fresh;
        EXPECT_THAT(fresh.server.resetAssignedID(c.status, c.body), IsOk()) << c.name;
        EXPECT_THAT(fresh.entries(), c.entries) << c.name;
        EXPECT_EQ(fresh.storedID(), "old-id") << c.name;
        EXPECT_THAT(fresh.sent(), IsEmpty()) << c.name;
    }
}

TEST_F(Recovery, IDThatCannotBeDeletedEndsTheRecovery) {
    // With the value already gone, deleting it fails. The recovery then stops before registering
    // and still reports success, leaving only the log entry as a trace.
    memory.values.erase("assigned_id");

    EXPECT_THAT(server.resetAssignedID(404, kNotFoundBody), IsOk());
    EXPECT_THAT(sent(), IsEmpty());
    EXPECT_THAT(entries(), ElementsAre("information Agent not found - resetting assignedId",
                                       "error Could not delete registry key: Could not delete a registry key value: "
                                       "The system cannot find the file specified."));
}

TEST_F(Recovery, FailedRegistrationIsTheRecoverysError) {
    // The registration fails after the old id has been deleted, and unlike the failed deletion
    // above this does reach the caller.
    script({answer(503, "")});

    EXPECT_THAT(server.resetAssignedID(404, kNotFoundBody),
                HasMessage("Could not register agent, please try starting service again later: Remote api call failed "
                           "with code 503"));
    // The old id is not put back. The next call that needs an id finds none and registers again.
    EXPECT_EQ(storedID(), std::nullopt);
}

TEST_F(Recovery, NewIDThatCannotBeStoredIsOnlyLogged) {
    // Deleting still works in this world; only the write of the new id fails.
    memory.failWrite = true;
    script({answer(200, R"({"id":"new-id"})")});

    EXPECT_THAT(server.resetAssignedID(404, kNotFoundBody), IsOk());
    // Neither the old nor the new id is stored now, yet the recovery counts as a success because
    // the server did register the agent.
    EXPECT_EQ(storedID(), std::nullopt);
    EXPECT_THAT(entries(), ElementsAre("information Agent not found - resetting assignedId",
                                       "error Could not save registry value: Could not save a registry key value: "
                                       "Access is denied.",
                                       "information Agent registered, id: new-id"));
}

}  // namespace
}  // namespace qo::api
