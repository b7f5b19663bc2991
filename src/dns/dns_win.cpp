/*
 * Answers where the management server is through one HostProvider shared by the process. It is
 * built at the first question from systemProviderWorld(), which ties it to the real settings,
 * network and clock.
 */
#include "dns/dns.h"

#include <memory>
#include <mutex>

#include "dns/host_provider.h"
#include "dns/machine_domain.h"
#include "dns/windows_network.h"
#include "registry/process_settings.h"
#include "user/user.h"

namespace qo::dns {
namespace {

HostProvider& getHostProvider() {
    static std::once_flag once;
    static std::unique_ptr<HostProvider> hostProviderInstance;
    // Concurrent first callers wait here for one build. If it throws, the flag stays unset and the
    // next call builds again.
    std::call_once(once, [] { hostProviderInstance = buildHostProvider(systemProviderWorld()); });
    return *hostProviderInstance;
}

}  // namespace

ProviderWorld systemProviderWorld() {
    // The lambdas read settings and domain when called, not while this struct is filled.
    return ProviderWorld{
        .overrideHost = [] { return registry::processSettings().dnsOverrideHost(); },
        .prefix = [] { return registry::processSettings().dnsPrefix(); },
        .domain = [] { return machineDomain(user::GetDomain, user::FindIPAdaptersDNSSuffix); },
        .lookupSRV = lookupSRV,
        .dial = dialWithTimeout,
        .clock = &systemClock(),
        .random = seededRandomSource(),
    };
}

Result<std::string> GetQuorvaneAPIURL() {
    Result<std::string> host = getHostProvider().getHost();
    if (!host) return host;
    return apiURL(*host);
}

Result<std::string> GetQuorvaneHost() { return getHostProvider().getHost(); }

}  // namespace qo::dns
