// Which proxy, if any, carries a request: decided from the URL, the
// operator's proxy settings and the process environment (HTTPS_PROXY,
// HTTP_PROXY, NO_PROXY, in upper or lower case), never from a resolver.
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
    // Basic credentials from the setting's "user:password@", percent-decoded;
    // empty for none. Never part of a message.
    std::string username{};
    std::string password{};

    bool operator==(const ProxyServer&) const = default;
};

// The value of an environment variable, empty when unset.
using Environment = std::function<std::string(const std::string& name)>;

// The settings key's "https_proxy" and "no_proxy"; empty when unset.
struct ProxySettings {
    std::string httpsProxy{};
    std::string noProxy{};
};

// `environment` with each setting that is set standing in for its
// variables (HTTPS_PROXY and https_proxy, NO_PROXY and no_proxy): the
// operator's settings outlive a service registration, its environment
// does not.
Environment preferringSettings(ProxySettings settings, Environment environment);

// The proxy for `url`, or nullopt to connect direct. Fails on a proxy
// setting the client cannot use.
Result<std::optional<ProxyServer>> chooseProxy(const Url& url, const Environment& environment);

}  // namespace qo::client
