/*
 * Joins facts asked of the machine with the agent UUID from the settings store; each failure is
 * wrapped with the fact it concerns, and no partly filled record is returned.
 */
#include "api/agent_facts.h"

#include <utility>

namespace qo::api {

Result<AgentFacts> gatherAgentFacts(HostFacts& host, registry::SettingsStore& settings) {
    QO_ASSIGN_OR_WRAP(std::string hostname, host.GetHostname(), "Could not determine OS hostname");
    QO_ASSIGN_OR_WRAP(std::string osVersion, host.GetWindowsVersionName(), "Could not determine OS version name");
    QO_ASSIGN_OR_WRAP(std::string nodeID, settings.agentUUID(), "Could not determine agent UUID");
    return AgentFacts{.hostname = std::move(hostname), .osVersion = std::move(osVersion), .nodeID = std::move(nodeID)};
}

}  // namespace qo::api
