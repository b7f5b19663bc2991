#include "dns/host_provider.h"

#include <utility>

#include "common/outside_text.h"
#include "dns/host_name.h"
#include "dns/srv.h"
#include "logger/logger.h"
#include "registry/settings.h"
#include "registry/settings_store.h"

namespace qo::dns {
namespace {

constexpr const char* kProtocol = "tcp";

void warnUnlessMissing(const Error& error) {
    if (!error.is<registry::KeyDoesNotExistError>()) {
        logger::Warning("Could not read registry value: " + error.message());
    }
}

std::unique_ptr<HostProvider> createDiscovery(const ProviderWorld& world) {
    const std::string domain = world.domain();
    std::string prefix = registry::kDefaultDnsPrefix;
    if (Result<std::string> configured = world.prefix()) {
        prefix = std::move(configured).value();
    } else {
        warnUnlessMissing(configured.error());
    }

    auto retriever = std::make_unique<SrvRetriever>(world.lookupSRV, *world.clock);
    auto retrieve = [r = retriever.get()](const std::string& service, const std::string& protocol,
                                          const std::string& name) { return r->retrieve(service, protocol, name); };
    auto discovery = std::make_unique<Discovery>(prefix, kProtocol, domain, retrieve, createHealthChecker(world.dial),
                                                 world.random);
    return std::make_unique<HostProvider>(std::move(retriever), std::move(discovery));
}

}  // namespace

HostProvider::HostProvider(std::string overrideHost) : overrideHost_(std::move(overrideHost)) {}

HostProvider::HostProvider(std::unique_ptr<SrvRetriever> retriever, std::unique_ptr<Discovery> discovery)
    : retriever_(std::move(retriever)), discovery_(std::move(discovery)) {}

Result<std::string> HostProvider::getHost() {
    if (!discovery_) {
        if (!isHostName(overrideHost_)) {
            return Error(std::string(registry::kDnsOverrideHostValueName) + " \"" + excerpt(overrideHost_, kLongestHostName) +
                         "\" is not a host name");
        }
        logger::Info("Resolving quorvane host - using host from registry: " + overrideHost_);
        return overrideHost_;
    }
    if (!retriever_->upToDate()) {
        if (Outcome refreshed = discovery_->refresh(); !refreshed) return std::move(refreshed).error();
        std::vector<Error> unhealthy = discovery_->takeErrors();
        if (!unhealthy.empty()) return std::move(unhealthy.front());
    }
    std::optional<std::string> target = discovery_->choose();
    if (!target) return Error(kNoServerMessage);
    std::string host = removeStringLastDot(std::move(*target));
    logger::Info("Resolving quorvane host - using host from DNS SRV record: " + host);
    return host;
}

std::unique_ptr<HostProvider> buildHostProvider(const ProviderWorld& world) {
    Result<std::string> overrideHost = world.overrideHost();
    if (overrideHost && !overrideHost->empty()) return std::make_unique<HostProvider>(*overrideHost);
    if (!overrideHost) warnUnlessMissing(overrideHost.error());
    return createDiscovery(world);
}

std::string apiURL(const std::string& host) { return "https://" + hostAndPort(host, remoteServerAPIPort); }

}  // namespace qo::dns
