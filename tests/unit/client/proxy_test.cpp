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

// The settings come from the environment, with credentials at times: a
// message shows them as "***", whatever characters the password holds.
TEST(ProxyChoice, RefusalShowsTheSettingWithoutItsCredentials) {
    struct Case {
        const char* name;
        std::string setting;
        std::string message;
    };
    const Case cases[] = {
        {"scheme WinHTTP cannot use", "socks5://proxy.corp:1080",
         "invalid proxy setting \"socks5://proxy.corp:1080\": only http proxies are supported"},
        {"scheme with credentials", "socks5://user:secret@proxy.corp:1080",
         "invalid proxy setting \"socks5://***@proxy.corp:1080\": only http proxies are supported"},
        {"no scheme, bad port", "user:secret@proxy.corp:99999",
         "invalid proxy setting \"***@proxy.corp:99999\": invalid URL \"http://***@proxy.corp:99999\": bad port"},
        {"password with an at sign", "http://user:sec@ret@proxy.corp:0",
         "invalid proxy setting \"http://***@proxy.corp:0\": invalid URL \"http://***@proxy.corp:0\": bad port"},
        {"password that looks like a scheme's end", "user:sec://ret@proxy.corp:1080",
         "invalid proxy setting \"***@proxy.corp:1080\": only http proxies are supported"},
        {"credentials with a broken escape", "http://user:50%zz@proxy.corp:3128",
         "invalid proxy setting \"http://***@proxy.corp:3128\": bad percent-encoding in the credentials"},
        {"credentials with an escape cut short", "user:50%4@proxy.corp:3128",
         "invalid proxy setting \"***@proxy.corp:3128\": bad percent-encoding in the credentials"},
        {"control characters", "http://proxy\x1B[2J.corp:x",
         "invalid proxy setting \"http://proxy\\x1B[2J.corp:x\": invalid URL \"http://proxy\\x1B[2J.corp:x\": control character"},
    };
    const auto url = parseUrl("https://api.test/");
    ASSERT_TRUE(url.ok());
    for (const Case& c : cases) {
        const auto chosen = chooseProxy(*url, [&](const std::string& name) {
            return name == "HTTPS_PROXY" ? c.setting : std::string();
        });
        ASSERT_FALSE(chosen.ok()) << c.name;
        EXPECT_EQ(chosen.error().message(), c.message) << c.name;
    }
}

// Credentials in the setting are the proxy's Basic credentials.
TEST(ProxyChoice, CredentialsAreTakenFromTheSettingAndDecoded) {
    struct Case {
        const char* setting;
        const char* username;
        const char* password;
    };
    const Case cases[] = {
        {"http://proxy.corp:3128", "", ""},
        {"http://agent:s3cret@proxy.corp:3128", "agent", "s3cret"},
        {"agent:s3cret@proxy.corp:3128", "agent", "s3cret"},
        {"http://agent@proxy.corp:3128", "agent", ""},
        {"http://agent:@proxy.corp:3128", "agent", ""},
        // Up to the last "@" and the first ":": a raw "@" or ":" in the password.
        {"http://agent:pa:ss@word@proxy.corp:3128", "agent", "pa:ss@word"},
        {"http://CORP%5Cagent:p%2Fw%3F%23%25@proxy.corp:3128/", "CORP\\agent", "p/w?#%"},
    };
    const auto url = parseUrl("https://api.test/");
    ASSERT_TRUE(url.ok());
    for (const Case& c : cases) {
        const auto chosen = chooseProxy(*url, [&](const std::string& name) {
            return name == "HTTPS_PROXY" ? std::string(c.setting) : std::string();
        });
        ASSERT_TRUE(chosen.ok()) << c.setting << ": " << chosen.error().message();
        ASSERT_TRUE(chosen->has_value()) << c.setting;
        EXPECT_EQ(**chosen, (ProxyServer{.host = "proxy.corp", .port = 3128, .username = c.username,
                                         .password = c.password}))
            << c.setting;
    }
}

// Each setting that is set stands in for both spellings of its variables;
// the other variables stay the environment's.
TEST(ProxyChoice, SettingsStandInForTheirVariables) {
    struct Case {
        const char* name;
        ProxySettings settings;
        std::map<std::string, std::string> environment;
        std::optional<ProxyServer> expected;
    };
    const std::map<std::string, std::string> proxiedEverywhere{{"HTTPS_PROXY", "http://env.corp:8080"},
                                                               {"https_proxy", "http://env.corp:8080"}};
    const Case cases[] = {
        {"no settings: the environment", {}, proxiedEverywhere, ProxyServer{"env.corp", 8080}},
        {"proxy setting over both spellings", {.httpsProxy = "http://set.corp:3128"}, proxiedEverywhere,
         ProxyServer{"set.corp", 3128}},
        {"proxy setting without variables", {.httpsProxy = "set.corp:3128"}, {}, ProxyServer{"set.corp", 3128}},
        {"no_proxy setting over the variable", {.noProxy = "api.test"},
         {{"HTTPS_PROXY", "http://env.corp:8080"}, {"NO_PROXY", "other.test"}}, std::nullopt},
        {"no_proxy variable kept beside a proxy setting", {.httpsProxy = "set.corp:3128"},
         {{"no_proxy", ".test"}}, std::nullopt},
        {"no_proxy setting over the lower-case variable", {.httpsProxy = "set.corp:3128", .noProxy = "other.test"},
         {{"no_proxy", ".test"}}, ProxyServer{"set.corp", 3128}},
    };
    const auto url = parseUrl("https://api.test/x");
    ASSERT_TRUE(url.ok());
    for (const Case& c : cases) {
        const Environment environment =
            preferringSettings(c.settings, [&c](const std::string& name) {
                const auto found = c.environment.find(name);
                return found == c.environment.end() ? std::string() : found->second;
            });
        const auto chosen = chooseProxy(*url, environment);
        ASSERT_TRUE(chosen.ok()) << c.name << ": " << chosen.error().message();
        EXPECT_EQ(*chosen, c.expected) << c.name;
    }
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
                      // An IPv6 address written without brackets: the last colon starts the port.
                      UrlCase{"https://fd00::5:443", "fd00::5", 443, "/"},
                      UrlCase{"https://host?q", "host", 443, "/?q"}));

TEST(UrlParse, RefusesWhatCannotBeConnectedTo) {
    for (const char* text : {"api.test/x", "ftp://api.test/", "https:///x", "https://host:0/", "https://host:70000/",
                             "https://host:8a/", "https://[::1/",
                             // Brackets hold an IPv6 address and nothing else.
                             "https://[[]:8443/x", "https://[api.test]/", "https://[127.0.0.1]/",
                             // A line break would start a header of the server's choosing.
                             "https://host/update.zip\r\nX-Injected: 1", "https://host/\x7F"}) {
        EXPECT_FALSE(parseUrl(text).ok()) << text;
    }
}

TEST(UrlParse, RefusalShowsTheUrlWithoutCredentials) {
    struct Case {
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {"https://user:secret@host:0/x", "invalid URL \"https://***@host:0/x\": bad port"},
        {"ftp://user:secret@host/", "invalid URL \"ftp://***@host/\": unsupported scheme"},
        {"user:secret@host/x", "invalid URL \"***@host/x\": no scheme"},
        // Taken for credentials too: a password may hold "/".
        {"https://host:0/mail@example", "invalid URL \"https://***@example\": bad port"},
        {"https://host:0/\r\n" + std::string(300, 'p'),
         "invalid URL \"https://host:0/\\r\\n" + std::string(183, 'p') + "... (117 characters cut)\": control character"},
    };
    for (const Case& c : cases) {
        const auto url = parseUrl(c.text);
        ASSERT_FALSE(url.ok()) << c.text;
        EXPECT_EQ(url.error().message(), c.message);
    }
}

}  // namespace
}  // namespace qo::client
