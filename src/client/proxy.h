// Which proxy, if any, carries a request: decided from the URL and the
// process environment (HTTPS_PROXY, HTTP_PROXY, NO_PROXY, in upper or lower
// case), never from a resolver.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "client/url.h"
#include "common/result.h"

namespace qo::client {

struct ProxyServer {
    std::string host;  // IPv6 literals keep their brackets
    std::uint16_t port = 0;

    bool operator==(const ProxyServer&) const = default;
};

// The value of an environment variable, empty when unset.
using Environment = std::function<std::string(const std::string& name)>;

// The proxy for `url`, or nullopt to connect direct. Fails on a proxy
// setting the client cannot use.
Result<std::optional<ProxyServer>> chooseProxy(const Url& url, const Environment& environment);

}  // namespace qo::client
