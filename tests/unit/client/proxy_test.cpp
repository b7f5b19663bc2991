#include "client/proxy.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace qo::client {
namespace {

struct ProxyCase {
    const char* name;
    const char* url;
    std::map<std::string, std::string> environment;
    std::optional<ProxyServer> expected;  // nullopt: direct
};

std::ostream& operator<<(std::ostream& out, const ProxyCase& c) { return out << c.name; }

class ProxyChoiceTest : public ::testing::TestWithParam<ProxyCase> {};

TEST_P(ProxyChoiceTest, ChoosesProxyOrDirect) {
    const ProxyCase& c = GetParam();
    const auto url = parseUrl(c.url);
    ASSERT_TRUE(url.ok()) << url.error().message();
    const Environment environment = [&c](const std::string& name) {
        const auto found = c.environment.find(name);
        return found == c.environment.end() ? std::string() : found->second;
    };

    const auto chosen = chooseProxy(*url, environment);

    ASSERT_TRUE(chosen.ok()) << chosen.error().message();
    EXPECT_EQ(*chosen, c.expected);
}

const ProxyServer kProxy{"proxy.corp", 3128};
const ProxyServer kOtherProxy{"other.corp", 8080};

INSTANTIATE_TEST_SUITE_P(
    Environment, ProxyChoiceTest,
    ::testing::Values(
        ProxyCase{"NoVariablesGoDirect", "https://api.test/x", {}, std::nullopt},
        ProxyCase{"HttpsProxyUpperCase", "https://api.test/x", {{"HTTPS_PROXY", "http://proxy.corp:3128"}}, kProxy},
        ProxyCase{"HttpsProxyLowerCase", "https://api.test/x", {{"https_proxy", "http://proxy.corp:3128"}}, kProxy},
        ProxyCase{"UpperCaseWinsOverLowerCase",
                  "https://api.test/x",
                  {{"HTTPS_PROXY", "http://proxy.corp:3128"}, {"https_proxy", "http://other.corp:8080"}},
                  kProxy},
        ProxyCase{"HttpProxyWhenHttpsProxyEmpty",
                  "https://api.test/x",
                  {{"HTTPS_PROXY", ""}, {"HTTP_PROXY", "http://other.corp:8080"}},
                  kOtherProxy},
        ProxyCase{"LowerCaseHttpProxyFallback", "https://api.test/x", {{"http_proxy", "other.corp:8080"}},
                  kOtherProxy},
        ProxyCase{"HttpsProxyWinsOverHttpProxyForHttpsUrls",
                  "https://api.test/x",
                  {{"HTTPS_PROXY", "http://proxy.corp:3128"}, {"HTTP_PROXY", "http://other.corp:8080"}},
                  kProxy},
        ProxyCase{"LowerCaseHttpsProxyWinsOverUpperCaseHttpProxy",
                  "https://api.test/x",
                  {{"https_proxy", "http://proxy.corp:3128"}, {"HTTP_PROXY", "http://other.corp:8080"}},
                  kProxy},
        ProxyCase{"HttpsProxyNotUsedForHttpUrls",
                  "http://api.test/x",
                  {{"HTTPS_PROXY", "http://proxy.corp:3128"}, {"HTTP_PROXY", "http://other.corp:8080"}},
                  kOtherProxy},
        ProxyCase{"ProxyWithoutSchemeOrPortIsHttpOnPort80", "https://api.test/", {{"HTTPS_PROXY", "proxy.corp"}},
                  ProxyServer{"proxy.corp", 80}},
        ProxyCase{"Ipv6ProxyKeepsBrackets", "https://api.test/", {{"HTTPS_PROXY", "http://[fd00::1]:3128"}},
                  ProxyServer{"[fd00::1]", 3128}},
        ProxyCase{"LocalhostDirect", "https://localhost:8443/x", {{"HTTPS_PROXY", "proxy.corp:3128"}}, std::nullopt},
        ProxyCase{"LoopbackV4AnywhereIn127Direct", "https://127.3.4.5/x", {{"HTTPS_PROXY", "proxy.corp:3128"}},
                  std::nullopt},
        ProxyCase{"LoopbackV6Direct", "https://[::1]:443/x", {{"HTTPS_PROXY", "proxy.corp:3128"}}, std::nullopt},
        ProxyCase{"NameResolvingLocallyStillProxied", "https://localhost.example/x",
                  {{"HTTPS_PROXY", "proxy.corp:3128"}}, kProxy},
        ProxyCase{"OtherIpProxied", "https://10.1.2.3/x", {{"HTTPS_PROXY", "proxy.corp:3128"}}, kProxy},
        ProxyCase{"NoProxyStar", "https://api.test/x", {{"HTTPS_PROXY", "proxy.corp:3128"}, {"NO_PROXY", "*"}},
                  std::nullopt},
        ProxyCase{"NoProxyLowerCase", "https://api.test/x",
                  {{"HTTPS_PROXY", "proxy.corp:3128"}, {"no_proxy", "api.test"}}, std::nullopt},
        ProxyCase{"NoProxyDomainCoversItselfAndSubdomains", "https://a.b.example.com/x",
                  {{"HTTPS_PROXY", "proxy.corp:3128"}, {"NO_PROXY", "other.org, example.com"}}, std::nullopt},
        ProxyCase{"NoProxyDomainIsNotAMereSuffix", "https://badexample.com/x",
                  {{"HTTPS_PROXY", "proxy.corp:3128"}, {"NO_PROXY", "example.com"}}, kProxy},
        ProxyCase{"NoProxyLeadingDotCoversSubdomains", "https://a.example.com/x",
                  {{"HTTPS_PROXY", "proxy.corp:3128"}, {"NO_PROXY", ".example.com"}}, std::nullopt},
        ProxyCase{"NoProxyLeadingDotLeavesTheDomainItself", "https://example.com/x",
                  {{"HTTPS_PROXY", "proxy.corp:3128"}, {"NO_PROXY", ".example.com"}}, kProxy},
        ProxyCase{"NoProxyStarDotLikeLeadingDot", "https://a.example.com/x",
                  {{"HTTPS_PROXY", "proxy.corp:3128"}, {"NO_PROXY", "*.example.com"}}, std::nullopt},
        ProxyCase{"NoProxyIsCaseInsensitive", "https://API.Test/x",
                  {{"HTTPS_PROXY", "proxy.corp:3128"}, {"NO_PROXY", "Api.TEST"}}, std::nullopt},
        ProxyCase{"NoProxyPortMatchesDefaultPort", "https://api.test/x",
                  {{"HTTPS_PROXY", "proxy.corp:3128"}, {"NO_PROXY", "api.test:443"}}, std::nullopt},
        ProxyCase{"NoProxyOtherPortDoesNotMatch", "https://api.test:8443/x",
                  {{"HTTPS_PROXY", "proxy.corp:3128"}, {"NO_PROXY", "api.test:443"}}, kProxy},
        ProxyCase{"NoProxyIpAddress", "https://10.1.2.3/x",
                  {{"HTTPS_PROXY", "proxy.corp:3128"}, {"NO_PROXY", "10.1.2.3"}}, std::nullopt},
        ProxyCase{"NoProxyIpv6WithPort", "https://[fd00::5]:8443/x",
                  {{"HTTPS_PROXY", "proxy.corp:3128"}, {"NO_PROXY", "[fd00::5]:8443"}}, std::nullopt},
        ProxyCase{"NoProxyCidrInside", "https://10.1.2.3/x",
                  {{"HTTPS_PROXY", "proxy.corp:3128"}, {"NO_PROXY", "10.0.0.0/8"}}, std::nullopt},
        ProxyCase{"NoProxyCidrOutside", "https://11.1.2.3/x",
                  {{"HTTPS_PROXY", "proxy.corp:3128"}, {"NO_PROXY", "10.0.0.0/8"}}, kProxy},
        ProxyCase{"NoProxyCidrDoesNotMatchNames", "https://api.test/x",
                  {{"HTTPS_PROXY", "proxy.corp:3128"}, {"NO_PROXY", "10.0.0.0/8"}}, kProxy},
        ProxyCase{"NoProxyEmptyEntriesIgnored", "https://api.test/x",
                  {{"HTTPS_PROXY", "proxy.corp:3128"}, {"NO_PROXY", " , ,"}}, kProxy}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(ProxyChoice, RefusesProxySchemesWinHttpCannotUse) {
    const auto url = parseUrl("https://api.test/");
    ASSERT_TRUE(url.ok());
    const auto chosen = chooseProxy(*url, [](const std::string& name) {
        return name == "HTTPS_PROXY" ? std::string("socks5://proxy.corp:1080") : std::string();
    });
    ASSERT_FALSE(chosen.ok());
    EXPECT_EQ(chosen.error().message(),
              "invalid proxy setting \"socks5://proxy.corp:1080\": only http proxies are supported");
}

struct UrlCase {
    const char* text;
    const char* host;
    std::uint16_t port;
    const char* target;
};

std::ostream& operator<<(std::ostream& out, const UrlCase& c) { return out << c.text; }

class UrlParseTest : public ::testing::TestWithParam<UrlCase> {};

TEST_P(UrlParseTest, SplitsHostPortAndTarget) {
    const auto url = parseUrl(GetParam().text);
    ASSERT_TRUE(url.ok()) << url.error().message();
    EXPECT_EQ(url->host, GetParam().host);
    EXPECT_EQ(url->port, GetParam().port);
    EXPECT_EQ(url->target, GetParam().target);
}

INSTANTIATE_TEST_SUITE_P(
    Urls, UrlParseTest,
    ::testing::Values(UrlCase{"https://api.test", "api.test", 443, "/"},
                      UrlCase{"HTTPS://Api.Test:8443/agent/x?y=1#frag", "api.test", 8443, "/agent/x?y=1"},
                      UrlCase{"http://user:pw@host/x", "host", 80, "/x"},
                      UrlCase{"https://[::1]:9/p", "::1", 9, "/p"},
                      // The API URL of an IPv6 override host: the last colon starts the port.
                      UrlCase{"https://fd00::5:443", "fd00::5", 443, "/"},
                      UrlCase{"https://host?q", "host", 443, "/?q"}));

TEST(UrlParse, RefusesWhatCannotBeConnectedTo) {
    for (const char* text : {"api.test/x", "ftp://api.test/", "https:///x", "https://host:0/", "https://host:70000/",
                             "https://host:8a/", "https://[::1/",
                             // Brackets hold an IPv6 address and nothing else.
                             "https://[[]:8443/x", "https://[api.test]/", "https://[127.0.0.1]/"}) {
        EXPECT_FALSE(parseUrl(text).ok()) << text;
    }
}

}  // namespace
}  // namespace qo::client
