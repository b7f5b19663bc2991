// Discovery as the process wires it, against the real DnsQuery_W, Winsock
// and registry, run inside a test network world whose dnsmasq answers the
// SRV records set up in CMakeLists.txt; each suite needs the world named
// after it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "config/product.h"
#include "dns/health_check.h"
#include "dns/host_provider.h"
#include "dns/windows_network.h"
#include "registry/registry_settings.h"
#include "support/fake_event_log.h"
#include "support/registry_values.h"
#include "support/result_matchers.h"
#include "unit/dns/dns_fakes.h"

namespace qo::dns {
namespace {

using namespace std::chrono_literals;
using qo::testing::HasMessage;
using qo::testing::IsOk;
using testing::entries;
using ::testing::ElementsAre;
using ::testing::Each;
using ::testing::Eq;
using ::testing::HasSubstr;
using ::testing::SizeIs;

// One key path for the setter below and for the deletions in SetUp, so that both work on the same
// place.
const std::string kSettingsKey(config::kSettingsKeyPath);

// As the administrator sets them.
Outcome setSetting(const std::string& name, const std::string& text) {
    return qo::testing::writeTextValue(kSettingsKey, name, text);
}

// Far below the production bound, so a time-out costs the test little.
constexpr auto kShortDialTimeout = 200ms;

// The settings, the network and the clock as the agent builds them.
struct SystemParts {
    // Order matters: settings is constructed from key and random, and members are constructed in
    // the order they are declared, so both have to stay above it.
    registry::RegistrySettingsRoot key;
    registry::SystemRandom random;
    registry::SettingsStore settings{key, random};
    WindowsNetwork network{user::systemHostApi()};

    // Takes the network as a parameter so that a test can put in one with a changed dial while
    // settings, clock and random source stay real. The provider goes back to the network at each
    // refresh, so `reached` has to outlive it.
    std::unique_ptr<HostProvider> provider(Network& reached) {
        return buildHostProvider(settings, reached, systemClock(), seededRandomSource());
    }
    std::unique_ptr<HostProvider> provider() { return provider(network); }
};

// Puts several requests to one provider, so rotation and cached records carry over from one to the
// next. A failure becomes "error: " plus its message, which lets a test compare hosts and failures
// as one sequence.
std::vector<std::string> hosts(HostProvider& provider, int requests) {
    std::vector<std::string> chosen;
    for (int i = 0; i < requests; ++i) {
        Result<std::string> host = provider.GetQuorvaneHost();
        chosen.push_back(host ? *host : "error: " + host.error().message());
    }
    return chosen;
}

class SrvWorld : public ::testing::Test {
protected:
    // Runs before the test body, and so before provider() builds anything. That order counts,
    // because the provider reads both values while it is being built.
    void SetUp() override {
        // Absent already in a fresh world; each case sets what it needs.
        (void)qo::testing::deleteRawValue(kSettingsKey, "dns_override_host");
        (void)qo::testing::deleteRawValue(kSettingsKey, "dns_prefix");
    }

    // Call it before provider(), or the new prefix goes unread. A failed ASSERT leaves only this
    // helper: the failure is recorded, but the calling test goes on.
    void setPrefix(const std::string& prefix) { ASSERT_THAT(setSetting("dns_prefix", prefix), IsOk()); }

    // A provider as the agent builds it, afresh for each case.
    std::unique_ptr<HostProvider> provider() { return system.provider(); }

    // Declared above system so that it is already capturing when the parts are constructed and is
    // still there when they are destroyed.
    qo::testing::CapturedLog log{"debug"};
    SystemParts system;
};

// The world has no computer domain (Wine reports none) and the search domain
// example.test: the domain chain ends at the adapter suffix.
TEST_F(SrvWorld, PrioritiesRotateAmongHealthyTargets) {
    auto p = provider();
    // The first request takes priority 10, the second the target not used yet, and the third
    // starts again at priority 10 because both have then been used once.
    EXPECT_THAT(hosts(*p, 3), ElementsAre("a.example.test", "b.example.test", "a.example.test"));
    // One lookup entry for three requests: the records stay fresh for their TTL of 120 seconds.
    // The list keeps the trailing dot of each target, the chosen host drops it.
    EXPECT_THAT(entries(log),
                ElementsAre("report information Looking for DNS SRV record for: "
                            "[service: quorvane, protocol: tcp, domain: example.test]",
                            "report information Retrieved DNS SRV records: "
                            "a.example.test.: priority: 10, weight: 0, TTL: 120, "
                            "b.example.test.: priority: 20, weight: 0, TTL: 120",
                            "report information Resolving quorvane host - using host from DNS SRV record: a.example.test",
                            "report information Resolving quorvane host - using host from DNS SRV record: b.example.test",
                            "report information Resolving quorvane host - using host from DNS SRV record: a.example.test"));
}

TEST_F(SrvWorld, EmptyOverrideHostMeansDiscovery) {
    // The value is present but empty here, which has to lead to the same records as the absent
    // value in the case above.
    ASSERT_THAT(setSetting("dns_override_host", ""), IsOk());
    auto p = provider();
    EXPECT_THAT(hosts(*p, 1), ElementsAre("a.example.test"));
}

TEST_F(SrvWorld, EmptyPrefixQueriesTheBareServiceLabel) {
    setPrefix("");
    auto p = provider();
    // An empty prefix is used as it stands, not replaced by the default: the default would have
    // given a.example.test.
    EXPECT_THAT(hosts(*p, 1), ElementsAre("c.example.test"));
    EXPECT_EQ(entries(log).front(),
              "report information Looking for DNS SRV record for: [service: , protocol: tcp, domain: example.test]");
}

TEST_F(SrvWorld, ClosedPortFailsTheRefreshAndTheHealthyTargetServesNext) {
    setPrefix("down");
    auto p = provider();
    // The first request does the refresh and reports d's failure. The refresh still keeps the
    // healthy target, so the next two requests succeed, both with the only server left.
    std::vector<std::string> chosen = hosts(*p, 3);
    // The reason after the address is left open; only the wrapping and the address with port 443
    // are compared.
    EXPECT_THAT(chosen[0], HasSubstr("DNS healthchecker error: dial tcp d.example.test:443: "));
    EXPECT_EQ(chosen[1], "a.example.test");
    EXPECT_EQ(chosen[2], "a.example.test");
}

// e.example.test's listener never takes a connection off its full queue, so
// the connection is neither accepted nor refused.
TEST_F(SrvWorld, DialGivesUpWithATimeOutWhenNoAnswerComes) {
    const auto start = std::chrono::steady_clock::now();
    const Outcome dialed = dialWithTimeout("tcp", "e.example.test:443", kShortDialTimeout);
    const auto took = std::chrono::steady_clock::now() - start;

    EXPECT_THAT(dialed, HasMessage("dial tcp e.example.test:443: i/o timeout"));
    // The lower bound shows that the dial really waited and was not refused at once; the upper one
    // shows that the 200 ms passed in were used and not the longer production bound.
    EXPECT_GE(took, kShortDialTimeout);
    EXPECT_LT(took, dialTimeout) << "the bound given is the one kept";
}

TEST_F(SrvWorld, HealthCheckTimeOutFailsTheRefreshAndTheHealthyTargetServesNext) {
    setPrefix("stall");
    // Lookups remain the real ones; only dial changes. It notes the bound the provider asked for,
    // then dials with the short one, so the test sees the production value without waiting for it.
    struct ShortDials : WindowsNetwork {
        using WindowsNetwork::WindowsNetwork;
        Outcome dial(const std::string& network, const std::string& address, Duration bound) override {
            bounds.push_back(bound);
            return dialWithTimeout(network, address, kShortDialTimeout);
        }
        std::vector<Duration> bounds;
    } network(user::systemHostApi());
    std::vector<Duration>& bounds = network.bounds;
    auto p = system.provider(network);

    EXPECT_THAT(hosts(*p, 2), ElementsAre("error: DNS healthchecker error: dial tcp e.example.test:443: i/o timeout",
                                          "a.example.test"));
    // Both targets are dialled in the first request, although one of them fails, and the second
    // request dials nobody.
    EXPECT_THAT(bounds, SizeIs(2));
    EXPECT_THAT(bounds, Each(Eq(Duration(dialTimeout))));
}

TEST_F(SrvWorld, UnknownNameIsNoSuchHost) {
    setPrefix("missing");
    auto p = provider();
    // The caller gets the lookup error as it is; the longer introduction checked below belongs to
    // the log entry alone.
    EXPECT_THAT(hosts(*p, 1), ElementsAre("error: lookup _missing._tcp.example.test: no such host"));
    EXPECT_EQ(entries(log).back(),
              "report error Error when looking for DNS SRV record: lookup _missing._tcp.example.test: no such host");
}

TEST_F(SrvWorld, RecordReachedThroughAnAliasIsDropped) {
    setPrefix("alias");
    auto p = provider();
    EXPECT_THAT(hosts(*p, 1), ElementsAre(std::string("error: ") + kNoServerMessage));
    // The lookup itself succeeds with an empty list, hence the no-server message and not a lookup
    // error. Entry 0 is the "Looking for" line.
    EXPECT_EQ(entries(log).at(1), "report information Retrieved DNS SRV records: ");
}

// Stands outside the SrvWorld fixture, so it sets up its own log and writes the override itself
// before the provider is built.
TEST(OverrideWorld, HostFromRegistryGivesTheApiUrlWithoutLookup) {
    const qo::testing::CapturedLog log("debug");
    ASSERT_THAT(setSetting("dns_override_host", "logs.example.test"), IsOk());

    SystemParts system;
    const std::unique_ptr<HostProvider> provider = system.provider();

    const Result<std::string> url = provider->GetQuorvaneAPIURL();
    ASSERT_THAT(url, IsOk());
    EXPECT_EQ(*url, "https://logs.example.test:443");
    const Result<std::string> host = provider->GetQuorvaneHost();
    ASSERT_THAT(host, IsOk());
    EXPECT_EQ(*host, "logs.example.test");

    const std::string logged = "report information Resolving quorvane host - using host from registry: logs.example.test";
    // Asking for the URL resolves the host in the same way as asking for the host, so each call
    // logs the same line. No "Looking for" entry appears, which shows that DNS was left alone.
    EXPECT_THAT(entries(log), ElementsAre(logged, logged));
}

}  // namespace
}  // namespace qo::dns
