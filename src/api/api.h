// Talking to the management server: registration and the assigned id, the
// status report and the beats configuration fetch, with the JSON records of
// those exchanges.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "beats/beats.h"
#include "common/error.h"
#include "common/result.h"

namespace qo::api {

// The registration body, written with its members in this order.
struct RegisterAgentRequest {
    std::string Hostname{};
    std::string NodeID{};
    std::string OsType{};
    std::string OsVersion{};
    std::string Version{};

    bool operator==(const RegisterAgentRequest&) const = default;
};

// The registration answer: {"id": "..."}.
struct RegisterAgentResponse {
    std::string ID{};

    bool operator==(const RegisterAgentResponse&) const = default;
};

// One beats agent in a status report.
struct PutStatusRequestAgent {
    std::string Version{};  // the whole output of the beats executable's "version"
    std::string State{};    // "running", "stopped" or "paused"

    bool operator==(const PutStatusRequestAgent&) const = default;
};

// The status report, written with its members in this order.
struct PutStatusRequest {
    std::string Hostname{};
    std::string NodeID{};
    std::string OsType{};
    std::string OsVersion{};
    std::string Version{};
    std::map<beats::BeatsType, PutStatusRequestAgent> Agents{};
    std::vector<std::string> EventLogChannels{};  // written as null when empty

    bool operator==(const PutStatusRequest&) const = default;
};

// What the server wants of one beats agent.
struct PutStatusResponseAgentDetail {
    std::string ConfigVersion{};
    std::string Version{};
    std::string State{};

    bool operator==(const PutStatusResponseAgentDetail&) const = default;
};

struct PutStatusResponseAgent {
    bool InsecureSkipVerify = false;
    std::int64_t CheckInterval = 0;  // seconds; 0: no change
    std::map<beats::BeatsType, PutStatusResponseAgentDetail> Agents{};

    bool operator==(const PutStatusResponseAgent&) const = default;
};

// The answer to a status report.
struct PutStatusResponse {
    std::string Version{};
    std::string UpdateURL{};
    PutStatusResponseAgent Agent{};

    bool operator==(const PutStatusResponse&) const = default;
};

// The answer to a configuration fetch: the whole beats configuration file.
struct GetAgentConfigResponse {
    std::string Config{};

    bool operator==(const GetAgentConfigResponse&) const = default;
};

// The management server as the agent cycle and the configuration
// replacement reach it.
class ManagementServer {
public:
    virtual ~ManagementServer() = default;

    // Sends one status report and returns the server's answer. After a
    // non-200 answer the whole report is gathered and sent once more, unless
    // `retriesCount` is 0 (the agent cycle passes 1).
    virtual Result<PutStatusResponse> PutStatus(int retriesCount) = 0;

    // The server's configuration for the beats agent;
    // BeatsConfigDoesNotExistError when it holds none.
    virtual Result<std::string> GetAgentConfig(const beats::BeatsType& beatsType) = 0;
};

}  // namespace qo::api
