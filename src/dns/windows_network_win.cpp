/*
 * Implements the network interface on Windows by forwarding each call to a free function, with the
 * host facts bound in for the machine's domain.
 */
#include <cstdint>

#include "dns/machine_domain.h"
#include "dns/windows_network.h"

namespace qo::dns {

WindowsNetwork::WindowsNetwork(user::HostApi& host) : host_(host) {}

std::string WindowsNetwork::machineDomain() {
    return dns::machineDomain([this](std::uint32_t nameFormat) { return user::GetDomain(host_, nameFormat); },
                              [this] { return user::FindIPAdaptersDNSSuffix(host_); });
}

Result<std::vector<SRV>> WindowsNetwork::lookupSRV(const std::string& service, const std::string& protocol,
                                                   const std::string& domain) {
    // The qualifier is needed: a plain lookupSRV would find this method first and call itself
    // without end.
    return dns::lookupSRV(service, protocol, domain);
}

Outcome WindowsNetwork::dial(const std::string& network, const std::string& address, Duration timeout) {
    return dialWithTimeout(network, address, timeout);
}

}  // namespace qo::dns
