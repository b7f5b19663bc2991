// The network of server discovery played by the test: the machine's domain,
// the SRV answer and which addresses refuse a connection. Lookups are
// recorded as "service|protocol|domain", connections as "network address".
#pragma once

#include <set>
#include <string>
#include <vector>

#include "dns/network.h"

namespace qo::testing {

class FakeDnsNetwork : public dns::Network {
public:
    std::string machineDomain() override {
        ++domainAsked;
        return domain;
    }

    Result<std::vector<dns::SRV>> lookupSRV(const std::string& service, const std::string& protocol,
                                            const std::string& name) override {
        queries.push_back(service + "|" + protocol + "|" + name);
        return answer;
    }

    Outcome dial(const std::string& network, const std::string& address, Duration) override {
        dials.push_back(network + " " + address);
        if (refusing.contains(address)) return Error("dial " + network + " " + address + ": connection refused");
        return {};
    }

    std::string domain = "example.test";
    Result<std::vector<dns::SRV>> answer = std::vector<dns::SRV>{};
    std::set<std::string> refusing;
    int domainAsked = 0;
    std::vector<std::string> queries;
    std::vector<std::string> dials;
};

}  // namespace qo::testing
