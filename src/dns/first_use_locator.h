// The program's server locator: the host provider is built at the first
// question, so the settings and the machine's domain are read when the
// first report needs them, not while the service starts (and never by a
// run that asks no question).
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "common/clock.h"
#include "common/result.h"
#include "dns/dns.h"
#include "dns/host_provider.h"
#include "dns/network.h"
#include "dns/random_source.h"
#include "registry/settings_store.h"

namespace qo::dns {

class FirstUseLocator final : public ServerLocator {
public:
    // Every argument must outlive the locator.
    FirstUseLocator(registry::DiscoverySettings& settings, Network& network, Clock& clock,
                    std::shared_ptr<RandomSource> random)
        : settings_(settings), network_(network), clock_(clock), random_(std::move(random)) {}

    Result<std::string> GetQuorvaneAPIURL() override { return provider().GetQuorvaneAPIURL(); }
    Result<std::string> GetQuorvaneHost() override { return provider().GetQuorvaneHost(); }

private:
    HostProvider& provider() {
        std::call_once(built_, [this] { provider_ = buildHostProvider(settings_, network_, clock_, random_); });
        return *provider_;
    }

    registry::DiscoverySettings& settings_;
    Network& network_;
    Clock& clock_;
    std::shared_ptr<RandomSource> random_;
    std::once_flag built_;
    std::unique_ptr<HostProvider> provider_;
};

}  // namespace qo::dns
