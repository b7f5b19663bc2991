// The program's server locator: the host provider is built at the first
// question, so the settings and the machine's domain are read when the
// first report needs them, not while the service starts (and never by a
// run that asks no question). The first server found is said once, with
// the version that runs: the one entry an operator needs to see that a
// start went well.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "common/clock.h"
#include "common/result.h"
#include "dns/dns.h"
#include "dns/host_provider.h"
#include "dns/network.h"
#include "dns/random_source.h"
#include "logger/logger.h"
#include "registry/settings_store.h"

namespace qo::dns {

class FirstUseLocator final : public ServerLocator {
public:
    // Every argument must outlive the locator.
    FirstUseLocator(registry::DiscoverySettings& settings, Network& network, Clock& clock,
                    std::shared_ptr<RandomSource> random, std::string agentVersion)
        : settings_(settings),
          network_(network),
          clock_(clock),
          random_(std::move(random)),
          agentVersion_(std::move(agentVersion)) {}

    Result<std::string> GetQuorvaneAPIURL() override { return sayFirst(provider().GetQuorvaneAPIURL(), false); }
    Result<std::string> GetQuorvaneHost() override { return sayFirst(provider().GetQuorvaneHost(), true); }

private:
    HostProvider& provider() {
        std::call_once(built_, [this] { provider_ = buildHostProvider(settings_, network_, clock_, random_); });
        return *provider_;
    }

    Result<std::string> sayFirst(Result<std::string> found, bool isHost) {
        if (found && !firstSaid_.exchange(true)) {
            logger::Info("Version " + agentVersion_ + " started, management server " +
                         (isHost ? apiURL(*found) : *found));
        }
        return found;
    }

    registry::DiscoverySettings& settings_;
    Network& network_;
    Clock& clock_;
    std::shared_ptr<RandomSource> random_;
    const std::string agentVersion_;
    std::atomic<bool> firstSaid_{false};
    std::once_flag built_;
    std::unique_ptr<HostProvider> provider_;
};

}  // namespace qo::dns
