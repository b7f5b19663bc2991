// The client's limits against real servers that stall, trickle, redirect
// slowly, cut their answers short or send too much (https_world.py: the
// CA-signed server on 8443, a mute server on 7443 that never answers a TLS
// hello, a black hole on 7444 where connecting never completes). Limits are
// injected short, so no test waits for the production ones.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <winhttp.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "client/client.h"
#include "client/errors.h"
#include "client/winhttp_transport.h"
#include "common/win_handles.h"
#include "support/fake_clock.h"
#include "support/result_matchers.h"
#include "unit/client/https_world.h"

namespace qo::client {
namespace {

using namespace std::chrono_literals;
using ::testing::AnyOfArray;
using ::testing::StartsWith;
using qo::testing::HasKind;
using qo::testing::HasMessage;
using testing::writeAnswer;

using SteadyClock = std::chrono::steady_clock;

const Environment kNoProxy = [](const std::string&) { return std::string(); };

std::unique_ptr<Client> clientWith(ClientSettings settings, Clock& clock = systemClock()) {
    settings.verifyServerCertificate = false;
    return std::make_unique<Client>(settings, clock, kNoProxy, makeWinHttpTransport(clock));
}

// How long a call took, in real time.
template <class Call>
auto timed(Call&& call) {
    const auto started = SteadyClock::now();
    auto result = call();
    return std::pair{std::move(result), SteadyClock::now() - started};
}

const BodySink kDiscard = [](std::string_view) { return true; };

// Each limit ends the call close to it, however the server holds it up; each
// would have let the call run for seconds more.
struct StallCase {
    const char* name;
    std::string url;
    ClientSettings settings;
    std::vector<std::string> messages;  // any of them
};

class StallTest : public ::testing::TestWithParam<StallCase> {
protected:
    static void SetUpTestSuite() {
        writeAnswer("hop1", R"({"status": 302, "location": "/case/hop2", "delay": 0.8})");
        writeAnswer("hop2", R"({"status": 302, "location": "/case/hop3", "delay": 0.8})");
        writeAnswer("hop3", R"({"status": 302, "location": "/case/hop4", "delay": 0.8})");
        writeAnswer("hop4", R"({"status": 200, "body": "arrived", "delay": 0.8})");
        writeAnswer("quiet", R"({"silent": true})");
        writeAnswer("tricklehead", R"({"status": 200, "body": "late", "trickle_head": 0.1,
                                       "headers": {"X-Padding": "........................................"}})");
    }
};

TEST_P(StallTest, EndsAtTheLimitWithTheRequestFailure) {
    const StallCase& c = GetParam();
    const auto client = clientWith(c.settings);

    const auto [response, took] = timed([&] { return client->Do({.method = "GET", .url = c.url}); });

    ASSERT_TRUE(response.error) << "status " << response.statusCode << ", body " << response.responseBytes;
    std::vector<std::string> expected;
    for (const std::string& message : c.messages) expected.push_back("Could not perform a request: " + message);
    EXPECT_THAT(*response.error, HasMessage(AnyOfArray(expected)));
    EXPECT_THAT(*response.error, HasKind<TimeLimitError>());
    EXPECT_EQ(response.statusCode, 0) << "no answer arrived in time, so none is reported";
    EXPECT_EQ(response.responseBytes, "");
    EXPECT_GE(took, 900ms);
    EXPECT_LT(took, 2500ms);
}

INSTANTIATE_TEST_SUITE_P(
    Servers, StallTest,
    ::testing::Values(
        StallCase{"SilentServer", "https://localhost:8443/case/quiet", ClientSettings{.requestTimeout = 1s},
                  {"the request took longer than 1 s"}},
        // Four hops of 0.8 s: each alone is well within every wait.
        StallCase{"SlowRedirects", "https://localhost:8443/case/hop1", ClientSettings{.requestTimeout = 1s},
                  {"the request took longer than 1 s"}},
        // A byte every 0.1 s: about 10 s for the whole head.
        StallCase{"TrickledHeaders", "https://localhost:8443/case/tricklehead", ClientSettings{.requestTimeout = 1s},
                  {"the request took longer than 1 s"}},
        // Wine reports the connection made only once its TLS handshake is
        // done: the handshake falls under the connect limit there.
        StallCase{"TlsHelloNeverAnswered", "https://127.0.0.1:7443/case/mute",
                  ClientSettings{.requestTimeout = 30s, .connectTimeout = 1s, .tlsHandshakeTimeout = 1s},
                  {"connecting took longer than 1 s", "the TLS handshake took longer than 1 s"}},
        StallCase{"ConnectingNeverCompletes", "https://127.0.0.1:7444/case/hole",
                  ClientSettings{.requestTimeout = 30s, .connectTimeout = 1s}, {"connecting took longer than 1 s"}}),
    [](const auto& row) { return std::string(row.param.name); });

// The limit leaves the head time to arrive on a loaded machine (a TLS
// handshake under Wine may take a second then); the body takes 10 s.
TEST(TrickledBody, DoReturnsWhatArrivedByTheLimitAndSendReportsTheLimit) {
    const std::string whole(100, 'x');
    writeAnswer("trickle", R"({"status": 200, "body": ")" + whole + R"(", "trickle_body": 0.1})");
    const auto client = clientWith(ClientSettings{.requestTimeout = 4s});
    const Request request{.method = "GET", .url = "https://localhost:8443/case/trickle"};

    const auto [collected, collectTook] = timed([&] { return client->Do(request); });
    std::string streamed;
    const auto [sent, sendTook] = timed([&] {
        return client->Send(request, [&streamed](std::string_view piece) {
            streamed.append(piece);
            return true;
        });
    });

    ASSERT_FALSE(collected.error) << collected.error->message();
    EXPECT_EQ(collected.statusCode, 200);
    EXPECT_LT(collected.responseBytes.size(), whole.size());
    EXPECT_TRUE(whole.starts_with(collected.responseBytes));
    ASSERT_TRUE(sent.error);
    EXPECT_THAT(*sent.error, HasMessage("Could not perform a request: the request took longer than 4 s"));
    EXPECT_EQ(sent.statusCode, 200);
    EXPECT_LT(streamed.size(), whole.size());
    for (const auto took : {collectTook, sendTook}) {
        EXPECT_GE(took, 3900ms);
        EXPECT_LT(took, 6s);
    }
}

// The agent closes the kept connections once a cycle's exchanges are done:
// a request still under way then (closed from inside its own reading here)
// ends whole, and the next request opens a connection of its own.
TEST(KeptConnections, ClosingThemLeavesARequestUnderWayWholeAndTheNextOneGoes) {
    const std::string whole(20, 'x');
    writeAnswer("trickleshort", R"({"status": 200, "body": ")" + whole + R"(", "trickle_body": 0.05})");
    const auto client = clientWith(ClientSettings{.requestTimeout = 30s});
    const Request request{.method = "GET", .url = "https://localhost:8443/case/trickleshort"};

    std::string streamed;
    const Response underWay = client->Send(request, [&](std::string_view piece) {
        if (streamed.empty()) client->closeKeptConnections();
        streamed.append(piece);
        return true;
    });
    client->closeKeptConnections();
    const Response next = client->Do(request);

    ASSERT_FALSE(underWay.error) << underWay.error->message();
    EXPECT_EQ(streamed, whole);
    ASSERT_FALSE(next.error) << next.error->message();
    EXPECT_EQ(next.statusCode, 200);
    EXPECT_EQ(next.responseBytes, whole);
}

// The production limit, on a clock the test moves: the call waits on the
// clock, and ends once two minutes have passed on it.
TEST(ProductionLimit, SilentServerFailsOnceTwoMinutesPassOnTheClock) {
    writeAnswer("silent", R"({"silent": true})");
    std::filesystem::remove(testing::worldPath("silent.head"));
    qo::testing::FakeClock clock;
    const auto client = clientWith(ClientSettings{}, clock);
    ASSERT_EQ(client->settings().requestTimeout, 120s);

    auto call = std::async(std::launch::async,
                           [&] { return client->Do({.method = "GET", .url = "https://localhost:8443/case/silent"}); });
    for (int i = 0; i < 1000 && !std::filesystem::exists(testing::worldPath("silent.head")); ++i) {
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(std::filesystem::exists(testing::worldPath("silent.head"))) << "the server never had the request";
    clock.advance(119s);
    EXPECT_EQ(call.wait_for(300ms), std::future_status::timeout) << "ended before the limit";
    clock.advance(1s);
    ASSERT_EQ(call.wait_for(10s), std::future_status::ready) << "still waiting after the limit";

    const Response response = call.get();
    ASSERT_TRUE(response.error);
    EXPECT_THAT(*response.error, HasMessage("Could not perform a request: the request took longer than 120 s"));
    EXPECT_EQ(response.statusCode, 0);
}

TEST(AnswerSize, GzipBombIsRefusedPastTheProductionLimit) {
    // 512 MiB of zeros, about half a MiB on the wire.
    writeAnswer("bomb", R"({"status": 200, "gzip": true, "zeros": 536870912})");
    const auto client = clientWith(ClientSettings{});

    const Response response = client->Do({.method = "GET", .url = "https://localhost:8443/case/bomb"});

    ASSERT_TRUE(response.error);
    EXPECT_THAT(*response.error, HasMessage("Could not perform a request: the answer body is larger than 64 MiB"));
    EXPECT_EQ(response.statusCode, 200);
    EXPECT_EQ(response.responseBytes, "");
}

TEST(AnswerSize, OversizedPlainBodyIsRefusedWhetherItsLengthIsAnnouncedOrNot) {
    writeAnswer("big", R"({"status": 200, "zeros": 300000})");
    writeAnswer("bigunannounced", R"({"status": 200, "zeros": 300000, "content_length": null})");
    const auto client = clientWith(ClientSettings{.answerBytesLimit = 200000, .streamedBytesLimit = 100000});

    for (const std::string name : {"big", "bigunannounced"}) {
        const Request request{.method = "GET", .url = "https://localhost:8443/case/" + name};
        std::size_t streamed = 0;

        const Response collected = client->Do(request);
        const Response sent = client->Send(request, [&streamed](std::string_view piece) {
            streamed += piece.size();
            return true;
        });

        ASSERT_TRUE(collected.error) << name;
        EXPECT_THAT(*collected.error, HasMessage("Could not perform a request: the answer body is larger than 200000 bytes"));
        EXPECT_EQ(collected.responseBytes, "");
        ASSERT_TRUE(sent.error) << name;
        EXPECT_THAT(*sent.error, HasMessage("Could not perform a request: the answer body is larger than 100000 bytes"));
        EXPECT_LE(streamed, 100000u);
    }
}

struct CutShortCase {
    const char* name;
    std::string answer;
    std::string sendError;
};

class CutShortTest : public ::testing::TestWithParam<CutShortCase> {};

TEST_P(CutShortTest, DoReturnsWhatArrivedAndSendReportsTheBodyCutShort) {
    const CutShortCase& c = GetParam();
    writeAnswer(c.name, c.answer);
    const auto client = clientWith(ClientSettings{});
    const Request request{.method = "GET", .url = std::string("https://localhost:8443/case/") + c.name};

    const Response collected = client->Do(request);
    const Response sent = client->Send(request, kDiscard);

    ASSERT_FALSE(collected.error) << collected.error->message();
    EXPECT_EQ(collected.statusCode, 200);
    EXPECT_TRUE(std::string("0123456789").starts_with(collected.responseBytes.substr(0, 10)));
    ASSERT_TRUE(sent.error);
    EXPECT_THAT(*sent.error, HasMessage(StartsWith("Could not perform a request: " + c.sendError)));
    EXPECT_EQ(sent.statusCode, 200);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, CutShortTest,
    ::testing::Values(CutShortCase{"closedearly", R"({"status": 200, "body": "0123456789", "content_length": 100})",
                                   "the answer body ended after 10 of 100 bytes"},
                      CutShortCase{"gzipcut", R"({"status": 200, "body": "0123456789", "gzip": true, "gzip_cut": true})",
                                   "the answer body's gzip data ended early"}),
    [](const auto& row) { return std::string(row.param.name); });

// Requests given from 1 to 100 ms, so that their limits pass at every stage
// of the exchange, each with a client of its own that goes away while WinHTTP
// may still be busy with what it abandoned.
TEST(Abandoned, RequestsEndingAtEveryStageLeaveTheProcessSound) {
    writeAnswer("quick", R"({"status": 200, "body": "quick"})");
    const Request request{.method = "GET", .url = "https://localhost:8443/case/quick"};
    int timedOut = 0;

    for (int ms = 1; ms <= 100; ++ms) {
        const auto client = clientWith(ClientSettings{.requestTimeout = std::chrono::milliseconds(ms)});
        const Response response = client->Do(request);
        if (response.error) {
            EXPECT_THAT(*response.error, HasKind<TimeLimitError>()) << ms << " ms";
            ++timedOut;
        } else {
            EXPECT_EQ(response.statusCode, 200) << ms << " ms";
            EXPECT_TRUE(std::string("quick").starts_with(response.responseBytes)) << ms << " ms";
        }
    }
    const Response last = clientWith(ClientSettings{})->Do(request);

    EXPECT_GT(timedOut, 0);
    ASSERT_FALSE(last.error) << last.error->message();
    EXPECT_EQ(last.responseBytes, "quick");
}

// One client that opens a connection and never says a word holds up no
// other client of the server.
TEST(TestServer, StalledHandshakeHoldsUpNoOtherClient) {
    WSADATA wsa;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &wsa), 0);
    const UniqueSocket stalled(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    ASSERT_TRUE(stalled);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(8443);
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(stalled.get(), reinterpret_cast<const sockaddr*>(&server), sizeof(server)), 0);
    writeAnswer("beside", R"({"status": 200, "body": "served"})");
    const auto client = clientWith(ClientSettings{.requestTimeout = 5s});

    const Response response = client->Do({.method = "GET", .url = "https://localhost:8443/case/beside"});

    ASSERT_FALSE(response.error) << response.error->message();
    EXPECT_EQ(response.responseBytes, "served");
}

}  // namespace
}  // namespace qo::client
