/*
 * Builds SRV query names and adds or removes the root dot of a DNS name.
 */
#include "dns/srv.h"

namespace qo::dns {

std::string srvQueryName(const std::string& service, const std::string& protocol, const std::string& domain) {
    if (service.empty() && protocol.empty()) return domain;
    return "_" + service + "._" + protocol + "." + domain;
}

std::string absDomainName(std::string name) {
    if (name.empty() || name.back() != '.') name += '.';
    return name;
}

std::string removeStringLastDot(std::string name) {
    // One dot goes at most, so "a.." becomes "a.", and an empty name stays empty.
    if (!name.empty() && name.back() == '.') name.pop_back();
    return name;
}

}  // namespace qo::dns
