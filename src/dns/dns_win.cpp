#include "dns/dns.h"

#include <memory>
#include <mutex>

#include "dns/host_provider.h"
#include "dns/windows_network.h"
#include "logger/logger.h"
#include "registry/settings.h"
#include "user/user.h"

namespace qo::dns {
namespace {

constexpr std::uint32_t kComputerNameDnsDomain = 2;

class ProcessLog final : public Log {
public:
    void info(std::string_view message) override { logger::Info(message); }
    void warning(std::string_view message) override { logger::Warning(message); }
    void error(std::string_view message) override { logger::Error(message); }
};

std::string machineDomain() {
    std::string domain = user::GetDomain(kComputerNameDnsDomain);
    if (domain.empty()) domain = user::FindIPAdaptersDNSSuffix();
    return domain;
}

HostProvider& getHostProvider() {
    static std::once_flag once;
    static std::unique_ptr<HostProvider> hostProviderInstance;
    std::call_once(once, [] {
        static ProcessLog log;
        hostProviderInstance = buildHostProvider(ProviderWorld{
            .getValue = registry::GetValue,
            .domain = machineDomain,
            .lookupSRV = lookupSRV,
            .dial = dialWithTimeout,
            .clock = &systemClock(),
            .log = &log,
            .random = seededRandomSource(),
        });
    });
    return *hostProviderInstance;
}

}  // namespace

Result<std::string> GetQuorvaneAPIURL() {
    Result<std::string> host = getHostProvider().getHost();
    if (!host) return host;
    return apiURL(*host);
}

Result<std::string> GetQuorvaneHost() { return getHostProvider().getHost(); }

}  // namespace qo::dns
