// Discovery against the real DnsQuery_W, Winsock and registry, run inside a
// test network world whose dnsmasq answers the SRV records set up in
// CMakeLists.txt; each suite needs the world named after it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dns/dns.h"
#include "dns/host_provider.h"
#include "dns/windows_network.h"
#include "registry/settings.h"
#include "unit/dns/dns_fakes.h"
#include "user/user.h"

namespace qo::dns {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::RecordingLog;

class SrvWorld : public ::testing::Test {
protected:
    void SetUp() override {
        // Absent already in a fresh world; each case sets what it needs.
        (void)registry::DeleteValue("dns_override_host");
        (void)registry::DeleteValue("dns_prefix");
    }

    void setPrefix(const std::string& prefix) { ASSERT_TRUE(registry::SaveValue("dns_prefix", prefix)); }

    std::unique_ptr<HostProvider> provider() {
        return buildHostProvider(ProviderWorld{
            .getValue = registry::GetValue,
            .domain = [] { return user::FindIPAdaptersDNSSuffix(); },
            .lookupSRV = lookupSRV,
            .dial = dialWithTimeout,
            .clock = &systemClock(),
            .log = &log,
            .random = seededRandomSource(),
        });
    }

    std::vector<std::string> hosts(HostProvider& p, int requests) {
        std::vector<std::string> chosen;
        for (int i = 0; i < requests; ++i) {
            Result<std::string> host = p.getHost();
            chosen.push_back(host ? *host : "error: " + host.error().message());
        }
        return chosen;
    }

    RecordingLog log;
};

TEST_F(SrvWorld, PrioritiesRotateAmongHealthyTargets) {
    auto p = provider();
    EXPECT_THAT(hosts(*p, 3), ElementsAre("a.example.test", "b.example.test", "a.example.test"));
    EXPECT_THAT(log.lines,
                ElementsAre("info: Looking for DNS SRV record for: [service: quorvane, protocol: tcp, domain: example.test]",
                            "info: Retrieved DNS SRV records: a.example.test.: priority: 10, weight: 0, TTL: 120, "
                            "b.example.test.: priority: 20, weight: 0, TTL: 120",
                            "info: Resolving quorvane host - using host from DNS SRV record: a.example.test",
                            "info: Resolving quorvane host - using host from DNS SRV record: b.example.test",
                            "info: Resolving quorvane host - using host from DNS SRV record: a.example.test"));
}

TEST_F(SrvWorld, EmptyOverrideHostMeansDiscovery) {
    ASSERT_TRUE(registry::SaveValue("dns_override_host", ""));
    auto p = provider();
    EXPECT_THAT(hosts(*p, 1), ElementsAre("a.example.test"));
}

TEST_F(SrvWorld, EmptyPrefixQueriesTheBareServiceLabel) {
    setPrefix("");
    auto p = provider();
    EXPECT_THAT(hosts(*p, 1), ElementsAre("c.example.test"));
    EXPECT_EQ(log.lines.front(), "info: Looking for DNS SRV record for: [service: , protocol: tcp, domain: example.test]");
}

TEST_F(SrvWorld, ClosedPortFailsTheRefreshAndTheHealthyTargetServesNext) {
    setPrefix("down");
    auto p = provider();
    std::vector<std::string> chosen = hosts(*p, 3);
    EXPECT_THAT(chosen[0], HasSubstr("DNS healthchecker error: dial tcp d.example.test:443: "));
    EXPECT_EQ(chosen[1], "a.example.test");
    EXPECT_EQ(chosen[2], "a.example.test");
}

TEST_F(SrvWorld, UnknownNameIsNoSuchHost) {
    setPrefix("missing");
    auto p = provider();
    EXPECT_THAT(hosts(*p, 1), ElementsAre("error: lookup _missing._tcp.example.test: no such host"));
    EXPECT_EQ(log.lines.back(),
              "error: Error when looking for DNS SRV record: lookup _missing._tcp.example.test: no such host");
}

TEST_F(SrvWorld, RecordReachedThroughAnAliasIsDropped) {
    setPrefix("alias");
    auto p = provider();
    EXPECT_THAT(hosts(*p, 1), ElementsAre(std::string("error: ") + kNoServerMessage));
    EXPECT_EQ(log.lines.at(1), "info: Retrieved DNS SRV records: ");
}

TEST(OverrideWorld, HostFromRegistryGivesTheApiUrlWithoutLookup) {
    ASSERT_TRUE(registry::SaveValue("dns_override_host", "logs.example.test"));
    Result<std::string> url = GetQuorvaneAPIURL();
    ASSERT_TRUE(url) << url.error().message();
    EXPECT_EQ(*url, "https://logs.example.test:443");
    Result<std::string> host = GetQuorvaneHost();
    ASSERT_TRUE(host) << host.error().message();
    EXPECT_EQ(*host, "logs.example.test");
}

}  // namespace
}  // namespace qo::dns
