// The answer to "which host is the management server": the override host of
// the settings, or a healthy target of the DNS SRV record.
#pragma once

#include <memory>
#include <string>

#include "common/clock.h"
#include "common/result.h"
#include "dns/discovery.h"
#include "dns/dns.h"
#include "dns/network.h"
#include "dns/random_source.h"
#include "dns/retriever.h"
#include "registry/settings_store.h"

namespace qo::dns {

// Returned when the SRV answer held no healthy target to choose.
inline constexpr const char* kNoServerMessage = "no healthy server found in the DNS SRV records";

class HostProvider final : public ServerLocator {
public:
    explicit HostProvider(std::string overrideHost);
    HostProvider(std::unique_ptr<SrvRetriever> retriever, std::unique_ptr<Discovery> discovery);

    Result<std::string> GetQuorvaneAPIURL() override;
    Result<std::string> GetQuorvaneHost() override;

private:
    std::string overrideHost_;
    std::unique_ptr<SrvRetriever> retriever_;
    std::unique_ptr<Discovery> discovery_;
};

// Reads the settings now, and once: a change takes effect with the next
// provider. The machine's domain is asked only when there is no override
// host. `network` must outlive the provider.
std::unique_ptr<HostProvider> buildHostProvider(registry::DiscoverySettings& settings, Network& network, Clock& clock,
                                                std::shared_ptr<RandomSource> random);

// "https://host:443".
std::string apiURL(const std::string& host);

}  // namespace qo::dns
