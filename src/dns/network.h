// What discovery reaches of the network: the machine's DNS domain, SRV
// lookups and the health check's connections.
#pragma once

#include <string>
#include <vector>

#include "common/clock.h"
#include "common/result.h"
#include "dns/srv.h"

namespace qo::dns {

class Network {
public:
    virtual ~Network() = default;

    // The computer's own DNS domain, or else the first adapter's DNS suffix.
    virtual std::string machineDomain() = 0;
    // Records of "_service._protocol.domain" in answer order; aliases are
    // not followed.
    virtual Result<std::vector<SRV>> lookupSRV(const std::string& service, const std::string& protocol,
                                               const std::string& domain) = 0;
    // Connects to "host:port" over network "tcp" or "udp" within `timeout`,
    // then closes.
    virtual Outcome dial(const std::string& network, const std::string& address, Duration timeout) = 0;
};

}  // namespace qo::dns
