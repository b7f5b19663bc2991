// The facts about this agent that the registration and the status report
// both carry.
#pragma once

#include <string>

#include "api/host_facts.h"
#include "common/result.h"
#include "registry/settings_store.h"

namespace qo::api {

inline constexpr const char* kOsType = "windows";

struct AgentFacts {
    std::string hostname;
    std::string osVersion;
    std::string nodeID;
};

// Asked in this order; the first that cannot be had is the error.
Result<AgentFacts> gatherAgentFacts(HostFacts& host, registry::SettingsStore& settings);

}  // namespace qo::api
