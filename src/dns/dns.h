// Where the management server is: its API URL and host name, from the
// settings' override host or a DNS SRV record of the machine's domain.
#pragma once

#include <string>

#include "common/result.h"

namespace qo::dns {

class ServerLocator {
public:
    virtual ~ServerLocator() = default;

    // "https://host:443".
    virtual Result<std::string> GetQuorvaneAPIURL() = 0;
    // The host without a trailing ".".
    virtual Result<std::string> GetQuorvaneHost() = 0;
};

}  // namespace qo::dns
