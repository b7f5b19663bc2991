#include "api/agent_facts.h"

#include <utility>

namespace qo::api {

Result<AgentFacts> gatherAgentFacts(HostFacts& host, registry::SettingsStore& settings) {
    Result<std::string> hostname = host.GetHostname();
    if (!hostname) return Error::wrap("Could not determine OS hostname", std::move(hostname).error());
    Result<std::string> osVersion = host.GetWindowsVersionName();
    if (!osVersion) return Error::wrap("Could not determine OS version name", std::move(osVersion).error());
    Result<std::string> nodeID = settings.agentUUID();
    if (!nodeID) return Error::wrap("Could not determine agent UUID", std::move(nodeID).error());
    return AgentFacts{.hostname = std::move(hostname).value(),
                      .osVersion = std::move(osVersion).value(),
                      .nodeID = std::move(nodeID).value()};
}

}  // namespace qo::api
