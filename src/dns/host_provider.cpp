/*
 * Answers which host to contact in one of two modes, fixed at construction: a configured override
 * host, or discovery over DNS SRV records. The builder reads the settings, prefers a non-empty
 * override and otherwise wires the retriever, the health checker and the discovery together over
 * the given network. Each request for a host in discovery mode first asks the retriever whether
 * its records are still fresh, refreshes the discovery if not, and then lets it choose a target.
 * The URL is built from that same answer, so it passes on the same errors.
 */
#include "dns/host_provider.h"

#include <utility>

#include "common/outside_text.h"
#include "dns/health_check.h"
#include "dns/host_name.h"
#include "dns/srv.h"
#include "logger/logger.h"
#include "registry/errors.h"
#include "registry/settings_store.h"

namespace qo::dns {
namespace {

constexpr const char* kProtocol = "tcp";

// A value that does not exist is an ordinary unset setting and stays silent. Other read errors are
// logged, and both callers then carry on as if the value were unset.
void warnUnlessMissing(const Error& error) {
    if (!error.is<registry::KeyDoesNotExistError>()) {
        logger::Warning("Could not read registry value: " + error.message());
    }
}

std::unique_ptr<HostProvider> createDiscovery(registry::DiscoverySettings& settings, Network& network, Clock& clock,
                                              std::shared_ptr<RandomSource> random) {
    const std::string domain = network.machineDomain();
    std::string prefix = registry::kDefaultDnsPrefix;
    if (Result<std::string> configured = settings.dnsPrefix()) {
        prefix = std::move(configured).value();
    } else {
        warnUnlessMissing(configured.error());
    }

    auto lookup = [&network](const std::string& service, const std::string& protocol, const std::string& name) {
        return network.lookupSRV(service, protocol, name);
    };
    auto retriever = std::make_unique<SrvRetriever>(lookup, clock);
    // The lambda keeps a raw pointer to the retriever. Moving the unique_ptr into the provider
    // below does not move the object, and the provider declares its retriever before its
    // discovery, so the discovery, which holds this lambda, is destroyed first.
    auto retrieve = [r = retriever.get()](const std::string& service, const std::string& protocol,
                                          const std::string& name) { return r->retrieve(service, protocol, name); };
    auto dial = [&network](const std::string& net, const std::string& address, Duration timeout) {
        return network.dial(net, address, timeout);
    };
    auto discovery = std::make_unique<Discovery>(prefix, kProtocol, domain, retrieve, createHealthChecker(dial),
                                                 std::move(random));
    return std::make_unique<HostProvider>(std::move(retriever), std::move(discovery));
}

}  // namespace

HostProvider::HostProvider(std::string overrideHost) : overrideHost_(std::move(overrideHost)) {}

HostProvider::HostProvider(std::unique_ptr<SrvRetriever> retriever, std::unique_ptr<Discovery> discovery)
    : retriever_(std::move(retriever)), discovery_(std::move(discovery)) {}

Result<std::string> HostProvider::GetQuorvaneAPIURL() {
    Result<std::string> host = GetQuorvaneHost();
    if (!host) return host;
    return apiURL(*host);
}

Result<std::string> HostProvider::GetQuorvaneHost() {
    // No discovery object means the provider was built from an override host; the retriever is
    // null then too and must not be touched on this path.
    if (!discovery_) {
        // The override is checked at each request rather than in the constructor, so a bad value
        // reaches the caller as an error.
        if (!isHostName(overrideHost_)) {
            return Error(std::string(registry::kDnsOverrideHostValueName) + " \"" + excerpt(overrideHost_, kLongestHostName) +
                         "\" is not a host name");
        }
        logger::Info("Resolving quorvane host - using host from registry: " + overrideHost_);
        return overrideHost_;
    }
    // While the records are fresh, no lookup is made and the choice below works on what the
    // discovery already holds.
    if (!retriever_->upToDate()) {
        if (Outcome refreshed = discovery_->refresh(); !refreshed) return std::move(refreshed).error();
        // When a refresh leaves several errors, the first is returned and the rest are dropped.
        std::vector<Error> unhealthy = discovery_->takeErrors();
        if (!unhealthy.empty()) return std::move(unhealthy.front());
    }
    std::optional<std::string> target = discovery_->choose();
    if (!target) return Error(kNoServerMessage);
    // SRV targets are absolute names; the root dot is cut so that "srv1.example.com." becomes
    // "srv1.example.com" in the URL and the log.
    std::string host = removeStringLastDot(std::move(*target));
    logger::Info("Resolving quorvane host - using host from DNS SRV record: " + host);
    return host;
}

std::unique_ptr<HostProvider> buildHostProvider(registry::DiscoverySettings& settings, Network& network, Clock& clock,
                                                std::shared_ptr<RandomSource> random) {
    Result<std::string> overrideHost = settings.dnsOverrideHost();
    // An empty override counts as none and leads to discovery.
    if (overrideHost && !overrideHost->empty()) return std::make_unique<HostProvider>(*overrideHost);
    if (!overrideHost) warnUnlessMissing(overrideHost.error());
    return createDiscovery(settings, network, clock, std::move(random));
}

std::string apiURL(const std::string& host) { return "https://" + hostAndPort(host, remoteServerAPIPort); }

}  // namespace qo::dns
