/*
 * Decides whether a request goes through a proxy, and through which. chooseProxy reads its values
 * through an Environment function, which preferringSettings can wrap to put the operator's values
 * first. It rules out local hosts and those on the no-proxy list before it parses the proxy
 * setting, so a malformed setting fails only the requests that would use it. Hosts are compared as
 * text or as parsed address literals.
 */
#include "client/proxy.h"

#include <charconv>
#include <cctype>
#include <optional>
#include <string_view>
#include <utility>

#include "client/ip_address.h"
#include "common/text.h"

namespace qo::client {
namespace {

// A variable that is set but empty counts as unset, so the lower-case name is asked next.
std::string firstSet(const Environment& environment, const std::string& upper, const std::string& lower) {
    std::string value = environment(upper);
    return value.empty() ? environment(lower) : value;
}

// The result is a view into the caller's text, which must outlive it.
std::string_view trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

bool isLocal(const std::string& host) {
    if (host == "localhost") return true;
    const auto ip = IpAddress::parse(host);
    return ip && ip->isLoopback();
}

// "10.0.0.0/8" or "fd00::/8".
bool matchesNetwork(std::string_view entry, const std::optional<IpAddress>& hostIp) {
    // matchesEntry calls this only for entries with a slash, so `slash` is a real position.
    const std::size_t slash = entry.find('/');
    const auto network = IpAddress::parse(entry.substr(0, slash));
    const std::string_view bitsText = entry.substr(slash + 1);
    int bits = -1;
    const auto [end, error] = std::from_chars(bitsText.data(), bitsText.data() + bitsText.size(), bits);
    if (!network || error != std::errc{} || end != bitsText.data() + bitsText.size()) return false;
    // Keeps inNetwork inside the 16 bytes. The lower bound matters because from_chars reads "-1"
    // into an int without error.
    if (bits < 0 || bits > (network->isV4() ? 32 : 128)) return false;
    return hostIp && hostIp->inNetwork(*network, bits);
}

// Splits "host:port" and "[v6]:port"; a bare IPv6 literal has no port.
void splitHostPort(std::string_view entry, std::string_view& host, std::string_view& port) {
    host = entry;
    port = {};
    if (entry.starts_with('[')) {
        const std::size_t close = entry.find(']');
        if (close == std::string_view::npos) return;
        host = entry.substr(1, close - 1);
        if (entry.substr(close + 1).starts_with(':')) port = entry.substr(close + 2);
        return;
    }
    // Exactly one colon sets off a port; two or more, as in "fd00::1", leave the whole entry as
    // the host.
    const std::size_t colon = entry.find(':');
    if (colon != std::string_view::npos && entry.find(':', colon + 1) == std::string_view::npos) {
        host = entry.substr(0, colon);
        port = entry.substr(colon + 1);
    }
}

// The order of the tests matters: networks are recognised by their slash before the port is split
// off, and addresses are settled before the domain rules. `entry` must already be trimmed and in
// lower case.
bool matchesEntry(std::string_view entry, const Url& url, const std::optional<IpAddress>& hostIp) {
    if (entry == "*") return true;
    if (entry.find('/') != std::string_view::npos) return matchesNetwork(entry, hostIp);

    std::string_view host;
    std::string_view port;
    splitHostPort(entry, host, port);
    // A port narrows the entry: "example.com:8443" does not match a URL whose port is 443.
    if (!port.empty() && port != url.portText()) return false;

    // Addresses compare by their bytes, so the entry "0:0::1" matches the host "::1". An address
    // entry returns here either way and never reaches the suffix tests.
    if (const auto entryIp = IpAddress::parse(host)) return hostIp && *hostIp == *entryIp;

    // "example.com" covers the domain and its subdomains; ".example.com" and
    // "*.example.com" only the subdomains.
    if (host.starts_with("*.")) host.remove_prefix(1);
    if (host.starts_with('.')) return url.host.ends_with(host);
    if (host.empty()) return false;
    // The added dot keeps "example.com" from matching "badexample.com".
    return url.host == host || url.host.ends_with("." + std::string(host));
}

// Each entry is a view into the lower-cased copy, which therefore has to live as long as the loop.
// Empty entries, as in "a,,b", are skipped.
bool bypassesProxy(const Url& url, const std::string& noProxy) {
    const auto hostIp = IpAddress::parse(url.host);
    const std::string entries = asciiLowerCase(noProxy);
    std::string_view rest = entries;
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        const std::string_view entry = trim(rest.substr(0, comma));
        if (!entry.empty() && matchesEntry(entry, url, hostIp)) return true;
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return false;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "%40" for "@": how a password holds the characters that end a URL's
// authority.
std::optional<std::string> percentDecoded(std::string_view text) {
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decoded += text[i];
            continue;
        }
        // Both digits must be present: in "a%4" the sign is at 1, and 1 + 2 reaches the size of 3,
        // so the text is refused.
        if (i + 2 >= text.size()) return std::nullopt;
        const int high = hexValue(text[i + 1]);
        const int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        decoded += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return decoded;
}

// What parseUrl leaves out: "user:password" before the authority's last "@".
Outcome takeCredentials(std::string_view url, ProxyServer& proxy) {
    // parseProxy has made sure that the text holds "://", so the search cannot fail.
    std::string_view authority = url.substr(url.find("://") + 3);
    // Cutting at the path, query or fragment keeps an "@" further on from being taken for the end
    // of credentials.
    authority = authority.substr(0, authority.find_first_of("/?#"));
    const std::size_t at = authority.rfind('@');
    if (at == std::string_view::npos) return {};
    const std::string_view credentials = authority.substr(0, at);
    // The first colon divides the two, so "bob:a:b" gives the password "a:b". Decoding comes after
    // the split, so "%3A" can put a colon into the user name.
    const std::size_t colon = credentials.find(':');
    auto username = percentDecoded(credentials.substr(0, colon));
    auto password = colon == std::string_view::npos ? std::optional<std::string>("")
                                                    : percentDecoded(credentials.substr(colon + 1));
    if (!username || !password) return Error("bad percent-encoding in the credentials");
    proxy.username = std::move(*username);
    proxy.password = std::move(*password);
    return {};
}

// A proxy written without a scheme is an http proxy. WinHTTP reaches
// proxies over plain http only.
Result<ProxyServer> parseProxy(const std::string& setting) {
    std::string text(trim(setting));
    const std::size_t schemeEnd = text.find("://");
    if (schemeEnd == std::string::npos) {
        text.insert(0, "http://");
    } else if (asciiLowerCase(text.substr(0, schemeEnd)) != "http") {
        return Error("invalid proxy setting \"" + shownUrl(setting) + "\": only http proxies are supported");
    }
    QO_ASSIGN_OR_WRAP(auto url, parseUrl(text), "invalid proxy setting \"" + shownUrl(setting) + "\"");
    const bool v6 = url.host.find(':') != std::string::npos;
    ProxyServer proxy{.host = v6 ? "[" + url.host + "]" : url.host, .port = url.port};
    QO_TRY_WRAP(takeCredentials(text, proxy), "invalid proxy setting \"" + shownUrl(setting) + "\"");
    return proxy;
}

}  // namespace

// Both arguments move into the returned function, which then depends on nothing of the caller's.
// HTTP_PROXY is always passed on to the wrapped environment, as no setting stands in for it.
Environment preferringSettings(ProxySettings settings, Environment environment) {
    return [settings = std::move(settings), environment = std::move(environment)](const std::string& name) {
        if (!settings.httpsProxy.empty() && (name == "HTTPS_PROXY" || name == "https_proxy")) {
            return settings.httpsProxy;
        }
        if (!settings.noProxy.empty() && (name == "NO_PROXY" || name == "no_proxy")) return settings.noProxy;
        return environment(name);
    };
}

Result<std::optional<ProxyServer>> chooseProxy(const Url& url, const Environment& environment) {
    std::string setting;
    if (url.scheme == "https") setting = firstSet(environment, "HTTPS_PROXY", "https_proxy");
    // An https URL falls back to HTTP_PROXY when it has no proxy variable of its own; other
    // schemes start here.
    if (setting.empty()) setting = firstSet(environment, "HTTP_PROXY", "http_proxy");
    if (setting.empty() || isLocal(url.host)) return std::optional<ProxyServer>{};
    if (bypassesProxy(url, firstSet(environment, "NO_PROXY", "no_proxy"))) return std::optional<ProxyServer>{};

    auto proxy = parseProxy(setting);
    if (!proxy) return std::move(proxy).error();
    return std::optional<ProxyServer>(std::move(proxy).value());
}

}  // namespace qo::client
