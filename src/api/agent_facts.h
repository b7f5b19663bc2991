// The facts about this agent that the registration and the status report
// both carry.
#pragma once

#include <string>

#include "api/world.h"
#include "common/result.h"

namespace qo::api {

inline constexpr const char* kOsType = "windows";

struct AgentFacts {
    std::string hostname;
    std::string osVersion;
    std::string nodeID;
};

// Asked in this order; the first that cannot be had is the error.
Result<AgentFacts> gatherAgentFacts(const ApiWorld& world);

}  // namespace qo::api
