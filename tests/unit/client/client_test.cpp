// The client's neutral layer over a fake transport: what Do and Send add to
// a request and make of the answer the transport hands over.
#include "client/client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "client/errors.h"
#include "common/inflater.h"
#include "common/text.h"
#include "support/deflated.h"
#include "support/fake_clock.h"
#include "support/result_matchers.h"
#include "unit/client/fake_transport.h"

namespace qo::client {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::Pair;
using ::testing::StartsWith;
using qo::testing::HasKind;
using qo::testing::HasMessage;
using qo::testing::HoldsSystemError;
using qo::testing::gzip;
using testing::FakeTransport;
using testing::ScriptedAnswer;
using testing::TransportRecord;

const Environment kNoProxy = [](const std::string&) { return std::string(); };

// 512 MiB of zeros in half a MiB: members of 1 MiB each, one after the other.
std::string gzipBomb() {
    const std::string member = gzip(std::string(1 << 20, '\0'));
    std::string bomb;
    for (int i = 0; i < 512; ++i) bomb += member;
    return bomb;
}

std::vector<std::string> piecesOf(const std::string& data, std::size_t size) {
    std::vector<std::string> pieces;
    for (std::size_t at = 0; at < data.size(); at += size) pieces.push_back(data.substr(at, size));
    return pieces;
}

std::string sampleBody() {
    std::string body;
    for (int i = 0; i < 3000; ++i) body += "{\"line\":" + std::to_string(i) + "}\n";
    return body;
}

AnswerHead okHead(std::optional<std::uint64_t> contentLength = std::nullopt, std::string encoding = "") {
    return AnswerHead{.statusCode = 200, .contentEncoding = std::move(encoding), .contentLength = contentLength};
}

class ClientTest : public ::testing::Test {
protected:
    std::unique_ptr<Client> clientAnswering(ScriptedAnswer answer, ClientSettings settings = {},
                                            Environment environment = kNoProxy) {
        return std::make_unique<Client>(settings, clock, std::move(environment),
                                        std::make_unique<FakeTransport>(std::move(answer), record));
    }

    const TransportRequest& sent() const { return record->requests.at(0); }

    qo::testing::FakeClock clock;
    std::shared_ptr<TransportRecord> record = std::make_shared<TransportRecord>();
};

struct MarkingCase {
    const char* name;
    std::string method;
    Headers callerHeaders;
    Headers keptHeaders;
};

class JsonMarkingTest : public ClientTest, public ::testing::WithParamInterface<MarkingCase> {};

TEST_P(JsonMarkingTest, DoSendsExactlyOneJsonContentTypeAndKeepsTheOtherHeaders) {
    const MarkingCase& c = GetParam();
    auto client = clientAnswering({.head = okHead()});

    const Response response = client->Do({.method = c.method, .url = "https://api.test/x", .headers = c.callerHeaders});

    ASSERT_FALSE(response.error) << response.error->message();
    Headers contentTypes;
    Headers others;
    for (const auto& header : sent().headers) {
        if (equalsIgnoringAsciiCase(header.first, "Content-Type")) {
            contentTypes.push_back(header);
        } else if (header.first != "Accept-Encoding") {
            others.push_back(header);
        }
    }
    EXPECT_THAT(contentTypes, ElementsAre(Pair("Content-Type", "application/json")));
    EXPECT_EQ(others, c.keptHeaders);
    EXPECT_EQ(sent().method, c.method);
}

INSTANTIATE_TEST_SUITE_P(
    CallerHeaders, JsonMarkingTest,
    ::testing::Values(
        MarkingCase{"GetWithoutHeaders", "GET", {}, {}},
        MarkingCase{"PutWithTheCallersContentType", "PUT", {{"Content-Type", "text/plain"}}, {}},
        MarkingCase{"AnyLetterCase", "PUT", {{"content-TYPE", "text/plain"}, {"CONTENT-TYPE", "text/xml"}}, {}},
        MarkingCase{"OtherHeadersKeptInOrder",
                    "GET",
                    {{"X-First", "1"}, {"content-type", "text/plain"}, {"X-Second", "2"}},
                    {{"X-First", "1"}, {"X-Second", "2"}}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(ClientTest, SendSendsTheRequestAsGivenAndAsksForGzip) {
    auto client = clientAnswering({.head = okHead()});

    const Response response = client->Send(
        {.method = "GET", .url = "https://api.test/update.zip", .body = "b", .headers = {{"content-type", "text/plain"}}},
        [](std::string_view) { return true; });

    ASSERT_FALSE(response.error) << response.error->message();
    EXPECT_THAT(sent().headers, ElementsAre(Pair("content-type", "text/plain"), Pair("Accept-Encoding", "gzip")));
    EXPECT_EQ(sent().body, "b");
}

TEST_F(ClientTest, RequestCarriesTheUrlProxyVerificationAndLimits) {
    const Environment proxied = [](const std::string& name) {
        return name == "HTTPS_PROXY" ? std::string("http://proxy.corp:3128") : std::string();
    };
    const ClientSettings settings{.verifyServerCertificate = false,
                                  .requestTimeout = 7s,
                                  .connectTimeout = 2s,
                                  .tlsHandshakeTimeout = 3s};
    auto client = clientAnswering({.head = okHead()}, settings, proxied);

    const Response response = client->Do({.method = "PUT", .url = "https://API.test:8443/a/b?c=d", .body = "{}"});

    ASSERT_FALSE(response.error) << response.error->message();
    EXPECT_EQ(sent().url.host, "api.test");
    EXPECT_EQ(sent().url.port, 8443);
    EXPECT_EQ(sent().url.target, "/a/b?c=d");
    EXPECT_EQ(sent().proxy, (ProxyServer{"proxy.corp", 3128}));
    EXPECT_EQ(sent().body, "{}");
    EXPECT_FALSE(sent().verifyServerCertificate);
    EXPECT_EQ(sent().limits.started, clock.now());
    EXPECT_EQ(sent().limits.request, 7s);
    EXPECT_EQ(sent().limits.connect, 2s);
    EXPECT_EQ(sent().limits.tlsHandshake, 3s);
}

TEST_F(ClientTest, WhatCannotBeSentIsARequestFailureAndReachesNoTransport) {
    const Environment badProxy = [](const std::string& name) {
        return name == "HTTPS_PROXY" ? std::string("socks5://proxy.corp:1080") : std::string();
    };
    for (const auto& [url, environment] :
         {std::pair{std::string("ftp://api.test/x"), kNoProxy}, std::pair{std::string("https://api.test/x"), badProxy}}) {
        auto client = clientAnswering({.head = okHead()}, {}, environment);

        const Response response = client->Do({.method = "GET", .url = url});

        EXPECT_THAT(*response.error, HasMessage(StartsWith("Could not perform a request: "))) << url;
        EXPECT_EQ(response.statusCode, 0);
    }
    EXPECT_TRUE(record->requests.empty());
}

TEST_F(ClientTest, RequestCarriesThePinnedHashes) {
    Sha256Digest first{};
    first.fill(0x11);
    Sha256Digest second{};
    second.fill(0x22);
    auto client = clientAnswering({.head = okHead()}, ClientSettings{.serverCaPins = std::vector{first, second}});

    const Response response = client->Do({.method = "GET", .url = "https://api.test/x"});

    ASSERT_FALSE(response.error) << response.error->message();
    EXPECT_EQ(sent().serverCaPins, (std::vector{first, second}));
}

TEST_F(ClientTest, PinsThatCouldNotBeHadFailEveryRequestBeforeTheTransport) {
    const ClientSettings settings{.serverCaPins = Error("Setting server_ca_sha256 is malformed: entry 2 is empty")};
    auto client = clientAnswering({.head = okHead(), .pieces = {"{}"}}, settings);
    bool sinkCalled = false;

    const Response done = client->Do({.method = "PUT", .url = "https://api.test/x", .body = "{}"});
    const Response streamed = client->Send({.method = "GET", .url = "https://api.test/u.zip"}, [&](std::string_view) {
        sinkCalled = true;
        return true;
    });

    for (const Response* response : {&done, &streamed}) {
        ASSERT_TRUE(response->error);
        EXPECT_THAT(*response->error,
                    HasMessage("Could not perform a request: Setting server_ca_sha256 is malformed: entry 2 is empty"));
        EXPECT_EQ(response->statusCode, 0);
    }
    EXPECT_FALSE(sinkCalled);
    EXPECT_TRUE(record->requests.empty());
}

TEST_F(ClientTest, DoCollectsTheWholeBodyWhateverTheStatus) {
    auto client = clientAnswering(
        {.head = AnswerHead{.statusCode = 500, .contentLength = 16}, .pieces = {"internal", "", " trouble"}});

    const Response response = client->Do({.method = "PUT", .url = "https://api.test/x", .body = "{}"});

    ASSERT_FALSE(response.error) << response.error->message();
    EXPECT_EQ(response.statusCode, 500);
    EXPECT_EQ(response.responseBytes, "internal trouble");
}

TEST_F(ClientTest, GzipAnswerComesBackInflated) {
    const std::string plain = sampleBody();
    const std::string zipped = gzip(plain);
    auto client = clientAnswering({.head = okHead(zipped.size(), "GZip"), .pieces = piecesOf(zipped, 100)});

    const Response response = client->Do({.method = "GET", .url = "https://api.test/x"});

    ASSERT_FALSE(response.error) << response.error->message();
    EXPECT_EQ(response.responseBytes, plain);
}

TEST_F(ClientTest, TransportFailureBeforeAnyAnswerIsTheErrorWithStatusZero) {
    const Error refused = Error::of(SystemError(12029), "Winapi error #12029");
    for (const bool streamed : {false, true}) {
        auto client = clientAnswering({.error = refused});
        const Request request{.method = "GET", .url = "https://api.test/x"};

        const Response response =
            streamed ? client->Send(request, [](std::string_view) { return true; }) : client->Do(request);

        ASSERT_TRUE(response.error);
        EXPECT_THAT(*response.error, HasMessage("Could not perform a request: Winapi error #12029"));
        EXPECT_THAT(*response.error, HoldsSystemError(12029));
        EXPECT_EQ(response.statusCode, 0);
        EXPECT_EQ(response.responseBytes, "");
    }
}

// Answers whose body ends early or broken: Do hands back what arrived, with
// no error; Send reports it, with the status that arrived.
struct BodyEndCase {
    const char* name;
    ScriptedAnswer answer;
    std::string arrived;
    std::string sendError;
};

class BodyEndTest : public ClientTest, public ::testing::WithParamInterface<BodyEndCase> {};

TEST_P(BodyEndTest, DoReturnsWhatArrivedAndSendReportsTheError) {
    const BodyEndCase& c = GetParam();
    auto client = clientAnswering(c.answer);
    const Request request{.method = "GET", .url = "https://api.test/x"};

    const Response collected = client->Do(request);
    std::string streamed;
    const Response sent = client->Send(request, [&streamed](std::string_view piece) {
        streamed.append(piece);
        return true;
    });

    ASSERT_FALSE(collected.error) << collected.error->message();
    EXPECT_EQ(collected.statusCode, 200);
    EXPECT_EQ(collected.responseBytes, c.arrived);
    EXPECT_EQ(streamed, c.arrived);
    ASSERT_TRUE(sent.error);
    EXPECT_THAT(*sent.error, HasMessage(StartsWith("Could not perform a request: " + c.sendError)));
    EXPECT_EQ(sent.statusCode, 200);
}

const std::string kZipped = gzip(sampleBody());

INSTANTIATE_TEST_SUITE_P(
    Answers, BodyEndTest,
    ::testing::Values(
        BodyEndCase{"ReadFailsMidway",
                    {.head = okHead(), .pieces = {"{\"a\":"}, .error = Error::of(SystemError(12030), "Winapi error #12030")},
                    "{\"a\":",
                    "Winapi error #12030"},
        BodyEndCase{"TimeLimitPassesMidway",
                    {.head = okHead(),
                     .pieces = {"{\"a\":"},
                     .error = Error::of(TimeLimitError(), "the request took longer than 120 s")},
                    "{\"a\":",
                    "the request took longer than 120 s"},
        BodyEndCase{"ConnectionClosesBeforeTheAnnouncedLength",
                    {.head = okHead(10), .pieces = {"12345"}},
                    "12345",
                    "the answer body ended after 5 of 10 bytes"},
        BodyEndCase{"GzipDataEndsEarly",
                    {.head = okHead(std::nullopt, "gzip"), .pieces = {kZipped.substr(0, 40)}},
                    "",
                    "the answer body's gzip data ended early"},
        BodyEndCase{"GzipDataIsCorrupt",
                    {.head = okHead(std::nullopt, "gzip"), .pieces = {"not gzip at all"}},
                    "",
                    "the answer body could not be inflated: gzip: "}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(ClientTest, BodyCutShortKeepsItsKindThroughTheWrapping) {
    auto client = clientAnswering({.head = okHead(10), .pieces = {"12345"}});

    const Response response = client->Send({.method = "GET", .url = "https://api.test/x"},
                                           [](std::string_view) { return true; });

    EXPECT_THAT(*response.error, HasKind<AnswerCutShortError>());
}

TEST_F(ClientTest, AnswersWithoutABodyAreWholeWhateverTheyAnnounce) {
    struct Case {
        std::string method;
        int status;
    };
    for (const Case& c : {Case{"HEAD", 200}, Case{"GET", 204}, Case{"GET", 304}}) {
        auto client =
            clientAnswering({.head = AnswerHead{.statusCode = c.status, .contentEncoding = "gzip", .contentLength = 100}});

        const Response response =
            client->Send({.method = c.method, .url = "https://api.test/x"}, [](std::string_view) { return true; });

        EXPECT_FALSE(response.error) << c.method << " " << c.status << ": " << response.error->message();
        EXPECT_EQ(response.statusCode, c.status);
    }
}

struct LimitCase {
    const char* name;
    ScriptedAnswer answer;
    bool refused;
};

class AnswerLimitTest : public ClientTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(AnswerLimitTest, BodyPastTheLimitFailsTheRequestInBothForms) {
    const LimitCase& c = GetParam();
    auto client = clientAnswering(c.answer, ClientSettings{.answerBytesLimit = 1000, .streamedBytesLimit = 1000});
    const Request request{.method = "GET", .url = "https://api.test/x"};
    std::uint64_t streamedBytes = 0;

    const Response collected = client->Do(request);
    const Response streamed = client->Send(request, [&streamedBytes](std::string_view piece) {
        streamedBytes += piece.size();
        return true;
    });

    EXPECT_LE(streamedBytes, 1000u);
    for (const Response* response : {&collected, &streamed}) {
        if (!c.refused) {
            EXPECT_FALSE(response->error) << response->error->message();
            continue;
        }
        ASSERT_TRUE(response->error);
        EXPECT_THAT(*response->error, HasMessage("Could not perform a request: the answer body is larger than 1000 bytes"));
        EXPECT_THAT(*response->error, HasKind<AnswerTooLargeError>());
        EXPECT_EQ(response->statusCode, 200);
        EXPECT_EQ(response->responseBytes, "");
    }
}

std::string emptyGzipMembers(int count) {
    std::string members;
    for (int i = 0; i < count; ++i) members += gzip("");
    return members;
}

INSTANTIATE_TEST_SUITE_P(
    Answers, AnswerLimitTest,
    ::testing::Values(
        LimitCase{"ExactlyAtTheLimit", {.head = okHead(1000), .pieces = {std::string(600, 'a'), std::string(400, 'b')}},
                  false},
        LimitCase{"OneByteOver", {.head = okHead(), .pieces = {std::string(600, 'a'), std::string(401, 'b')}}, true},
        LimitCase{"AnnouncedLengthOver", {.head = okHead(1001), .pieces = {"a"}}, true},
        LimitCase{"GzipInflatingPastIt", {.head = okHead(std::nullopt, "gzip"), .pieces = {gzip(std::string(1001, '0'))}},
                  true},
        // Each inflates to nothing: only the bytes as they came can stop them.
        LimitCase{"EmptyGzipMembersPastIt", {.head = okHead(std::nullopt, "gzip"), .pieces = {emptyGzipMembers(60)}},
                  true}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(ClientTest, AnnouncedLengthPastTheLimitTakesNoBody) {
    auto client = clientAnswering({.head = okHead(2000), .pieces = {"a", "b"}}, ClientSettings{.answerBytesLimit = 1000});

    const Response response = client->Do({.method = "GET", .url = "https://api.test/x"});

    EXPECT_THAT(*response.error, HasKind<AnswerTooLargeError>());
    EXPECT_EQ(record->piecesTaken, 0u);
}

TEST_F(ClientTest, GzipBombStopsAtTheProductionLimitsWithoutHoldingItAll) {
    const std::vector<std::string> pieces = piecesOf(gzipBomb(), 64 * 1024);
    auto client = clientAnswering({.head = okHead(std::nullopt, "gzip"), .pieces = pieces});
    const Request request{.method = "GET", .url = "https://api.test/x"};
    std::uint64_t streamedBytes = 0;

    const Response collected = client->Do(request);
    const std::size_t piecesTakenByDo = record->piecesTaken;
    const Response streamed = client->Send(request, [&streamedBytes](std::string_view piece) {
        streamedBytes += piece.size();
        return true;
    });

    EXPECT_THAT(*collected.error, HasMessage("Could not perform a request: the answer body is larger than 64 MiB"));
    EXPECT_EQ(collected.responseBytes, "");
    EXPECT_LE(piecesTakenByDo, 2u) << "of " << pieces.size();
    EXPECT_THAT(*streamed.error, HasMessage("Could not perform a request: the answer body is larger than 256 MiB"));
    EXPECT_LE(streamedBytes, kStreamedBytesLimit);
    EXPECT_GT(streamedBytes, kStreamedBytesLimit - Inflater::kPieceBytes);
}

TEST_F(ClientTest, SinkThatRunsOutOfMemoryFailsTheRequestWithoutAnException) {
    auto client = clientAnswering({.head = okHead(), .pieces = {"abc"}});

    const Response response = client->Send({.method = "GET", .url = "https://api.test/x"},
                                           [](std::string_view) -> bool { throw std::bad_alloc(); });

    ASSERT_TRUE(response.error);
    EXPECT_THAT(*response.error, HasMessage("Could not perform a request: there is not enough memory for the answer body"));
    EXPECT_EQ(response.statusCode, 200);
}

TEST_F(ClientTest, SinkThatStopsSendEndsTheRequestWithoutAnError) {
    auto client = clientAnswering({.head = okHead(9), .pieces = {"abc", "def", "ghi"}});
    std::string taken;

    const Response response =
        client->Send({.method = "GET", .url = "https://api.test/x"}, [&taken](std::string_view piece) {
            taken.append(piece);
            return false;
        });

    EXPECT_FALSE(response.error) << response.error->message();
    EXPECT_EQ(taken, "abc");
    EXPECT_EQ(record->piecesTaken, 1u);
}

}  // namespace
}  // namespace qo::client
