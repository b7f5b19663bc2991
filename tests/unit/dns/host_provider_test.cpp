/*
 * Runs the host provider against a scripted network and compares the sequence of hosts and errors
 * it returns with the queries, dials and log entries it caused. Settings are read when the
 * provider is built; lookup, health check and ordering happen at a request that finds no fresh
 * records. Cases therefore set the override and prefix before build(), and change the answer, the
 * refused addresses or the clock between requests. The locator cases add a layer that delays the
 * build to the first question, and the last two call the health checker alone with a lambda as its
 * dialer.
 */
#include "dns/host_provider.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dns/first_use_locator.h"
#include "dns/health_check.h"
#include "unit/dns/dns_fakes.h"

namespace qo::dns {
namespace {

using namespace std::chrono_literals;
using testing::FakeNetwork;
using testing::record;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// All requests go to the same provider, so use counts and cached records carry over. Failures are
// kept in the list as "error: " plus the message, which shows at which request they came.
std::vector<std::string> hosts(HostProvider& provider, int requests) {
    std::vector<std::string> chosen;
    for (int i = 0; i < requests; ++i) {
        Result<std::string> host = provider.GetQuorvaneHost();
        chosen.push_back(host ? *host : "error: " + host.error().message());
    }
    return chosen;
}

TEST(OverrideHost, IsUsedWithoutAnyLookupAndLoggedOnEveryRequest) {
    FakeNetwork net;
    net.overrideHost = std::string("logs.example.test");
    auto provider = net.build();

    EXPECT_THAT(hosts(*provider, 2), ElementsAre("logs.example.test", "logs.example.test"));
    EXPECT_EQ(apiURL("logs.example.test"), "https://logs.example.test:443");
    // An IPv6 address is put in brackets, since its own colons could not be told from the one
    // before the port.
    EXPECT_EQ(apiURL("fd00::5"), "https://[fd00::5]:443");
    EXPECT_THAT(net.queries, IsEmpty());
    // With an override there is nothing to look up, so even the machine's domain is not asked for.
    EXPECT_EQ(net.domainAsked, 0);
    const std::string logged = "report information Resolving quorvane host - using host from registry: logs.example.test";
    EXPECT_THAT(net.entries(), ElementsAre(logged, logged));
}

TEST(ApiUrl, IsTheChosenHostAtPort443OrTheHostsErrorUnchanged) {
    FakeNetwork found;
    found.answer = std::vector<SRV>{record("a.example.test.", 10, 0)};
    FakeNetwork refused;
    refused.overrideHost = std::string("not a host");

    // record() gives each server port 8443, yet the URL has 443: the port in the SRV record is not
    // used. The target's trailing dot is dropped as well.
    EXPECT_EQ(found.build()->GetQuorvaneAPIURL().value(), "https://a.example.test:443");
    const Result<std::string> url = refused.build()->GetQuorvaneAPIURL();
    ASSERT_FALSE(url.ok());
    EXPECT_EQ(url.error().message(), "dns_override_host \"not a host\" is not a host name");
}

// The program's locator reads the settings and the domain at the first
// question, once: a setting changed afterwards waits for the next start.
TEST(FirstUseLocator, BuildsTheProviderAtTheFirstQuestionAndKeepsIt) {
    FakeNetwork net;
    net.answer = std::vector<SRV>{record("a.example.test.", 10, 0)};
    FirstUseLocator locator(net, net, net.clock, net.random, "1.2.3");
    // Constructing the locator reads no setting and asks for no domain; that waits for the first
    // question below.
    EXPECT_THAT(net.calls, IsEmpty());
    EXPECT_EQ(net.domainAsked, 0);

    EXPECT_EQ(locator.GetQuorvaneAPIURL().value(), "https://a.example.test:443");
    net.overrideHost = std::string("logs.example.test");
    // The override set just above would win in a newly built provider. Getting a.example.test
    // shows that the first provider is still the one answering.
    EXPECT_EQ(locator.GetQuorvaneHost().value(), "a.example.test");

    // Two questions, but each setting is read once, the override before the prefix.
    EXPECT_THAT(net.calls, ElementsAre("dns_override_host", "dns_prefix"));
    EXPECT_EQ(net.domainAsked, 1);
}

// Said once, at the first server found, whichever question found it.
TEST(FirstUseLocator, SaysTheVersionAndTheFirstServerFoundOnce) {
    // Runs once per kind of question, because either of them may be the one that finds the first
    // server.
    for (const bool askHost : {false, true}) {
        SCOPED_TRACE(askHost ? "host asked" : "URL asked");
        FakeNetwork net;
        // The first question has to fail: the version line names a server, so it must wait until
        // one is found and must not be used up by the failure.
        net.answer = Error("SERVFAIL");
        FirstUseLocator locator(net, net, net.clock, net.random, "1.2.3");
        const auto ask = [&] { return askHost ? locator.GetQuorvaneHost() : locator.GetQuorvaneAPIURL(); };
        EXPECT_FALSE(ask().ok());

        net.answer = std::vector<SRV>{record("a.example.test.", 10, 0)};
        net.clock.advance(24h);
        EXPECT_TRUE(ask().ok());
        EXPECT_TRUE(ask().ok());
        // Asks for the URL after the host in one of the rounds, to show that both questions share
        // a single announcement.
        EXPECT_TRUE(locator.GetQuorvaneAPIURL().ok());

        std::vector<std::string> said;
        for (const std::string& entry : net.entries()) {
            // Lookups and choices are logged too, so only entries with "started" are gathered for
            // the comparison.
            if (entry.find("started") != std::string::npos) said.push_back(entry);
        }
        EXPECT_THAT(said, ElementsAre("report information Version 1.2.3 started, management server "
                                      "https://a.example.test:443"));
    }
}

// It would go into every URL and the beats output section as it is.
TEST(OverrideHost, ThatIsNoHostNameFailsEveryRequest) {
    // 63 + 1 + 63 + 1 + 63 + 1 + 61 = 253 characters. Adding one more makes the last label 62
    // long, still within the 63 allowed, so the total length is the only thing wrong with that
    // name.
    const std::string longest = std::string(63, 'a') + "." + std::string(63, 'b') + "." + std::string(63, 'c') + "." +
                                std::string(61, 'd');
    // `host` is the setting as read and `shown` its form in the message: a newline appears as a
    // backslash and an n, quotes stay as they are, and an overlong value is cut.
    struct Case {
        std::string host;
        std::string shown;
    };
    const Case cases[] = {
        {"mgmt.example.test\noutput.elasticsearch:", "mgmt.example.test\\noutput.elasticsearch:"},
        {"mgmt.example.test:8443", "mgmt.example.test:8443"},
        {"\"mgmt.example.test\"", "\"mgmt.example.test\""},
        {"[::1]", "[::1]"},
        {"mgmt..example.test", "mgmt..example.test"},
        // 254 characters, shown up to the longest host name.
        {longest + "e", longest + "... (1 characters cut)"},
    };
    for (const Case& c : cases) {
        FakeNetwork net;
        net.overrideHost = c.host;
        auto provider = net.build();

        const std::string refused = "error: dns_override_host \"" + c.shown + "\" is not a host name";
        // A bad override does not fall back to discovery. It gives the same error at each request,
        // with no query sent and nothing logged.
        EXPECT_THAT(hosts(*provider, 2), ElementsAre(refused, refused)) << c.shown;
        EXPECT_THAT(net.queries, IsEmpty()) << c.shown;
        EXPECT_THAT(net.entries(), IsEmpty()) << c.shown;
    }
}

TEST(ProviderSettings, ChooseDiscoveryAndPrefix) {
    // For the two settings, {} is a missing value, an empty string one that is present but blank,
    // and an Error one that could not be read. `query` is the expected lookup as
    // service|protocol|domain.
    struct Case {
        const char* name;
        testing::SettingRead overrideHost;
        testing::SettingRead prefix;
        std::string query;
        std::vector<std::string> warnings;
    };
    const Error denied("Access is denied.");
    const std::vector<Case> cases = {
        {"both missing", {}, {}, "quorvane|tcp|example.test", {}},
        {"empty override", std::string(), {}, "quorvane|tcp|example.test", {}},
        {"empty prefix", {}, std::string(), "|tcp|example.test", {}},
        {"own prefix", {}, std::string("logsrv"), "logsrv|tcp|example.test", {}},
        {"unreadable override",
         denied,
         {},
         "quorvane|tcp|example.test",
         {"report warning Could not read registry value: Access is denied."}},
        {"unreadable prefix",
         {},
         denied,
         "quorvane|tcp|example.test",
         {"report warning Could not read registry value: Access is denied."}},
    };
    for (const Case& c : cases) {
        FakeNetwork net;
        net.overrideHost = c.overrideHost;
        net.prefix = c.prefix;
        net.answer = std::vector<SRV>{record("a.example.test.", 10, 0)};
        auto provider = net.build();
        // Compared before the first request: warnings about settings come from the build, and a
        // request would add its own entries.
        EXPECT_EQ(net.entries(), c.warnings) << c.name;

        // Each case ends in discovery, the unreadable override included: a read error counts as a
        // missing value and does not stop the provider.
        EXPECT_THAT(hosts(*provider, 1), ElementsAre("a.example.test")) << c.name;
        EXPECT_THAT(net.queries, ElementsAre(c.query)) << c.name;
        EXPECT_EQ(net.domainAsked, 1) << c.name;
    }
}

TEST(Choice, RotatesThroughPrioritiesLowestFirst) {
    FakeNetwork net;
    // Listed with the higher priority number first, so the expected order can only come from
    // sorting by priority and not from the order of the answer.
    net.answer = std::vector<SRV>{record("b.example.test.", 20, 0), record("a.example.test.", 10, 0)};
    auto provider = net.build();

    EXPECT_THAT(hosts(*provider, 3), ElementsAre("a.example.test", "b.example.test", "a.example.test"));
    EXPECT_THAT(net.queries, ::testing::SizeIs(1));
}

TEST(Choice, ZeroWeightsTakeTheFirstInHeldOrder) {
    FakeNetwork net;
    net.answer = std::vector<SRV>{record("a.example.test.", 10, 0), record("b.example.test.", 10, 0)};
    // With all weights 0 no draw can change the outcome.
    auto provider = buildHostProvider(net, net, net.clock, seededRandomSource());

    // After a is used once, b has the smaller count and comes next. Then the counts are equal
    // again and the first in held order, a, is taken.
    EXPECT_THAT(hosts(*provider, 3), ElementsAre("a.example.test", "b.example.test", "a.example.test"));
}

// RFC 2782: before each weighted draw of a priority group its zero-weight
// records are placed first, so that a draw of 0 takes one of them.
TEST(Choice, ZeroWeightRecordsLeadEachDrawOfTheirPriority) {
    // `draws` feeds the ordering first and the choice of a server after it. An empty list means
    // that each draw is 0.
    struct Case {
        const char* name;
        std::vector<SRV> answer;
        std::deque<std::uint64_t> draws;
        std::vector<std::string> hosts;
    };
    const std::vector<Case> cases = {
        {"a draw of 0 takes the zero weight listed second",
         {record("a.example.test.", 10, 5), record("b.example.test.", 10, 0)},
         {},
         {"b.example.test", "a.example.test"}},
        {"a draw above 0 passes the zero weight",
         {record("a.example.test.", 10, 5), record("b.example.test.", 10, 0)},
         {3},
         {"a.example.test", "b.example.test"}},
        {"zero weights stay within their priority",
         {record("c.example.test.", 20, 0), record("a.example.test.", 10, 5), record("b.example.test.", 10, 0)},
         {},
         {"b.example.test", "a.example.test", "c.example.test"}},
    };
    for (const Case& c : cases) {
        FakeNetwork net;
        net.answer = c.answer;
        // Trace of the second case: b leads with running sum 0 and a reaches 5, so the draw of 3
        // passes b and puts a first. The draws after it are 0, and a choice with draw 0 takes the
        // first server held, a.
        net.random->draws = c.draws;
        auto provider = net.build();

        // Asks once for each server of the case, so with use counts deciding, each appears exactly
        // once and its place can be checked.
        EXPECT_EQ(hosts(*provider, static_cast<int>(c.hosts.size())), c.hosts) << c.name;
    }
}

TEST(Choice, WeightedDrawsRunFromZeroToTheWeightSum) {
    FakeNetwork net;
    net.answer = std::vector<SRV>{record("a.example.test.", 10, 1), record("b.example.test.", 10, 3)};
    // Ordering: 4 of 0..4 puts b first, then a is alone. Choice: 2 of 0..4
    // falls in b's share; then only a has the smallest count.
    net.random->draws = {4, 0, 2, 0};
    auto provider = net.build();

    EXPECT_THAT(hosts(*provider, 2), ElementsAre("b.example.test", "a.example.test"));
    // Bounds are inclusive weight sums: 1 + 3 = 4 while both records take part, 1 when only a is
    // left. A lone record still costs a draw, so leaving that draw out would shift the rest of the
    // script.
    EXPECT_THAT(net.random->bounds, ElementsAre(4, 1, 4, 1));
}

// Held as a, b the running sums are 1 and 4: a takes the draws 0 and 1, b takes 2 to 4. The draw
// of 1 sits on the border and would fall to b if the sum had to exceed the draw.
TEST(Choice, DrawAtTheFirstRunningSumTakesThatServer) {
    FakeNetwork net;
    net.answer = std::vector<SRV>{record("a.example.test.", 10, 1), record("b.example.test.", 10, 3)};
    net.random->draws = {1, 0, 1};  // a first (1 reaches a's 1), then the draw 1 chooses a again
    auto provider = net.build();

    EXPECT_THAT(hosts(*provider, 1), ElementsAre("a.example.test"));
}

TEST(HealthCheck, UnhealthyTargetFailsTheRefreshingRequestAndIsDropped) {
    FakeNetwork net;
    net.answer = std::vector<SRV>{record("a.example.test.", 10, 0), record("b.example.test.", 20, 0)};
    net.refusing = {"a.example.test:443"};
    auto provider = net.build();

    // The request that refreshes returns the health error even though b is healthy. The refresh is
    // kept all the same, so later requests get b without a new lookup.
    EXPECT_THAT(hosts(*provider, 3),
                ElementsAre("error: DNS healthchecker error: dial tcp a.example.test:443: connection refused",
                            "b.example.test", "b.example.test"));
    // Each target is dialled once for three requests: health is checked at the refresh, not at
    // each choice.
    EXPECT_THAT(net.dials, ElementsAre("tcp a.example.test:443", "tcp b.example.test:443"));
}

TEST(HealthCheck, NoServerToChooseFailsEveryRequestUntilTheNextRefresh) {
    FakeNetwork net;
    net.answer = std::vector<SRV>{record("a.example.test.", 10, 0, 60)};
    net.refusing = {"a.example.test:443"};
    auto provider = net.build();

    EXPECT_THAT(hosts(*provider, 3), ElementsAre("error: DNS healthchecker error: dial tcp a.example.test:443: "
                                                 "connection refused",
                                                 std::string("error: ") + kNoServerMessage,
                                                 std::string("error: ") + kNoServerMessage));
    // The dropped record still sets how long the result holds. Its TTL of 60 seconds keeps the
    // empty server list in use, unlike an answer without records, which is looked up again at each
    // request.
    EXPECT_THAT(net.queries, ::testing::SizeIs(1));

    net.refusing.clear();
    // A server that accepts connections again is noticed only at the next refresh, so the clock
    // has to reach the full 60 seconds.
    net.clock.advance(60s);
    EXPECT_THAT(hosts(*provider, 1), ElementsAre("a.example.test"));
    EXPECT_THAT(net.queries, ::testing::SizeIs(2));
}

TEST(HealthCheck, TargetsWithoutServiceAreDroppedBeforeTheCheck) {
    FakeNetwork net;
    // The root name "." and an empty target both name no server. They are left out without an
    // error, so the very first request succeeds despite their better priority.
    net.answer = std::vector<SRV>{record(".", 10, 0), record("", 10, 0), record("a.example.test.", 20, 0)};
    auto provider = net.build();

    EXPECT_THAT(hosts(*provider, 2), ElementsAre("a.example.test", "a.example.test"));
    EXPECT_THAT(net.dials, ElementsAre("tcp a.example.test:443"));
}

TEST(HealthCheck, OnlyAnUnofferedServiceLeavesNoServer) {
    FakeNetwork net;
    net.answer = std::vector<SRV>{record(".", 0, 0)};
    auto provider = net.build();

    // The list is empty after the drop, so the error is the no-server message and not a health
    // check error, already at the first request.
    EXPECT_THAT(hosts(*provider, 1), ElementsAre(std::string("error: ") + kNoServerMessage));
    EXPECT_THAT(net.dials, IsEmpty());
}

// A target goes into URLs and the beats output section: one that is no
// host name is never dialled, and its warning shows it escaped.
TEST(HealthCheck, TargetThatIsNoHostNameIsSkippedLikeAnUnhealthyOne) {
    // `target` is the raw name from the answer, `shown` its form in the error and in the log, with
    // control characters escaped.
    struct Case {
        std::string target;
        std::string shown;
    };
    // The names break different rules: a quote, a line break, a port, an escape character, an
    // empty label, an underscore, and a label of 64 characters, one more than allowed.
    const Case cases[] = {
        {"a\".example.test.", "a\".example.test."},
        {"a.example.test.\n  ssl.enabled: false\n#.", "a.example.test.\\n  ssl.enabled: false\\n#."},
        {"a.example.test:80.", "a.example.test:80."},
        {"a\x1B[2J.example.test.", "a\\x1B[2J.example.test."},
        {"a..example.test.", "a..example.test."},
        {"a_b.example.test.", "a_b.example.test."},
        {std::string(64, 'a') + ".test.", std::string(64, 'a') + ".test."},
    };
    for (const Case& c : cases) {
        FakeNetwork net;
        net.answer = std::vector<SRV>{record(c.target, 10, 0), record("b.example.test.", 20, 0)};
        auto provider = net.build();

        EXPECT_THAT(hosts(*provider, 3), ElementsAre("error: DNS SRV target \"" + c.shown + "\" is not a host name",
                                                     "b.example.test", "b.example.test"))
            << c.shown;
        // Only b is dialled, and in the same refresh that reports the bad name, so the second
        // request can already use it.
        EXPECT_THAT(net.dials, ElementsAre("tcp b.example.test:443")) << c.shown;
        EXPECT_THAT(net.entries(), ::testing::Contains("report information Retrieved DNS SRV records: " + c.shown +
                                                       ": priority: 10, weight: 0, TTL: 300, "
                                                       "b.example.test.: priority: 20, weight: 0, TTL: 300"))
            << c.shown;
    }
}

TEST(Freshness, NextLookupComesWithTheLowestTtl) {
    FakeNetwork net;
    net.answer = std::vector<SRV>{record("a.example.test.", 10, 0, 300), record("b.example.test.", 20, 0, 60)};
    auto provider = net.build();

    (void)provider->GetQuorvaneHost();
    // At 59 seconds the records still hold. One second more makes 60, the lower of the two TTLs,
    // and records are stale at that exact moment; a's 300 seconds do not prolong them.
    net.clock.advance(59s);
    (void)provider->GetQuorvaneHost();
    EXPECT_THAT(net.queries, ::testing::SizeIs(1));
    net.clock.advance(1s);
    (void)provider->GetQuorvaneHost();
    EXPECT_THAT(net.queries, ::testing::SizeIs(2));
}

TEST(Freshness, NoRecordsLookUpAgainOnEveryRequest) {
    FakeNetwork net;
    auto provider = net.build();

    EXPECT_THAT(hosts(*provider, 2),
                ElementsAre(std::string("error: ") + kNoServerMessage, std::string("error: ") + kNoServerMessage));
    // With no record there is no TTL to wait for, so the second request queries again although the
    // clock has not moved.
    EXPECT_THAT(net.queries, ::testing::SizeIs(2));
    EXPECT_EQ(net.entries().at(1), "report information Retrieved DNS SRV records: ");
}

TEST(Freshness, FailedLookupIsReturnedAndRetriedAtTheNextRequest) {
    FakeNetwork net;
    net.answer = Error::wrap("lookup _quorvane._tcp.example.test", Error("no such host"));
    auto provider = net.build();

    EXPECT_THAT(hosts(*provider, 2), ElementsAre("error: lookup _quorvane._tcp.example.test: no such host",
                                                 "error: lookup _quorvane._tcp.example.test: no such host"));
    // A failure is not cached: the clock stands still between the two requests, yet each sends its
    // own query.
    EXPECT_THAT(net.queries, ::testing::SizeIs(2));
    EXPECT_EQ(net.entries().at(1), "report error Error when looking for DNS SRV record: "
                                   "lookup _quorvane._tcp.example.test: no such host");
}

TEST(Messages, RetrievalAndChoiceAreLoggedByteExact) {
    FakeNetwork net;
    net.answer = std::vector<SRV>{record("a.example.test.", 10, 5, 300), record("b.example.test.", 20, 0, 60)};
    auto provider = net.build();
    (void)provider->GetQuorvaneHost();

    // The whole list is compared in order: the search, the records found, then the choice. Both
    // records are listed as received, with their trailing dots, before the health check or the
    // choice can drop anything.
    EXPECT_THAT(net.entries(),
                ElementsAre("report information Looking for DNS SRV record for: "
                            "[service: quorvane, protocol: tcp, domain: example.test]",
                            "report information Retrieved DNS SRV records: "
                            "a.example.test.: priority: 10, weight: 5, TTL: 300, "
                            "b.example.test.: priority: 20, weight: 0, TTL: 60",
                            "report information Resolving quorvane host - using host from DNS SRV record: a.example.test"));
}

TEST(HealthChecker, DialsPort443OverTheGivenNetwork) {
    // An empty `dial` means that the dialer must not be called, an empty `error` that the check
    // passes.
    struct Case {
        std::string protocol, dial, error;
    };
    for (const Case& c : {
             Case{"tcp", "tcp a.example.test:443 2000ms", ""},
             Case{"udp", "udp a.example.test:443 2000ms", ""},
             Case{"sctp", "", "dial sctp: unknown network sctp"},
         }) {
        std::vector<std::string> dials;
        HealthCheck check = createHealthChecker([&](const std::string& n, const std::string& a, Duration t) -> Outcome {
            dials.push_back(n + " " + a + " " +
                            std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(t).count()) + "ms");
            return {};
        });
        // The port passed in is 8443 and the name ends in a dot, but the dial goes to 443 without
        // the dot. For sctp the check fails before it reaches the dialer, so `dials` stays empty.
        Outcome status = check("a.example.test.", 8443, c.protocol);
        EXPECT_EQ(status ? "" : status.error().message(), c.error) << c.protocol;
        EXPECT_EQ(dials.empty() ? "" : dials.front(), c.dial) << c.protocol;
    }
}

TEST(HealthChecker, DialFailureKeepsItsKindThroughTheWrapping) {
    HealthCheck check = createHealthChecker([](const std::string&, const std::string&, Duration) -> Outcome {
        return Error::of(SystemError(10061), "dial tcp a:443: refused");
    });
    Outcome status = check("a.", 443, "tcp");
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().message(), "DNS healthchecker error: dial tcp a:443: refused");
    // The added prefix changes only the message. The SystemError inside can still be found with
    // its code, so a caller may decide by code and need not read the text.
    EXPECT_EQ(status.error().as<SystemError>()->code, 10061u);
}

}  // namespace
}  // namespace qo::dns
