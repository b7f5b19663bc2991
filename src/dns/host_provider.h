// The answer to "which host is the management server": the override host of
// the settings, or a healthy target of the DNS SRV record.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "common/clock.h"
#include "common/result.h"
#include "dns/discovery.h"
#include "dns/health_check.h"
#include "dns/random_source.h"
#include "dns/retriever.h"

namespace qo::dns {

// What the provider reads and reaches; the process uses systemProviderWorld().
struct ProviderWorld {
    // The settings' override host and SRV service label, as the store reads them.
    std::function<Result<std::string>()> overrideHost;
    std::function<Result<std::string>()> prefix;
    // The machine's DNS domain, asked only when discovery is built.
    std::function<std::string()> domain;
    LookupSRV lookupSRV;
    Dial dial;
    Clock* clock = nullptr;
    std::shared_ptr<RandomSource> random;
};

// Returned when the SRV answer held no healthy target to choose.
inline constexpr const char* kNoServerMessage = "no healthy server found in the DNS SRV records";

class HostProvider {
public:
    explicit HostProvider(std::string overrideHost);
    HostProvider(std::unique_ptr<SrvRetriever> retriever, std::unique_ptr<Discovery> discovery);

    // The host without a trailing ".".
    Result<std::string> getHost();

private:
    std::string overrideHost_;
    std::unique_ptr<SrvRetriever> retriever_;
    std::unique_ptr<Discovery> discovery_;
};

std::unique_ptr<HostProvider> buildHostProvider(const ProviderWorld& world);

// "https://host:443".
std::string apiURL(const std::string& host);

}  // namespace qo::dns
