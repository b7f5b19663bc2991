// The HTTPS client's URL parser and its choice of proxy from the process
// environment (HTTPS_PROXY, HTTP_PROXY, NO_PROXY in both cases), over any
// URL and any settings.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include <arpa/inet.h>
#include <fuzzer/FuzzedDataProvider.h>

#include "client/ip_address.h"
#include "client/proxy.h"
#include "client/url.h"
#include "fuzz/fuzz_check.h"

namespace {

using qo::fuzz::check;

// The C library's reading of an address literal, as a v4-mapped v6 address
// for IPv4 (the form IpAddress compares in).
std::optional<qo::client::IpAddress> systemReading(const std::string& text) {
    in6_addr v6{};
    if (inet_pton(AF_INET6, text.c_str(), &v6) == 1) {
        char written[INET6_ADDRSTRLEN];
        return qo::client::IpAddress::parse(inet_ntop(AF_INET6, &v6, written, sizeof written));
    }
    in_addr v4{};
    if (inet_pton(AF_INET, text.c_str(), &v4) == 1) {
        char written[INET_ADDRSTRLEN];
        return qo::client::IpAddress::parse(inet_ntop(AF_INET, &v4, written, sizeof written));
    }
    return std::nullopt;
}

// An address literal means what the C library reads in it, or nothing if it
// reads nothing.
void checkAddress(const std::string& text) {
    if (text.find('\0') != std::string::npos) return;
    const auto ours = qo::client::IpAddress::parse(text);
    const auto system = systemReading(text);
    check(ours.has_value() == system.has_value(), "an address literal is one exactly when the C library reads one");
    if (ours) check(*ours == *system, "an address literal names the address the C library reads");
}

bool hasUpperCase(const std::string& text) {
    return text.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::string::npos;
}

void checkUrl(const qo::client::Url& url) {
    check(url.scheme == "http" || url.scheme == "https", "the scheme is http or https");
    check(!url.host.empty() && !hasUpperCase(url.host), "the host is there, in lower case");
    check(url.port != 0, "the port is set");
    check(url.target.starts_with('/') && url.target.find('#') == std::string::npos,
          "the target is a path without its fragment");
    // Written back with every part explicit, the URL reads the same. An
    // unbracketed host may hold colons ("https://fd00::5:443" reads as the
    // address and its port); only an address is bracketed.
    const bool v6 = url.host.find(':') != std::string::npos && qo::client::IpAddress::parse(url.host);
    const std::string written = url.scheme + "://" + (v6 ? "[" + url.host + "]" : url.host) + ":" + url.portText() + url.target;
    const auto again = qo::client::parseUrl(written);
    check(again.ok(), "a parsed URL written back parses");
    check(again->scheme == url.scheme && again->host == url.host && again->port == url.port &&
              again->target == url.target,
          "a parsed URL written back reads the same");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    std::map<std::string, std::string> variables;
    for (const char* name : {"HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy", "NO_PROXY", "no_proxy"}) {
        variables[name] = input.ConsumeRandomLengthString(256);
    }
    const auto url = qo::client::parseUrl(input.ConsumeRemainingBytesAsString());
    if (!url) return 0;
    checkUrl(*url);
    checkAddress(url->host);

    const auto proxy = qo::client::chooseProxy(*url, [&](const std::string& name) {
        const auto found = variables.find(name);
        return found == variables.end() ? std::string() : found->second;
    });
    if (proxy && *proxy) {
        const qo::client::ProxyServer& server = **proxy;
        check(server.port != 0 && !server.host.empty(), "a chosen proxy has a host and a port");
        check(server.host.find(':') == std::string::npos || server.host.starts_with('['),
              "an IPv6 proxy keeps its brackets");
        check(url->host != "localhost", "a local host is reached direct");
    }
    return 0;
}
