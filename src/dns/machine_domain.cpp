/*
 * Tries the computer name lookup first, then the adapter lookup, and returns an empty string when
 * both are empty.
 */
#include "dns/machine_domain.h"

#include "user/host_api.h"

namespace qo::dns {

std::string machineDomain(const ComputerNameLookup& getDomain, const AdapterSuffixLookup& adapterSuffix) {
    std::string domain = getDomain(user::ComputerNameDNSDomain);
    if (domain.empty()) domain = adapterSuffix();
    return domain;
}

}  // namespace qo::dns
