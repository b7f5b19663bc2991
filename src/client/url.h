// The parts of an http or https URL that the client needs to connect.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"

namespace qo::client {

struct Url {
    std::string scheme;  // "http" or "https", lower case
    std::string host;    // lower case, IPv6 literals without brackets
    std::uint16_t port = 0;  // the scheme's default when none is written
    std::string target;      // path and query, "/" at least

    // The port as written in NO_PROXY entries: always explicit.
    std::string portText() const { return std::to_string(port); }
};

Result<Url> parseUrl(std::string_view text);

// The URL (or a proxy setting without a scheme) as a message shows it:
// credentials as "***", the rest as excerpt() shows outside text. A
// password may hold any character, so everything between the scheme and
// the last "@" counts as credentials.
std::string shownUrl(std::string_view text);

}  // namespace qo::client
