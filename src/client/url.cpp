/*
 * Turns URL text into the parts a connection needs, and renders URLs for messages with credentials
 * hidden. Parsing cuts views off the text from left to right: scheme, authority, then target, with
 * the authority split again into host and port. Credentials are skipped and don't reach the Url.
 * Every refusal goes through invalidUrl, which quotes the text by way of shownUrl, so an error
 * masks a password too.
 */
#include "client/url.h"

#include <charconv>

#include "client/ip_address.h"
#include "common/outside_text.h"
#include "common/text.h"

namespace qo::client {
namespace {

Error invalidUrl(std::string_view text, std::string_view reason) {
    return Error("invalid URL \"" + shownUrl(text) + "\": " + std::string(reason));
}

// Letters, digits, "+", "-" and ".": anything else before "://" belongs to
// credentials without a scheme.
bool isScheme(std::string_view text) {
    if (text.empty()) return false;
    for (const char c : text) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

}  // namespace

std::string shownUrl(std::string_view text) {
    const std::size_t schemeEnd = text.find("://");
    const bool schemed = schemeEnd != std::string_view::npos && isScheme(text.substr(0, schemeEnd));
    const std::size_t authority = schemed ? schemeEnd + 3 : 0;
    const std::size_t at = text.rfind('@');
    std::string shown(text);
    // A scheme holds no "@", so `at` can't lie before `authority` and the unsigned length can't
    // wrap.
    if (at != std::string_view::npos) shown.replace(authority, at - authority, "***");
    // Shortened only after masking: a cut made first could drop the "@" and leave the password
    // showing.
    return excerpt(shown, kQuotedCharacters);
}

Result<Url> parseUrl(std::string_view text) {
    // A server-chosen path with a line break must not reach the request line.
    if (holdsControlCharacters(text)) return invalidUrl(text, "control character");
    Url url;
    const std::size_t schemeEnd = text.find("://");
    if (schemeEnd == std::string_view::npos) return invalidUrl(text, "no scheme");
    url.scheme = asciiLowerCase(text.substr(0, schemeEnd));
    if (url.scheme == "https") {
        url.port = 443;
    } else if (url.scheme == "http") {
        url.port = 80;
    } else {
        return invalidUrl(text, "unsupported scheme");
    }

    std::string_view rest = text.substr(schemeEnd + 3);
    const std::size_t authorityEnd = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, authorityEnd);
    rest = authorityEnd == std::string_view::npos ? std::string_view{} : rest.substr(authorityEnd);
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        authority.remove_prefix(at + 1);
    }

    std::string_view host = authority;
    std::string_view port;
    if (authority.starts_with('[')) {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) return invalidUrl(text, "unclosed IPv6 literal");
        host = authority.substr(1, close - 1);
        if (host.find(':') == std::string_view::npos || !IpAddress::parse(host)) {
            return invalidUrl(text, "bracketed host is not an IPv6 address");
        }
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after[0] != ':') return invalidUrl(text, "text after IPv6 literal");
            port = after.substr(1);
        }
    } else if (const std::size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    if (host.empty()) return invalidUrl(text, "no host");
    url.host = asciiLowerCase(host);

    if (!port.empty()) {
        unsigned value = 0;
        const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
        // The end check refuses "80x", where parsing stops early; 65536 fits `unsigned`, so the
        // range check must catch it before the narrowing.
        if (error != std::errc{} || end != port.data() + port.size() || value == 0 || value > 65535) {
            return invalidUrl(text, "bad port");
        }
        url.port = static_cast<std::uint16_t>(value);
    }

    // The fragment goes first, so "#top" alone still becomes "/", and "?q=1#top" becomes "/?q=1".
    url.target = std::string(rest.substr(0, rest.find('#')));
    if (url.target.empty() || url.target[0] != '/') url.target.insert(0, "/");
    return url;
}

}  // namespace qo::client
