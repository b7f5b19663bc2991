// The system's side of discovery (Windows build): SRV lookups through
// DnsQuery_W, the health check's connection through Winsock, the machine's
// domain from the host facts.
#pragma once

#include <string>
#include <vector>

#include "common/clock.h"
#include "common/result.h"
#include "dns/network.h"
#include "dns/srv.h"
#include "user/host_api.h"

namespace qo::dns {

Result<std::vector<SRV>> lookupSRV(const std::string& service, const std::string& protocol, const std::string& domain);

Outcome dialWithTimeout(const std::string& network, const std::string& address, Duration timeout);

class WindowsNetwork : public Network {
public:
    explicit WindowsNetwork(user::HostApi& host);

    std::string machineDomain() override;
    Result<std::vector<SRV>> lookupSRV(const std::string& service, const std::string& protocol,
                                       const std::string& domain) override;
    Outcome dial(const std::string& network, const std::string& address, Duration timeout) override;

private:
    user::HostApi& host_;
};

}  // namespace qo::dns
